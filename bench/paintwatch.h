// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <functional>

// An application event filter that calls `done` once, right after the first
// widget that `matches` has finished its first paint. The filter paints the
// widget itself (and swallows the event), so the moment it reports is the
// end of the paint, not its start.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(std::function<bool(QObject*)> matches, std::function<void()> done)
        : matches_(std::move(matches)), done_(std::move(done))
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (fired_ || event->type() != QEvent::Paint || !matches_(watched))
            return false;
        fired_ = true;
        watched->event(event);
        done_();
        return true;
    }

private:
    std::function<bool(QObject*)> matches_;
    std::function<void()> done_;
    bool fired_ = false;
};
