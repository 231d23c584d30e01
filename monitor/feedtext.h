// SPDX-License-Identifier: MIT
#pragma once

#include "matchscore.h"

#include <QString>

// Text from the feed (names, statuses, venues) as it goes into the program's
// own texts: the caption, the alerts, the board and what a screen reader
// reads.

// The most grapheme clusters kept of one field, and the most UTF-16 units
// (a cluster can hold any number of combining marks). Far more than any
// cell, band or pop-up can show at the narrowest glyph of the smallest font,
// so the cut never shows; it bounds every later measure, elision and wrap.
constexpr qsizetype kFeedTextGraphemes = 1024;
constexpr qsizetype kFeedTextUnits = 4 * kFeedTextGraphemes;
// The most UTF-16 units kept of one cluster: a letter with a few marks fits
// many times over; an endless stack of marks, slow to lay out, is cut.
constexpr qsizetype kFeedTextClusterUnits = 32;

// `field` ready to be inserted into one of our texts. Cut to the limits
// above, at cluster boundaries; tabs, line and paragraph breaks become blanks and other control
// characters are dropped. A field holding right-to-left letters, Arabic
// digits or bidirectional controls is set apart as an isolate (FSI ... PDI,
// with the field's own isolates balanced), so it can never reorder the text
// around it. An ordinary field comes back unchanged.
QString FeedText(const QString& field);

// The winner of a result card: "England won by 4 wickets", or "England won"
// when the card gives no wickets margin (a side that batted first and won
// has its margin in the message). The names are feed text, as above.
QString WinnerText(const ScoreRecord& result);
