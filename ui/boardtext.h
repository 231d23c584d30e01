// SPDX-License-Identifier: MIT
#pragma once

#include "matchscore.h"

#include <QString>
#include <array>
#include <cstdint>

// The texts of the scoreboard, built from a snapshot.

using BoardRow = std::array<QString, 5>;

QString ScoreText(const ScoreRecord& team);   // "187/4 "
QString OversText(float overs);               // "Ovrs: 38.2"
QString NumberText(int32_t value);            // "64"
QString DecimalText(float value);             // "7.2"
QString StatusLine(const MatchScore& score);  // result, status, batting side or the hint
QString EmptyBoardHint();                     // how to follow a match, before any card
QString InningsLine(const MatchScore& score); // "2 Innings  [Live]", or empty

BoardRow BatsmanHeader();
BoardRow BowlerHeader();
BoardRow BatsmanCells(const ScoreRecord& batsman); // name, runs, balls, fours, sixes
BoardRow BowlerCells(const ScoreRecord& bowler);   // name, overs, runs, maidens, wickets

// What a screen reader reads from the board, in reading order: the score,
// the overs, the status line (whole, where the band may cut it short), the
// innings line, then each batsman's and the bowler's row, every figure after
// its column header: "Batsman: Batter One, Runs: 64, Balls: 71, ...".
enum class BoardLine { Score, Overs, Status, Innings, Batsman1, Batsman2, Bowler };
constexpr int kBoardLineCount = 7;
using BoardLines = std::array<QString, kBoardLineCount>;
BoardLines ReadingLines(const MatchScore& score);
