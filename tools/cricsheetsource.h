// SPDX-License-Identifier: MIT
#pragma once

#include "cricsheetmatch.h"
#include "feedsource.h"

#include <QByteArray>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

// Texts appended one by one and read back by number, kept compressed a block
// at a time: the documents of a long match differ little from one to the
// next, and kept as they are they would take many times its file's memory.
class PackedTexts {
public:
    void Append(const std::string& text);
    // Text number `index` (below Size()).
    std::string At(size_t index) const;
    size_t Size() const { return ends_.size(); }

private:
    static constexpr size_t kBlock = 256; // texts a block
    void Seal();

    std::vector<QByteArray> sealed_; // compressed blocks of kBlock texts
    std::string open_;               // the block being filled, as it is
    std::vector<uint32_t> ends_;     // where each text ends in its block
    // The last block read back, unpacked.
    mutable size_t cachedBlock_ = SIZE_MAX;
    mutable QByteArray cached_;
};

// Serves a real match from a Cricsheet file, card by card. Like the
// simulator's source it can record every document it serves into a folder
// (00000.xml, 00001.xml, ...) and tell the match as it goes. The documents are
// written once, as the match is played, and kept packed.
class CricsheetSource : public FeedSource {
public:
    explicit CricsheetSource(CricsheetMatch match);

    // Starts recording with the current document. Returns false with a
    // message when the folder cannot be made or written.
    bool RecordTo(const std::filesystem::path& dir, std::string& error);
    // Tells every event up to the current document, and each later one as it
    // is served, as "[document number] what happened".
    void SetCommentary(std::ostream* out);

    std::string Document() const override { return current_; }
    bool Advance() override;

    size_t Count() const { return documents_.Size(); }
    size_t Position() const { return position_; }
    // The two teams, and the first day (yyyy-mm-dd, or empty).
    const std::vector<std::string>& Teams() const { return teams_; }
    const std::string& Date() const { return date_; }

private:
    bool Record(size_t position, std::string& error);
    void Tell(size_t upTo);

    std::vector<std::string> teams_;
    std::string date_;
    PackedTexts documents_;
    PackedTexts events_;            // each event's line of commentary
    std::vector<uint32_t> eventAt_; // the document that first shows each
    std::string current_;
    size_t position_ = 0;
    size_t told_ = 0; // events told so far
    std::filesystem::path recordDir_;
    std::ostream* commentary_ = nullptr;
};

// Where a bundled match may be: `name` as given when it has a folder in it
// ("./1322356.json" for one in the current folder), else the file of that name
// (or that name and ".json") in the matches folder installed next to the
// program (share/stumpwatch/matches) or built beside it (matches/); empty when
// it names no bundled match. A bare name is never looked for in the current
// folder.
std::filesystem::path FindMatchFile(const std::filesystem::path& name,
                                    const std::filesystem::path& programDir);
