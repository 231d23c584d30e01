// SPDX-License-Identifier: MIT
#pragma once

#include "cricsheetmatch.h"

#include <QByteArray>
#include <filesystem>
#include <string>

// Reads a match in Cricsheet's JSON format (data_version 1.x) with Qt's JSON
// parser. Keys it does not know are ignored; a value of the wrong type, a
// missing team, innings or delivery field, or a file cut short is an error.
class CricsheetReader {
public:
    // Returns false with a one-line message that names the file.
    static bool ReadFile(const std::filesystem::path& file, CricsheetMatch& match,
                         std::string& error);
    // The same for text in memory; `name` stands for the file in messages.
    static bool Read(const QByteArray& json, const std::string& name, CricsheetMatch& match,
                     std::string& error);
};
