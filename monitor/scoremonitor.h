// SPDX-License-Identifier: MIT
#pragma once

#include "monitorhost.h"
#include "notifyitem.h"
#include "pagesource.h"
#include "scorefetch.h"

#include <chrono>
#include <cstdint>
#include <memory>

// The polling thread: fetch, parse, publish, compare, alert, sleep.
class ScoreMonitor {
public:
    // `host` must outlive the monitor (or at least its Stop()). Alerts are
    // raised on `templates` (BuildNotifyTemplates), whose look and size the
    // maker of the pop-ups decides.
    ScoreMonitor(MonitorHost& host, FetchOptions fetchOptions, NotifyTemplates templates);
    // Polls `source` instead of the feed over HTTP.
    ScoreMonitor(MonitorHost& host, PageSource source, NotifyTemplates templates);
    ~ScoreMonitor(); // stops and joins

    ScoreMonitor(const ScoreMonitor&) = delete;
    ScoreMonitor& operator=(const ScoreMonitor&) = delete;

    void Start();
    // Asks the thread to end, wakes its sleep, aborts a transfer in flight
    // and waits for it. Idempotent. After it returns the host is never called.
    void Stop();
    // What the source fetches is another match now: the poll in flight is
    // cancelled (PageSource::cancel) and dropped, the board is emptied, and
    // the monitor starts afresh at once ("Connecting...", no earlier card to
    // compare with, no result told).
    void NewMatch();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The pause after a poll for the interval setting `intervalSecs`. At least
// `minimum` (one second for the feed): an interval of 0 (no choice in the
// Options list) or below would otherwise poll the server without a pause.
std::chrono::milliseconds PollDelay(int32_t intervalSecs,
                                    std::chrono::milliseconds minimum = std::chrono::seconds(1));
