// SPDX-License-Identifier: MIT
// Measures how long FetchScorePage takes to return after a stop request,
// while the server stalls: once before its reply (send step) and once after
// the headers and part of the body (read step). Each case runs 20 times with
// the stop at varying moments; prints the median and the maximum latency.
#include "fetchstop.h"
#include "loopback.h"
#include "scorefetch.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Accepts one connection on 127.0.0.1, reads the request, sends `reply` and
// keeps the connection open without a word until destroyed.
class StallingServer {
public:
    explicit StallingServer(std::string reply) : reply_(std::move(reply))
    {
        uint16_t port = 0;
        listener_ = BindLoopback(port, 1);
        port_ = port;
        thread_ = std::thread([this] {
            connection_ = ::accept(listener_, nullptr, nullptr);
            std::string head;
            char chunk[1024];
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(connection_, chunk, sizeof chunk);
                if (n <= 0) {
                    break;
                }
                head.append(chunk, size_t(n));
            }
            (void)!::send(connection_, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            served_ = true;
        });
    }
    ~StallingServer()
    {
        thread_.join();
        ::close(connection_);
        ::close(listener_);
    }
    std::string Url() const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + "/cricketcard/aspfiles/coke.asp";
    }
    bool Served() const { return served_; }

private:
    std::string reply_;
    int listener_ = -1;
    int connection_ = -1;
    int port_ = 0;
    std::atomic<bool> served_{false};
    std::thread thread_;
};

double Measure(const std::string& reply, std::chrono::milliseconds delay)
{
    StallingServer server(reply);
    FetchStop stop;
    FetchOptions options;
    options.url = QByteArray::fromStdString(server.Url());
    options.stop = &stop;
    auto fetch = std::async(std::launch::async, [&] { return FetchScorePage(options); });
    while (!server.Served()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(delay);
    const auto start = Clock::now();
    stop.RequestStop();
    fetch.wait();
    const auto end = Clock::now();
    const FetchResult result = fetch.get();
    if (result.ok() || !result.error().contains(QLatin1String("12017"))) {
        std::fprintf(stderr, "unexpected result: %s\n",
                     result.ok() ? "a page" : qPrintable(result.error()));
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

void Report(const char* name, const std::string& reply)
{
    std::vector<double> samples;
    for (int i = 0; i < 20; ++i) {
        samples.push_back(Measure(reply, std::chrono::milliseconds(i * 25)));
    }
    std::sort(samples.begin(), samples.end());
    std::printf("%-28s median %.3f ms  max %.3f ms  (target: under 50 ms)\n", name,
                samples[samples.size() / 2], samples.back());
}

} // namespace

int main()
{
    Report("stop before the reply:", "");
    Report("stop while reading:", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<card>");
    return 0;
}
