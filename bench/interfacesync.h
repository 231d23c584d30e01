// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

// Lets the monitor thread wait until the interface thread has handled all
// that was posted to it so far and the repaint that caused. Qt queues a
// repaint request at low priority, behind the events already waiting, so the
// check goes round the queue twice at low priority: once behind the poll's
// own events, once behind the repaint they asked for.
class InterfaceSync : public QObject {
public:
    // `bench` names the program in the message when the interface thread
    // does not answer within `patience`; the program then ends with status 3.
    InterfaceSync(const char* bench, std::chrono::seconds patience)
        : bench_(bench), patience_(patience)
    {
    }

    // False once Abort() was called.
    bool Wait()
    {
        {
            std::lock_guard lock(mutex_);
            if (aborted_)
                return false;
            reached_ = false;
        }
        QCoreApplication::postEvent(this, new QEvent(kFirstLap), Qt::LowEventPriority);
        std::unique_lock lock(mutex_);
        if (!wake_.wait_for(lock, patience_, [this] { return reached_ || aborted_; })) {
            std::fprintf(stderr, "%s: the interface thread did not answer\n", bench_);
            std::_Exit(3);
        }
        return !aborted_;
    }
    // Blocks until Abort().
    void Park()
    {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return aborted_; });
    }
    void Abort()
    {
        {
            std::lock_guard lock(mutex_);
            aborted_ = true;
        }
        wake_.notify_all();
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == kFirstLap) {
            QCoreApplication::postEvent(this, new QEvent(kSecondLap), Qt::LowEventPriority);
            return true;
        }
        if (e->type() == kSecondLap) {
            {
                std::lock_guard lock(mutex_);
                reached_ = true;
            }
            wake_.notify_all();
            return true;
        }
        return QObject::event(e);
    }

private:
    static constexpr auto kFirstLap = static_cast<QEvent::Type>(QEvent::User + 1);
    static constexpr auto kSecondLap = static_cast<QEvent::Type>(QEvent::User + 2);

    const char* bench_;
    std::chrono::seconds patience_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool reached_ = false;
    bool aborted_ = false;
};
