// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

// A stop request shared between the thread that fetches and the thread that
// wants it to end. Requesting a stop is sticky: every later fetch given this
// object fails at once as cancelled.
class FetchStop {
public:
    FetchStop();
    ~FetchStop();
    FetchStop(const FetchStop&) = delete;
    FetchStop& operator=(const FetchStop&) = delete;

    // Any thread. Ends a transfer in flight promptly.
    void RequestStop();
    bool StopRequested() const;

    struct State;
    State& state() const { return *d; }

private:
    std::unique_ptr<State> d;
};
