// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <iosfwd>
#include <optional>

// What the command line asks the program to follow.
struct CommandLine {
    QByteArray feed;       // --feed URL
    QString match;         // --match as given ("sim", a bundled match's name, a file)
    QString matchFile;     // the Cricsheet file it names; empty for "sim"
    double ballSecs = -1;  // --ball-secs; below 0: the feed's own pace
    QString live;          // --live MATCH_ID: a live match of CricketData.org
    bool listLive = false; // --list-live
};

// Reads StumpWatch's own options, answered before the application object
// exists so that all of them work on a console without any display:
// --help (-h), --version (-v) and --list-matches print on `out`; an option
// it does not know, a stray argument or a value it cannot take is one line
// on `err` (control characters escaped) and exit status 2. Returns the exit
// status when the program should not start. Otherwise fills `line` and takes
// our options out of argv, leaving Qt's own (-platform, -display, -style,
// -geometry, ... with their values) for QApplication. Bundled matches are
// looked for in `matchesFolder`. --live and --list-live, which need the
// provider's key, are only read here: the program answers them once it has
// the key.
std::optional<int> ReadCommandLine(int& argc, char** argv, const QString& matchesFolder,
                                   std::ostream& out, std::ostream& err, CommandLine& line);
