// SPDX-License-Identifier: MIT
#pragma once

#include "polloutcome.h"

#include <cstdint>

// What the score monitor needs from the main window. Every call comes from
// the monitor thread; an implementation must only post copies to the
// interface thread and never block on it.
class MonitorHost {
public:
    virtual ~MonitorHost() = default;

    // A fresh start, or a poll that changed something the window shows: a
    // new card, a failure, alerts or the live feed's state. A poll that
    // changed nothing delivers nothing.
    virtual void Deliver(PollOutcome outcome) = 0;

    virtual int32_t IntervalSecs() const = 0;
    virtual int32_t AlertMask() const = 0;
};
