// SPDX-License-Identifier: MIT
#pragma once

#include "monitorhost.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <vector>

// Records what the monitor hands to the main window. Thread-safe: the
// monitor thread writes while the test thread reads.
class FakeHost : public MonitorHost {
public:
    void SetCaption(const QString& text) override
    {
        std::lock_guard lock(mutex_);
        captions_ << text;
    }
    void SetTargetText(const QString& text) override
    {
        std::lock_guard lock(mutex_);
        targets_ << text;
    }
    void PublishScore(const MatchScore& score) override
    {
        std::lock_guard lock(mutex_);
        scores_.push_back(score);
    }
    void PostNotify(const NotifyItem& item) override
    {
        std::lock_guard lock(mutex_);
        notifies_.push_back(item);
    }
    void PollFailed(const QString& text) override
    {
        std::lock_guard lock(mutex_);
        failures_ << text;
    }
    void SetLiveState(const LiveState& state) override
    {
        std::lock_guard lock(mutex_);
        live_.push_back(state);
    }
    std::vector<LiveState> liveStates() const
    {
        std::lock_guard lock(mutex_);
        return live_;
    }
    int32_t IntervalSecs() const override { return interval; }
    int32_t AlertMask() const override { return mask; }
    RectL DefaultRect() const override { return defaultRect; }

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
    int callCount() const
    {
        std::lock_guard lock(mutex_);
        return int(captions_.size() + targets_.size() + scores_.size() + notifies_.size() +
                   failures_.size());
    }

    std::atomic<int32_t> interval{5};
    std::atomic<int32_t> mask{0x2FF};
    RectL defaultRect{0, 0, 210, 82};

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
};
