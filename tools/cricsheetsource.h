// SPDX-License-Identifier: MIT
#pragma once

#include "cricsheetplayer.h"
#include "feedsource.h"

#include <filesystem>
#include <iosfwd>
#include <string>

// Serves a real match from a Cricsheet file, card by card. Like the
// simulator's source it can record every document it serves into a folder
// (00000.xml, 00001.xml, ...) and tell the match as it goes.
class CricsheetSource : public FeedSource {
public:
    explicit CricsheetSource(CricsheetMatch match);

    // Starts recording with the current document. Returns false with a
    // message when the folder cannot be made or written.
    bool RecordTo(const std::filesystem::path& dir, std::string& error);
    // Tells every event up to the current document, and each later one as it
    // is served, as "[document number] what happened".
    void SetCommentary(std::ostream* out);

    std::string Document() const override;
    bool Advance() override;

    size_t Count() const { return player_.Cards().size(); }
    size_t Position() const { return position_; }
    const CricsheetPlayer& Player() const { return player_; }

private:
    bool Record(size_t position, std::string& error);
    void Tell(size_t upTo);

    CricsheetPlayer player_;
    size_t position_ = 0;
    size_t told_ = 0; // events told so far
    std::filesystem::path recordDir_;
    std::ostream* commentary_ = nullptr;
};

// Where a bundled match may be: `name` as given when such a file exists,
// else the file of that name in the matches folder installed next to the
// program (share/stumpwatch/matches) or built beside it (matches/).
std::filesystem::path FindMatchFile(const std::filesystem::path& name,
                                    const std::filesystem::path& programDir);
