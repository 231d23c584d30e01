// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <optional>
#include <string>
#include <vector>

// What one answer of CricketData.org's API says, read liberally from its
// JSON: a number may come as a number or a numeric string, a missing field
// is empty or 0, an unknown field is ignored. Every text is cut to a bounded
// length and every list to a bounded count as it is read, so no answer the
// reader accepts holds much more than a card's worth.

// An answer larger than this is refused before it is read.
inline constexpr qsizetype kMaxProviderAnswerBytes = 4 * 1024 * 1024;
// What the reader keeps at most: bytes of one text (cut at a UTF-8
// boundary), matches of a list, innings of a match, rows of an innings'
// batting or bowling. Past these a list's further elements are dropped.
inline constexpr size_t kMaxProviderTextBytes = 200;
inline constexpr size_t kMaxProviderMatches = 100;
inline constexpr size_t kMaxProviderInnings = 12;
inline constexpr size_t kMaxProviderRows = 30;

// The counters every answer carries; -1 where the answer leaves one out.
struct CdInfo {
    int hitsToday = -1; // calls counted today, this one included
    int hitsLimit = -1; // calls allowed a day
    int hitsUsed = -1;  // what this call cost
};

// One innings total of `score`, in the order batted.
struct CdTotal {
    std::string inning; // "Riverside Inning 1"
    int runs = 0;
    int wickets = 0;
    std::string overs = "0"; // overs.balls as given: "17.4", "11"
};

struct CdBatter {
    std::string name;
    std::string dismissalText; // "batting", "not out", "c Smith b Jones", ...
    int runs = 0;
    int balls = 0;
    int fours = 0;
    int sixes = 0;
};

struct CdBowler {
    std::string name;
    std::string overs = "0"; // overs.balls as given
    int maidens = 0;
    int runs = 0;
    int wickets = 0;
    int noballs = 0;
    int wides = 0;
};

// One element of `scorecard`.
struct CdInnings {
    std::string inning;
    std::vector<CdBatter> batting; // in batting order
    std::vector<CdBowler> bowling; // in the order they came on
};

// A match of `currentMatches`, or the `data` of `match_scorecard` (which
// also fills the toss, the winner and the scorecard).
struct CdMatch {
    std::string id;
    std::string name;
    std::string matchType; // "t20", "odi", "test", ... as sent, lower case
    std::string status;    // free text
    std::string venue;
    std::string date;        // YYYY-MM-DD
    std::string dateTimeGmt; // as sent
    std::vector<std::string> teams;
    std::vector<CdTotal> score;
    std::string tossWinner;
    std::string tossChoice;
    std::string matchWinner; // empty while undecided
    bool matchStarted = false;
    bool matchEnded = false;
    std::vector<CdInnings> scorecard;
};

enum class CdCall { CurrentMatches, MatchScorecard };

struct CdAnswer {
    bool success = false; // status "success"
    std::string reason;   // on failure, as sent (cut, control characters dropped)
    CdInfo info;
    std::vector<CdMatch> matches; // CurrentMatches
    std::optional<CdMatch> match; // MatchScorecard, on success
};

// Reads one answer. False, with a one-line `error`, only when the body is
// not a JSON object, has no `status`, is larger than
// kMaxProviderAnswerBytes, or (a successful MatchScorecard) cannot give the
// current innings at all (its `data` is not a match, or holds no innings,
// no toss and no end: nothing a card could show). A "failure" answer
// reads fine: success false and its reason. On false `answer` is left as it
// was.
bool ReadCricketDataAnswer(const QByteArray& body, CdCall call, CdAnswer& answer,
                           std::string& error);

// What a "failure" answer refused, told by the words of its reason (the
// provider's exact texts are not documented) and by its counters.
enum class CdRefusal { UsedUp, Key, Match, Other };
CdRefusal ClassifyRefusal(const std::string& reason, const CdInfo& info);

// The live matches of a CurrentMatches answer: started and not ended.
std::vector<CdMatch> LiveMatches(const std::vector<CdMatch>& matches);

// "Riverside v Hillcrest": the two teams, else the match's name.
std::string TeamsText(const CdMatch& match);
