// SPDX-License-Identifier: MIT
#pragma once

#include "alertkinds.h"
#include "matchscore.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

// One alert to raise: which family's template and the line it shows.
struct Alert {
    AlertFamily family;
    QString text;

    bool operator==(const Alert&) const = default;
};

// Player, team and status names match regardless of letter case; two empty
// names match, an empty and a non-empty one do not.
bool SameName(const QString& a, const QString& b);

// Result or status, on every good cycle. Announces the result once per run:
// `resultAnnounced` turns true when it does, and a cycle that announces the
// result says nothing of the status.
std::vector<Alert> ResultOrStatusAlerts(const MatchScore& previous, const MatchScore& current,
                                        bool& resultAnnounced);

// What changed between two good cycles, in the order the alerts are raised.
// `alertMask` is asked again before each switched group of checks, so a
// change made in the Options dialog applies from the next group on.
std::vector<Alert> ChangeAlerts(const MatchScore& previous, const MatchScore& current,
                                const std::function<int32_t()>& alertMask);
std::vector<Alert> ChangeAlerts(const MatchScore& previous, const MatchScore& current,
                                int32_t alertMask);
