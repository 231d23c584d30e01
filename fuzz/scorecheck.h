// SPDX-License-Identifier: MIT
#pragma once

// What every parse must hold to, whatever the bytes: shared by the fuzzers.

#include "scorexml.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzzcheck {

// Field by field, with the overs compared bit for bit: "nan" is a number
// the C library reads, and NaN != NaN would make == useless here.
inline bool SameRecord(ScoreRecord a, ScoreRecord b)
{
    if (std::memcmp(&a.overs, &b.overs, sizeof a.overs) != 0)
        return false;
    a.overs = b.overs = 0.0f;
    return a == b;
}

inline bool SameScore(const MatchScore& a, const MatchScore& b)
{
    return a.currentInnings == b.currentInnings && SameRecord(a.result, b.result) &&
           SameRecord(a.details, b.details) && SameRecord(a.teamA, b.teamA) &&
           SameRecord(a.teamB, b.teamB) && SameRecord(a.batsman1, b.batsman1) &&
           SameRecord(a.batsman2, b.batsman2) && SameRecord(a.bowler, b.bowler);
}

inline QString Describe(const ScoreRecord& r)
{
    return QStringLiteral("{team=%1 status=%2 name=%3 detail=%4 overs=%5 %6 %7 %8 %9 %10 %11 %12 "
                          "%13 %14}")
        .arg(r.team, r.status, r.name, r.detail)
        .arg(double(r.overs))
        .arg(r.wickets)
        .arg(r.runs)
        .arg(r.balls)
        .arg(r.four)
        .arg(r.six)
        .arg(r.cb)
        .arg(r.maidens)
        .arg(r.wides)
        .arg(r.noballs);
}

// For a report when two readings differ.
inline QString Describe(const MatchScore& s)
{
    return QStringLiteral("innings=%1 result=%2 details=%3 teamA=%4 teamB=%5 batsman1=%6 "
                          "batsman2=%7 bowler=%8")
        .arg(s.currentInnings, Describe(s.result), Describe(s.details), Describe(s.teamA),
             Describe(s.teamB), Describe(s.batsman1), Describe(s.batsman2), Describe(s.bowler));
}

inline bool Trimmed(const QString& s)
{
    return s == s.trimmed();
}

// Parses `text` as the monitor does, with `charset` as the response's
// Content-Type named it, and checks the outcome; returns whether the text
// was accepted.
inline bool CheckParse(const QByteArray& text, const QByteArray& charset = {})
{
    MatchScore untouched;
    untouched.currentInnings = QStringLiteral("untouched");

    MatchScore score = untouched;
    QString error = QStringLiteral("untouched");
    const bool ok = ParseScoreXml(text, &score, error, charset);

    if (!ok) {
        FUZZ_CHECK(error == QLatin1String("XML Parser error") ||
                   error == QLatin1String("Failed Creating XMLDOM document"));
        FUZZ_CHECK(SameScore(score, untouched)); // a failed parse writes nothing
    } else {
        FUZZ_CHECK(error == QLatin1String("untouched")); // set only on failure
        // Element texts are stored trimmed.
        FUZZ_CHECK(Trimmed(score.currentInnings) && Trimmed(score.teamA.team) &&
                   Trimmed(score.teamB.team));
        // A second batsman is only ever filled once the first has a name,
        // and the first is never written again after that.
        if (!SameRecord(score.batsman2, ScoreRecord{}))
            FUZZ_CHECK(!score.batsman1.name.isEmpty());
    }

    // The parser context is reused from page to page: the same bytes must
    // give the same answer again, and not asking for the score must not
    // change the verdict.
    MatchScore again = untouched;
    QString error2 = QStringLiteral("untouched");
    FUZZ_CHECK(ParseScoreXml(text, &again, error2, charset) == ok);
    FUZZ_CHECK(SameScore(again, score));
    FUZZ_CHECK(error2 == error);
    QString error3;
    FUZZ_CHECK(ParseScoreXml(text, nullptr, error3, charset) == ok);
    return ok;
}

} // namespace fuzzcheck
