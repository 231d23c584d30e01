// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <cstdint>

// The attributes of one feed element. Which attributes land in which field
// is decided by the parser (scorexml.cpp); nothing here enforces meaning.
struct ScoreRecord {
    QString team;   // winningteam, tosswonby; the element text for teamA/teamB
    QString status; // outstatus, message, matchstatus
    QString name;   // name, venue
    QString detail; // wonbywickets, dated
    float overs = 0.0f;
    int32_t wickets = 0;
    int32_t runs = 0;
    int32_t balls = 0;
    int32_t four = 0;
    int32_t six = 0;
    int32_t cb = 0;
    int32_t maidens = 0;
    int32_t wides = 0;
    int32_t noballs = 0;

    bool operator==(const ScoreRecord&) const = default;
};

// One score card. A plain value: QString is implicitly shared, so a copy
// costs a handful of reference-count increments.
struct MatchScore {
    QString currentInnings;
    ScoreRecord result;  // resulttype
    ScoreRecord details; // otherdetail
    ScoreRecord teamA;   // always the batting side
    ScoreRecord teamB;
    ScoreRecord batsman1; // first named batsman
    ScoreRecord batsman2;
    ScoreRecord bowler;

    bool operator==(const MatchScore&) const = default;
};
