#pragma once

#include "monitorhost.h"
#include "scorefetch.h"

#include <memory>

// The polling thread: fetch, parse, publish, compare, alert, sleep.
class ScoreMonitor {
public:
    // `host` must outlive the monitor (or at least its Stop()).
    explicit ScoreMonitor(MonitorHost& host, FetchOptions fetchOptions = {});
    ~ScoreMonitor(); // stops and joins

    ScoreMonitor(const ScoreMonitor&) = delete;
    ScoreMonitor& operator=(const ScoreMonitor&) = delete;

    void Start();
    // Asks the thread to end, wakes its sleep, aborts a transfer in flight
    // and waits for it. Idempotent. After it returns the host is never called.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
