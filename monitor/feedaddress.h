// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <mutex>

// What the monitor follows: an address, or why there is none to follow (a
// match feed that would not start). The interface thread changes it at any
// time; the monitor reads it afresh at every poll.
class FeedAddress {
public:
    struct Target {
        QByteArray url;  // empty: the default address (environment or built-in)
        QString failure; // not empty: every poll fails with this text
        // An address read from the settings, checked (CheckFollowAddress) by
        // the monitor before it is first asked instead of at start: the
        // check needs libcurl, which the interface thread should not load
        // before its first paint. One that fails the check fails every poll.
        bool checkFirst = false;
        // The match feed that served it stopped (`failure` says so): each
        // poll asks for it again (FeedWanted), which starts it again at its
        // own pace.
        bool feedStopped = false;
    };

    void Set(Target target)
    {
        std::lock_guard lock(mutex_);
        target_ = std::move(target);
    }
    Target Get() const
    {
        std::lock_guard lock(mutex_);
        return target_;
    }

    // What a poll of a stopped feed calls, on the monitor thread; empty
    // again before its owner goes.
    void SetOnFeedWanted(std::function<void()> wanted)
    {
        std::lock_guard lock(mutex_);
        wanted_ = std::move(wanted);
    }
    void FeedWanted() const
    {
        std::lock_guard lock(mutex_);
        if (wanted_)
            wanted_();
    }

private:
    mutable std::mutex mutex_;
    Target target_;
    std::function<void()> wanted_;
};
