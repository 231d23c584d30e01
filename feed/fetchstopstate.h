// SPDX-License-Identifier: MIT
#pragma once

#include "fetchstop.h"

#include <atomic>
#include <curl/curl.h>
#include <mutex>

// The part of a stop request that the fetcher works with: the flag, and the
// multi handle of the transfer in flight so that a stop can wake its poll.
struct FetchStop::State {
    std::atomic<bool> stopped{false};
    std::mutex mutex;
    CURLM* current = nullptr; // guarded by `mutex`

    // Registers the transfer's multi handle. False when a stop was already
    // requested; the handle is then not registered.
    bool Attach(CURLM* multi);
    // Must run before the multi handle is cleaned up.
    void Detach();
};
