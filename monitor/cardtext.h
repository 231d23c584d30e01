// SPDX-License-Identifier: MIT
#pragma once

#include "matchscore.h"
#include "polloutcome.h"

#include <QString>
#include <cstdint>

// The texts worked out from a card, each in one place: the window's caption
// and target line, and the parts the board, the panel and the alerts share.

// The target: the other side's runs, as the feed sends them in a chase;
// there is none (yet) unless it is above 0.
int32_t TargetRuns(const MatchScore& score);
// "2 Innings ", or empty when the card names no innings.
QString InningsText(const MatchScore& score);
// "Target : 245", the target line (control 1002).
QString TargetLine(const MatchScore& score);
// The window's caption for a card: "Match at ...  . Batting - ...".
QString MatchCaption(const MatchScore& score);
// The window's caption after `outcome`: "Connecting...", the failure's text
// or the card's caption.
QString OutcomeCaption(const PollOutcome& outcome);
