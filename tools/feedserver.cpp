// SPDX-License-Identifier: MIT
#include "feedserver.h"

#include <cmath>
#include <httplib.h>

FeedServer::FeedServer(FeedSource& source, Pacing pacing)
    : source_(source), pacing_(pacing), server_(std::make_unique<httplib::Server>())
{
    server_->Get(kFeedPath, [this](const httplib::Request&, httplib::Response& res) {
        std::string body;
        const FeedState state = Serve(body);
        res.set_header("Cache-Control", "no-store");
        for (const auto& [name, value] : state.headers)
            res.set_header(name, value);
        if (state.ready) {
            res.set_content(body, "text/xml; charset=utf-8");
        } else {
            res.status = 503;
            res.set_content(state.text, "text/plain; charset=utf-8");
        }
    });
}

FeedServer::~FeedServer()
{
    Stop();
}

bool FeedServer::Listen(int port, std::string& error)
{
    const char* host = "127.0.0.1";
    if (port == 0) {
        port_ = server_->bind_to_any_port(host);
    } else if (server_->bind_to_port(host, port)) {
        port_ = port;
    } else {
        port_ = -1;
    }
    if (port_ <= 0) {
        error = "cannot listen on " + std::string(host) + ":" + std::to_string(port);
        port_ = 0;
        return false;
    }
    return true;
}

std::string FeedServer::Url() const
{
    return "http://127.0.0.1:" + std::to_string(port_) + kFeedPath;
}

void FeedServer::Run()
{
    server_->listen_after_bind();
}

void FeedServer::Start()
{
    runEnded_ = false;
    thread_ = std::thread([this] {
        Run();
        runEnded_ = true;
    });
}

void FeedServer::Stop()
{
    if (thread_.joinable()) {
        // A stop that comes before the listening loop has begun would be
        // lost, so keep asking until the thread has ended.
        while (!server_->is_running() && !runEnded_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server_->stop();
        thread_.join();
    } else {
        server_->stop();
    }
}

int FeedServer::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

FeedState FeedServer::Serve(std::string& body)
{
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (pacing_.perRequest || pacing_.secondsPerStep <= 0) {
        if (requests_ > 0)
            source_.Advance();
    } else {
        if (!firstRequest_)
            firstRequest_ = now;
        const double elapsed = std::chrono::duration<double>(now - *firstRequest_).count();
        const double due = std::floor(elapsed / pacing_.secondsPerStep);
        while (steps_ < due && source_.Advance())
            ++steps_;
    }
    ++requests_;
    FeedState state = source_.State();
    if (state.ready)
        body = source_.Document();
    return state;
}
