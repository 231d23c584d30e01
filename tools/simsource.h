// SPDX-License-Identifier: MIT
#pragma once

#include "feedsource.h"
#include "matchsim.h"

#include <filesystem>
#include <iosfwd>
#include <string>

// Serves a simulated match. Can record every document into a folder (as
// 00000.xml, 00001.xml, ...) for the replay mode, and tell the match as it
// goes.
class SimSource : public FeedSource {
public:
    explicit SimSource(MatchConfig config);

    // Starts recording with the current document. Returns false with a
    // message when the folder cannot be made or written.
    bool RecordTo(const std::filesystem::path& dir, std::string& error);
    // Tells every event from now on (and the ones so far) as a line
    // "[document number] what happened".
    void SetCommentary(std::ostream* out);

    std::string Document() const override { return document_; }
    bool Advance() override;

    const MatchSim& Sim() const { return sim_; }

private:
    bool Record(std::string& error);
    void Tell(size_t firstEvent);

    MatchSim sim_;
    std::string document_;
    std::filesystem::path recordDir_;
    std::ostream* commentary_ = nullptr;
};
