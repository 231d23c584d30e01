// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <iosfwd>
#include <optional>

// What the command line asks the program to follow.
struct CommandLine {
    QByteArray feed;      // --feed URL
    QString match;        // --match as given ("sim", a bundled match's name, a file)
    QString matchFile;    // the Cricsheet file it names; empty for "sim"
    double ballSecs = -1; // --ball-secs; below 0: the feed's own pace
};

// Reads StumpWatch's own options, answered before the application object
// exists so that all of them work on a console without any display:
// --help (-h), --version (-v) and --list-matches print on `out`; a bad
// option value is one line on `err` and exit status 2. Returns the exit
// status when the program should not start. Otherwise fills `line` and takes
// --feed, --match and --ball-secs out of argv; every other argument is left
// to Qt (-platform, -display, -style, ...). Bundled matches are looked for
// in `matchesFolder`.
std::optional<int> ReadCommandLine(int& argc, char** argv, const QString& matchesFolder,
                                   std::ostream& out, std::ostream& err, CommandLine& line);
