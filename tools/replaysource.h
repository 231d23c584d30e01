// SPDX-License-Identifier: MIT
#pragma once

#include "feedsource.h"

#include <filesystem>
#include <string>
#include <vector>

// Serves the .xml files of a folder in the order of their names (name them
// 00000.xml, 00001.xml, ... as the recorder does). Other files, hidden ones
// and folders are skipped.
class ReplaySource : public FeedSource {
public:
    // Reads every document at once. Returns false with a message when the
    // folder cannot be read or holds no document.
    bool Load(const std::filesystem::path& dir, std::string& error);

    std::string Document() const override;
    bool Advance() override;

    size_t Count() const { return documents_.size(); }
    size_t Position() const { return position_; }

private:
    std::vector<std::string> documents_;
    size_t position_ = 0;
};
