// SPDX-License-Identifier: MIT
#pragma once

#include "feedsource.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// The address path that StumpWatch asks for.
inline constexpr const char* kFeedPath = "/cricketcard/aspfiles/coke.asp";

struct Pacing {
    // Move on one document every this many seconds, counted from the first
    // request, so that a match starts when somebody watches it...
    double secondsPerStep = 2.0;
    // ...or one document per request: request n gets document n. A pace of
    // 0 seconds means the same.
    bool perRequest = false;
};

namespace httplib {
class Server;
}

// Serves a feed source over HTTP on 127.0.0.1 only.
class FeedServer {
public:
    FeedServer(FeedSource& source, Pacing pacing);
    ~FeedServer(); // stops
    FeedServer(const FeedServer&) = delete;
    FeedServer& operator=(const FeedServer&) = delete;

    // Binds 127.0.0.1:port (0: a free port). Returns false with a message.
    bool Listen(int port, std::string& error);
    int Port() const { return port_; }
    std::string Url() const;

    void Run();   // serves until Stop()
    void Start(); // serves on a thread of its own
    void Stop();  // any thread; idempotent

    int Requests() const;

private:
    FeedState Serve(std::string& body);

    FeedSource& source_;
    Pacing pacing_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> runEnded_ = false;
    int port_ = 0;

    mutable std::mutex mutex_;
    int requests_ = 0;
    int steps_ = 0;
    std::optional<std::chrono::steady_clock::time_point> firstRequest_;
};
