// SPDX-License-Identifier: MIT
// Any bytes as an answer of CricketData.org, read for both calls the match
// feed makes: refused with one clean line and the answer left alone, or
// read into bounded, clean texts and lists. A match read is made into a
// card twice in a row, which must give the same card (nothing new came),
// with every text short and clean, and a card StumpWatch reads back.

#include "cricketdata.h"
#include "feedxml.h"
#include "livecard.h"
#include "scorecheck.h"
#include "scorexml.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// A card's text is a provider's text or a few of them joined.
constexpr size_t kMaxCardText = 2 * kMaxProviderTextBytes + 8;

// No control character, and whole UTF-8 sequences (a cut never splits one).
bool Clean(const std::string& text, size_t most = kMaxProviderTextBytes)
{
    if (text.size() > most)
        return false;
    // Only control characters are refused here; bytes from 0x80 up pass and are left to the round
    // trip below. The cast is needed because a plain char may be signed: 0xc3 would then compare
    // as negative, below 0x20, and every accented name would fail.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    }
    // Decoding replaces a broken sequence with U+FFFD, so encoding it again gives other bytes: a
    // text cut to "T\xc3" comes back as "T\xef\xbf\xbd" and fails the comparison.
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8() ==
           QByteArray(text.data(), qsizetype(text.size()));
}

// Tests length and alphabet only, one to nine digits or dots: "19.3" passes, while an empty text,
// a sign or an exponent fails.
bool Overs(const std::string& overs)
{
    if (overs.empty() || overs.size() > 9)
        return false;
    for (const char c : overs) {
        if ((c < '0' || c > '9') && c != '.')
            return false;
    }
    return true;
}

// `scorecard` tells which call the match came from: one out of the current matches list must carry
// no innings tables, while one read by the scorecard call may have them or not.
void CheckMatch(const CdMatch& m, bool scorecard)
{
    for (const std::string* text : {&m.id, &m.name, &m.matchType, &m.status, &m.venue, &m.date,
                                    &m.dateTimeGmt, &m.tossWinner, &m.tossChoice, &m.matchWinner})
        FUZZ_CHECK(Clean(*text));
    // Fewer than two teams is accepted, but a team that is listed must have a name.
    FUZZ_CHECK(m.teams.size() <= 2);
    for (const std::string& team : m.teams)
        FUZZ_CHECK(Clean(team) && !team.empty());
    FUZZ_CHECK(m.score.size() <= kMaxProviderInnings);
    for (const CdTotal& t : m.score)
        FUZZ_CHECK(Clean(t.inning) && Overs(t.overs) && t.runs >= 0 && t.wickets >= 0);
    FUZZ_CHECK(m.scorecard.size() <= kMaxProviderInnings);
    FUZZ_CHECK(scorecard || m.scorecard.empty());
    for (const CdInnings& inn : m.scorecard) {
        FUZZ_CHECK(Clean(inn.inning));
        FUZZ_CHECK(inn.batting.size() <= kMaxProviderRows &&
                   inn.bowling.size() <= kMaxProviderRows);
        for (const CdBatter& b : inn.batting)
            FUZZ_CHECK(Clean(b.name) && Clean(b.dismissalText) && b.runs >= 0 && b.balls >= 0 &&
                       b.fours >= 0 && b.sixes >= 0);
        for (const CdBowler& b : inn.bowling)
            FUZZ_CHECK(Clean(b.name) && Overs(b.overs) && b.maidens >= 0 && b.runs >= 0 &&
                       b.wickets >= 0 && b.noballs >= 0 && b.wides >= 0);
    }
}

// Since Overs refuses an empty text, a team without any overs still needs a figure such as "0".
void CheckTeam(const FeedTeam& t)
{
    FUZZ_CHECK(Clean(t.name, kMaxCardText) && Overs(t.overs) && t.runs >= 0 && t.wickets >= 0);
}

void CheckCard(const FeedCard& c)
{
    const std::string& i = c.currentInnings;
    FUZZ_CHECK(i.empty() || i == "1st" || i == "2nd" || i == "3rd" || i == "4th");
    const std::string& s = c.matchStatus;
    FUZZ_CHECK(s.empty() || s == "Toss" || s == "Live" || s == "Innings break" ||
               s == "Match over");
    // This holds one way only: a winner needs "Match over", but a finished match may have no
    // winner.
    FUZZ_CHECK(c.winningTeam.empty() || s == "Match over");
    for (const std::string* text :
         {&c.winningTeam, &c.wonByWickets, &c.message, &c.tossWonBy, &c.venue, &c.dated})
        FUZZ_CHECK(Clean(*text, kMaxCardText));
    FUZZ_CHECK(c.wonByWickets.size() <= 2);
    CheckTeam(c.teamA);
    CheckTeam(c.teamB);
    FUZZ_CHECK(c.batsmen.size() <= 2);
    // Each batsman on the card must be still in, and none may be marked as on strike.
    for (const FeedBatsman& b : c.batsmen)
        FUZZ_CHECK(Clean(b.name) && b.outstatus == "not out" && !b.onStrike && b.runs >= 0);
    if (c.bowler)
        FUZZ_CHECK(Clean(c.bowler->name) && Overs(c.bowler->overs) && c.bowler->runs >= 0);

    // Only the verdict counts here: the written card must be well-formed XML, whatever the texts
    // in it, and the values read back are not compared.
    MatchScore score;
    QString parseError;
    FUZZ_CHECK(ParseScoreXml(QByteArray::fromStdString(WriteFeedXml(c)), &score, parseError));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    // The same bytes are read once for each call, because the call decides which part of the
    // answer may be filled.
    for (const CdCall call : {CdCall::CurrentMatches, CdCall::MatchScorecard}) {
        CdAnswer answer;
        // Both start with marker values: a refused read must leave "untouched" in place, and a
        // successful one must have cleared "stale".
        answer.reason = "untouched";
        std::string error = "stale";
        if (!ReadCricketDataAnswer(body, call, answer, error)) {
            FUZZ_CHECK(!error.empty() && Clean(error, 400));
            FUZZ_CHECK(answer.reason == "untouched" && !answer.match && answer.matches.empty());
            continue;
        }
        FUZZ_CHECK(error.empty());
        FUZZ_CHECK(Clean(answer.reason));
        FUZZ_CHECK(answer.info.hitsToday >= -1 && answer.info.hitsLimit >= -1 &&
                   answer.info.hitsUsed >= -1);
        FUZZ_CHECK(answer.matches.size() <= kMaxProviderMatches);
        // The list call never sets `match`. The scorecard call leaves the list empty and sets
        // `match` exactly when the answer reports success, so an unsuccessful one ends at the
        // `continue` below.
        FUZZ_CHECK(call == CdCall::CurrentMatches
                       ? !answer.match
                       : answer.matches.empty() && answer.match.has_value() == answer.success);
        for (const CdMatch& m : answer.matches)
            CheckMatch(m, false);
        for (const CdMatch& m : LiveMatches(answer.matches)) {
            FUZZ_CHECK(m.matchStarted && !m.matchEnded);
            FUZZ_CHECK(Clean(TeamsText(m), kMaxCardText));
        }
        if (!answer.match)
            continue;
        CheckMatch(*answer.match, true);

        // One memory serves both cards, as the second is made from what the first left in it;
        // being local to the loop, it carries nothing over to the next call.
        LiveMemory memory;
        const FeedCard first = MakeLiveCard(*answer.match, memory);
        CheckCard(first);
        const FeedCard second = MakeLiveCard(*answer.match, memory);
        CheckCard(second);
        // The same answer again says nothing new.
        FUZZ_CHECK(WriteFeedXml(first) == WriteFeedXml(second));
        // Making a second card from the same match must not let the memory grow past one table's
        // rows.
        FUZZ_CHECK(memory.overs.size() <= kMaxProviderRows);
    }
    return 0;
}
