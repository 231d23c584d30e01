// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

// One thing that happened in the simulated match, as the scorer saw it.
// `step` is the number of the first feed document that shows it, so a client
// that reads every document can tell what it should have noticed and when.
struct MatchEvent {
    enum class Kind {
        Toss,         // team won the toss; text "bat" or "field"
        InningsStart, // team bats; batsman and other open, bowler has the first over
        BowlerOn,     // bowler starts an over
        Ball,         // one delivery (the run fields below)
        Out,          // batsman is out; text says how
        NewBatsman,   // batsman comes in to join other
        Century,      // batsman reaches `hundreds` hundred runs
        LeavesField,  // batsman walks off not out at the end of the first innings
        Status,       // the match status message becomes text
        Result,       // team won (empty: a tie); detail is the wickets margin, text the message
    };

    Kind kind = Kind::Ball;
    int step = 0;
    int innings = 0;  // 1 or 2; 0 before play
    std::string over; // the ball's number as the scorer writes it, "12.3"
    std::string team;
    std::string bowler;
    std::string batsman; // striker, dismissed, new or leaving batsman, centurion
    std::string other;   // the other opener; the partner of a new batsman
    int slot = -1;       // batsman's place among the batsman elements of the document before
    std::string text;
    std::string detail;

    // Ball
    int batRuns = 0; // credited to the striker; 4 and 6 are boundaries
    int wides = 0;
    int noBalls = 0;
    int byes = 0;
    int legByes = 0;
    bool wicket = false;

    int hundreds = 0; // Century
};

// An event of `kind` that document `step` shows first, in innings `innings`.
MatchEvent MakeEvent(MatchEvent::Kind kind, int step, int innings);

// The match status message as a match player keeps it: each change to a
// text that is not empty is news, told once as a Status event.
class StatusMessage {
public:
    const std::string& Text() const { return text_; }

    // Makes `text` the message. When that is news, the Status event that
    // tells it, at the step and innings of `now`.
    std::optional<MatchEvent> Set(const std::string& text, MatchEvent now);

private:
    std::string text_;
};

// "1 run", "2 runs": a count and its noun, as the status messages write it.
std::string CountText(int n, const char* one, const char* many);

// A line of commentary, for the server's log.
std::string DescribeEvent(const MatchEvent& event);
