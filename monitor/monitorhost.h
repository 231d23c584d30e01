// SPDX-License-Identifier: MIT
#pragma once

#include "livestate.h"
#include "matchscore.h"
#include "notifyitem.h"

#include <QString>
#include <cstdint>

// What the score monitor needs from the main window. Every call comes from
// the monitor thread; an implementation must only post copies to the
// interface thread and never block on it.
class MonitorHost {
public:
    virtual ~MonitorHost() = default;

    virtual void SetCaption(const QString& text) = 0;
    virtual void SetTargetText(const QString& text) = 0; // control 1002
    virtual void PublishScore(const MatchScore& score) = 0;
    virtual void PostNotify(const NotifyItem& item) = 0;
    // A poll that got no card, after the caption has told why (`text`).
    virtual void PollFailed(const QString& /*text*/) {}
    // The live feed's state changed (a new match starts with an empty one).
    virtual void SetLiveState(const LiveState& /*state*/) {}

    virtual int32_t IntervalSecs() const = 0;
    virtual int32_t AlertMask() const = 0;
    virtual RectL DefaultRect() const = 0;
};
