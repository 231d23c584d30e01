// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <utility>

// Posting copies from the monitor thread to the interface thread, marked for
// ThreadSanitizer. Qt is not instrumented and its event queue is guarded by a
// QMutex that waits on a futex, which ThreadSanitizer does not see: unmarked,
// every posted copy and Qt's own queue would look like races. The marks cost
// nothing in other builds.

#if defined(__SANITIZE_THREAD__)
#define STUMPWATCH_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define STUMPWATCH_TSAN 1
#endif
#endif

#ifdef STUMPWATCH_TSAN
extern "C" {
void __tsan_acquire(void* addr);
void __tsan_release(void* addr);
void AnnotateIgnoreReadsBegin(const char* file, int line);
void AnnotateIgnoreReadsEnd(const char* file, int line);
void AnnotateIgnoreWritesBegin(const char* file, int line);
void AnnotateIgnoreWritesEnd(const char* file, int line);
}
#endif

// The receiver's event() calls this with every event before it reads even
// its type: what the posting thread did before PostHandOver() happens before
// it. For any other event it does nothing.
inline void HandOverArrived(const QEvent* event)
{
#ifdef STUMPWATCH_TSAN
    __tsan_acquire(const_cast<QEvent*>(event));
#else
    (void)event;
#endif
}

// An event that carries a copy of `Payload` to another thread.
template <typename Payload> class HandOverEvent final : public QEvent {
public:
    HandOverEvent(QEvent::Type type, Payload payload) : QEvent(type), payload(std::move(payload)) {}
    // Delivered, or dropped with its receiver: on the receiving thread, and
    // before the copy goes.
    ~HandOverEvent() override { HandOverArrived(this); }

    const Payload payload;
};

// Posts `event` to `receiver`'s thread and returns at once.
inline void PostHandOver(QObject* receiver, QEvent* event)
{
#ifdef STUMPWATCH_TSAN
    __tsan_release(event);
    // Qt's accesses to its own queue here are ordered by that QMutex; those of
    // the receiving thread are invisible anyway.
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
#endif
    QCoreApplication::postEvent(receiver, event);
#ifdef STUMPWATCH_TSAN
    AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
#endif
}
