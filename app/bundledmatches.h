// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The real matches that come with the program (Cricsheet's JSON files), as
// the match feed finds them: share/stumpwatch/matches when installed, or
// matches/ beside the programs in the build tree.
struct MatchInfo {
    QString fileName; // "1322356.json"
    QString path;     // absolute
    QStringList teams;
    QString matchType; // "Test", "ODI", "T20", ...
    QString venue;
    QString date; // the first day, "2023-02-24"
    bool women = false;
};

// The folder this program was started from, read from the kernel, so that
// it is known before the application object exists.
QString ProgramFolder();

// The bundled matches' folder for programs in `programFolder`; empty when
// neither place exists.
QString MatchesFolder(const QString& programFolder);

// Reads the match's description (its "info") from a Cricsheet file. False,
// with `why` in a line, for a file that is not there, not a regular file,
// too large, or not Cricsheet JSON.
bool ReadMatchInfo(const QString& path, MatchInfo& match, QString& why);

// Every match of `folder` that can be read, oldest first.
std::vector<MatchInfo> BundledMatches(const QString& folder);

// The file that --match NAME names, found as the match feed finds it: a
// NAME with a slash in it is a path ("./NAME" for the current folder), taken
// when it exists; any other is NAME or NAME.json in `folder`, never a file of
// the current folder. Empty when there is no such file.
QString FindMatch(const QString& name, const QString& folder);

// "England v New Zealand, Test, 2023"; "England v India (women), Test, 2021".
QString MatchMenuText(const MatchInfo& match);

// One line of --list-matches for each match: file name, teams, match type,
// venue and date, in columns.
QStringList MatchListLines(const std::vector<MatchInfo>& matches);
