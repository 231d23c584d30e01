// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

// The settings file's text, read and rewritten in memory. The file is an
// INI file as QSettings writes it; the program's values are in the section
// "StumpWatch". Whatever cannot be understood is passed over when reading
// and kept as it is when rewriting.

inline constexpr char kConfSection[] = "StumpWatch";

// One line of the file, as the reader understands it.
struct ConfLine {
    QByteArray raw;           // as in the file, without its '\n'
    QString section;          // the section it lies in
    bool sectionKnown = true; // false below a header that could not be read
    QString key;              // empty unless the line is key=value
    QString value;            // as stored, blanks around it trimmed
};

// False for bytes that no text file holds: such a file is not a settings
// file, whatever else it holds.
bool ConfIsText(const QByteArray& bytes);

std::vector<ConfLine> ParseConf(const QByteArray& bytes);

bool InOurSection(const ConfLine& line);

// The stored value of `entry` in our section, as stored; nullopt when none.
std::optional<QString> ConfValue(const QByteArray& bytes, const char* entry);

// Entries and their values as they are to be stored.
using ConfEntries = std::vector<std::pair<const char*, QByteArray>>;

// `bytes` with the entries' values in place. Every line stored for an entry
// in our section gets the new value; an entry not stored yet goes below the
// last line of our section, or into a new section at the end. All other
// lines stay as they are, line ends included.
QByteArray RewriteConf(const QByteArray& bytes, const ConfEntries& entries);

// A text as it is stored, and back: DecodeConfText(EncodeConfText(t)) is t
// for any text, and the stored form never holds a line break.
QByteArray EncodeConfText(const QString& value);
QString DecodeConfText(const QString& stored);
