// SPDX-License-Identifier: MIT
#pragma once

#include "cardtext.h"
#include "monitorhost.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <vector>

// The alert templates at the pop-ups' size (kDefaultPopupRect, which the
// monitor's tests do not link), or at another base size.
inline NotifyTemplates TestTemplates(const RectL& base = {0, 0, 210, 82})
{
    return BuildNotifyTemplates(base);
}

// Records what the monitor hands to the main window. Thread-safe: the
// monitor thread writes while the test thread reads.
class FakeHost : public MonitorHost {
public:
    // Recorded as the window would show it: the caption and target line
    // worked out from the outcome.
    void Deliver(PollOutcome outcome) override
    {
        std::lock_guard lock(mutex_);
        ++deliveries_;
        if (outcome.live)
            live_.push_back(*outcome.live);
        if (outcome.card)
            scores_.push_back(*outcome.card);
        captions_ << OutcomeCaption(outcome);
        if (outcome.failed())
            failures_ << outcome.failure;
        for (const NotifyItem& item : outcome.alerts)
            notifies_.push_back(item);
        if (outcome.card && !outcome.connecting)
            targets_ << TargetLine(*outcome.card);
    }
    std::vector<LiveState> liveStates() const
    {
        std::lock_guard lock(mutex_);
        return live_;
    }
    int32_t IntervalSecs() const override { return interval; }
    int32_t AlertMask() const override { return mask; }

    QStringList captions() const
    {
        std::lock_guard lock(mutex_);
        return Detached(captions_);
    }
    QStringList targets() const
    {
        std::lock_guard lock(mutex_);
        return Detached(targets_);
    }
    QStringList failures() const
    {
        std::lock_guard lock(mutex_);
        return Detached(failures_);
    }
    std::vector<MatchScore> scores() const
    {
        std::lock_guard lock(mutex_);
        return scores_;
    }
    std::vector<NotifyItem> notifies() const
    {
        std::lock_guard lock(mutex_);
        return notifies_;
    }
    QStringList notifyTexts() const
    {
        QStringList texts;
        for (const NotifyItem& item : notifies())
            texts << item.text;
        return texts;
    }
    // Each one a hand-over that wakes the interface thread.
    int callCount() const
    {
        std::lock_guard lock(mutex_);
        return deliveries_;
    }

    std::atomic<int32_t> interval{5};
    std::atomic<int32_t> mask{0x2FF};

private:
    // A copy that shares no data with the lists the monitor thread goes on
    // appending to: a shared copy dropped by the test thread would meet the
    // monitor's append in Qt's reference count, which ThreadSanitizer cannot
    // see ordered.
    static QStringList Detached(const QStringList& list)
    {
        QStringList copy;
        copy.reserve(list.size());
        for (const QString& text : list)
            copy << QString(text.constData(), text.size());
        return copy;
    }

    mutable std::mutex mutex_;
    QStringList captions_;
    QStringList targets_;
    QStringList failures_;
    std::vector<MatchScore> scores_;
    std::vector<NotifyItem> notifies_;
    std::vector<LiveState> live_;
    int deliveries_ = 0;
};
