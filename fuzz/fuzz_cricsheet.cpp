// SPDX-License-Identifier: MIT
// Any bytes as a Cricsheet file for the match feed: the reader refuses it
// with one line, or the match it reads is played into cards that StumpWatch
// reads back, with no control character in any text.

#include "cricsheetplayer.h"
#include "cricsheetreader.h"
#include "feedxml.h"
#include "scorecheck.h"
#include "scorexml.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool Clean(const std::string& text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char*>(data), qsizetype(size));
    CricsheetMatch match;
    std::string error;
    if (!CricsheetReader::Read(json, "match.json", match, error)) {
        FUZZ_CHECK(error.starts_with("match.json: ") && error.size() > 12 && Clean(error));
        FUZZ_CHECK(match.teams.empty() && match.innings.empty()); // left as it was
        return 0;
    }
    FUZZ_CHECK(error.empty());
    FUZZ_CHECK(match.teams.size() == 2 && match.teams[0] != match.teams[1]);

    const CricsheetPlayer player(match);
    const auto& cards = player.Cards();
    FUZZ_CHECK(!cards.empty());
    FUZZ_CHECK(cards.back().matchStatus == "Match over");
    for (const FeedCard& card : cards) {
        FUZZ_CHECK(Clean(card.teamA.name) && Clean(card.teamB.name) && Clean(card.message));
        for (const FeedBatsman& b : card.batsmen)
            FUZZ_CHECK(Clean(b.name) && Clean(b.outstatus));
        if (card.bowler)
            FUZZ_CHECK(Clean(card.bowler->name));
        MatchScore score;
        QString parseError;
        FUZZ_CHECK(
            ParseScoreXml(QByteArray::fromStdString(WriteFeedXml(card)), &score, parseError));
    }
    return 0;
}
