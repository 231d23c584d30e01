// SPDX-License-Identifier: MIT
#include "fetchstop.h"

#include "fetchstopstate.h"

FetchStop::FetchStop() : d(std::make_unique<State>()) {}

FetchStop::~FetchStop() = default;

void FetchStop::RequestStop()
{
    // The flag is set under the lock so that a transfer attaching right now
    // either sees it or is registered in time to be woken.
    std::lock_guard lock(d->mutex);
    d->stopped = true;
    if (d->current != nullptr) {
        curl_multi_wakeup(d->current);
    }
}

bool FetchStop::StopRequested() const
{
    return d->stopped;
}

bool FetchStop::State::Attach(CURLM* multi)
{
    std::lock_guard lock(mutex);
    if (stopped) {
        return false;
    }
    current = multi;
    return true;
}

void FetchStop::State::Detach()
{
    std::lock_guard lock(mutex);
    current = nullptr;
}
