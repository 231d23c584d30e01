// SPDX-License-Identifier: MIT
#pragma once

#include "fetchedpage.h"

#include <QString>
#include <chrono>
#include <optional>

// What the window shows of a live match feed's own state: its note, with the
// age turned into the time of the feed's last good answer, so that "how old"
// can be told at any later moment, even once polls stop arriving.
struct LiveState {
    using Clock = std::chrono::steady_clock;

    QString source; // the provider to credit; empty for a feed of cards alone
    QString status; // what the feed says is wrong; empty when all is well
    std::optional<Clock::time_point> updated; // the feed's last good answer
    int intervalSecs = -1;                    // between the feed's calls; -1: not said

    static LiveState From(const FeedNote& note, Clock::time_point now = Clock::now())
    {
        LiveState state{note.source, note.status, std::nullopt, note.intervalSecs};
        if (note.ageSecs >= 0)
            state.updated = now - std::chrono::seconds(note.ageSecs);
        return state;
    }

    // The same state, but for the second or so that the age's rounding and
    // the poll's own time add between two answers.
    bool SameAs(const LiveState& other) const
    {
        if (source != other.source || status != other.status ||
            intervalSecs != other.intervalSecs || updated.has_value() != other.updated.has_value())
            return false;
        return !updated || std::chrono::abs(*updated - *other.updated) <= std::chrono::seconds(2);
    }
};
