// SPDX-License-Identifier: MIT
#pragma once

// What the benchmark drivers and probes share: clocks, readings from /proc,
// a private home with stored settings, child processes on pipes (the
// tests' spawner, childspawn.h), and a loopback server that hands out one
// score card. Plain POSIX and the standard library, so a driver does not
// need Qt.

#include "childspawn.h"
#include "loopback.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bench {

using childspawn::NowNs;
// A child process on pipes that goes with the benchmark.
using Child = childspawn::ChildProcess;

// CPU time of every thread of this process so far.
inline int64_t ProcessCpuNs()
{
    return NowNs(CLOCK_PROCESS_CPUTIME_ID);
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A "Key:   123 kB" line of /proc/<pid>/status (pid 0: this process); -1
// when absent.
inline long StatusValue(pid_t pid, const std::string& key, const std::string& task = std::string())
{
    const std::string base = pid == 0 ? "/proc/self" : "/proc/" + std::to_string(pid);
    std::istringstream in(ReadFile(base + (task.empty() ? "" : "/task/" + task) + "/status"));
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, key.size() + 1, key + ":") == 0)
            return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
    }
    return -1;
}

// One thread of a process as /proc shows it.
struct TaskSample {
    std::string tid;
    std::string name;
    long long ticks = 0;    // utime + stime, in clock ticks (1/100 s)
    long long switches = 0; // voluntary + involuntary context switches: wake-ups
};

// utime + stime (fields 14 and 15) of a /proc stat file; -1 when unreadable.
inline long long StatTicks(const std::string& statFile, std::string* name = nullptr)
{
    const std::string stat = ReadFile(statFile);
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return -1;
    if (name)
        *name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::atoll(field.c_str());
        if (i == 15)
            stime = std::atoll(field.c_str());
    }
    return utime + stime;
}

inline std::vector<TaskSample> Tasks(pid_t pid)
{
    std::vector<TaskSample> tasks;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        TaskSample t;
        t.tid = entry.path().filename().string();
        t.ticks = StatTicks(entry.path().string() + "/stat", &t.name);
        t.switches = StatusValue(pid, "voluntary_ctxt_switches", t.tid) +
                     StatusValue(pid, "nonvoluntary_ctxt_switches", t.tid);
        tasks.push_back(t);
    }
    return tasks;
}

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Temporary XDG config and runtime folders, so that nothing touches the
// user's settings; removed with the object.
class PrivateHome {
public:
    PrivateHome()
    {
        char name[] = "/tmp/stumpwatch-bench-XXXXXX";
        if (!mkdtemp(name)) {
            std::perror("mkdtemp");
            std::exit(2);
        }
        path_ = name;
        std::filesystem::create_directories(path_ + "/config/StumpWatch");
        std::filesystem::create_directories(path_ + "/runtime");
        std::filesystem::permissions(path_ + "/runtime", std::filesystem::perms::owner_all);
    }
    ~PrivateHome()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    // The settings as the program stores them, for the executable named
    // `program`: with both present it starts without asking.
    void StoreSettings(const std::string& program, int notify, int secs) const
    {
        std::ofstream(path_ + "/config/StumpWatch/" + program + ".conf")
            << "[StumpWatch]\nNotify=" << notify << "\nSecs=" << secs << "\n";
    }

    std::vector<std::string> Env() const
    {
        return {"XDG_CONFIG_HOME=" + path_ + "/config", "XDG_RUNTIME_DIR=" + path_ + "/runtime",
                "QT_QPA_PLATFORMTHEME="};
    }

    // Puts Env() into this process's own environment.
    void Apply() const
    {
        for (const std::string& entry : Env())
            putenv(strdup(entry.c_str()));
    }

private:
    std::string path_;
};

// The whole response a loopback server gives for `body`: a score card,
// then the connection closes, as the feed does.
inline std::string CardResponse(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Reads a request's head from `client`, giving up after 5 s of silence.
inline void ReadRequestHead(int client)
{
    std::string head;
    char chunk[1024];
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd c{client, POLLIN, 0};
        if (poll(&c, 1, 5000) != 1)
            break;
        const ssize_t n = read(client, chunk, sizeof chunk);
        if (n <= 0)
            break;
        head.append(chunk, size_t(n));
    }
}

// Sends all of `reply`, or as much as the client takes.
inline void SendAll(int client, const std::string& reply)
{
    for (size_t sent = 0; sent < reply.size();) {
        const ssize_t n = send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += size_t(n);
    }
}

// A loopback HTTP server in this process, on a thread of its own, that
// answers every request with the same score card and closes the connection,
// as the feed does. Counts the requests it has answered.
class CardServer {
public:
    explicit CardServer(const std::string& card)
    {
        response_ = CardResponse(card);
        uint16_t port = 0;
        listener_ = BindLoopback(port, 16);
        if (listener_ < 0) {
            std::perror("card server");
            std::exit(2);
        }
        port_ = port;
        thread_ = std::thread([this] { Serve(); });
    }
    ~CardServer()
    {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    CardServer(const CardServer&) = delete;
    CardServer& operator=(const CardServer&) = delete;

    std::string Url() const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + "/cricketcard/aspfiles/coke.asp";
    }
    int Requests() const { return requests_; }

private:
    void Serve()
    {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 100) != 1)
                continue;
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ReadRequestHead(client);
            SendAll(client, response_);
            close(client);
            ++requests_;
        }
    }

    std::string response_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// What the probe needs to be measured to its first paint: stored settings
// in a private home (no Options dialog first), a loopback feed serving
// `card`, and the environment that points the probe at both.
class ProbeStart {
public:
    explicit ProbeStart(const std::string& card) : server_(card)
    {
        home_.StoreSettings("stumpwatch_probe", 3, 60);
        env_ = home_.Env();
        env_.push_back("STUMPWATCH_FEED_URL=" + server_.Url());
        env_.push_back("STUMPWATCH_PROBE=startup");
    }
    const std::vector<std::string>& Env() const { return env_; }

private:
    PrivateHome home_;
    CardServer server_;
    std::vector<std::string> env_;
};

// stumpwatch-feed replaying a folder of cards on loopback, in a process of
// its own, so that its CPU time is not counted with the program's.
class FeedProcess {
public:
    FeedProcess(const std::string& feedExe, const std::string& replayDir)
        : child_({feedExe, "--replay", replayDir, "--ball-secs", "0"}, {}, true)
    {
        url_ = child_.ReadLine();
        if (url_.rfind("http://", 0) != 0) {
            std::fprintf(stderr, "stumpwatch-feed did not start\n");
            std::exit(2);
        }
    }
    ~FeedProcess()
    {
        child_.Signal(SIGTERM);
        child_.Wait();
    }
    const std::string& Url() const { return url_; }

private:
    Child child_;
    std::string url_;
};

// The load on the machine while a figure was taken, for the record.
inline std::string LoadAverage()
{
    std::string load = ReadFile("/proc/loadavg");
    return load.substr(0, load.find(' ', load.find(' ', load.find(' ') + 1) + 1));
}

} // namespace bench
