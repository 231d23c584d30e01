// SPDX-License-Identifier: MIT
#pragma once

// What the benchmark drivers and probes share: clocks, readings from /proc,
// a private home with stored settings, child processes on pipes, and a
// loopback server that hands out one score card. Plain POSIX and the
// standard library, so a driver does not need Qt.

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
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

inline int64_t NowNs(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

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

// A child process with its standard input and output on pipes. The start
// time is taken just before fork(); the end time when waitpid() returns.
class Child {
public:
    // `quiet`: the child's standard error goes to /dev/null.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
          bool quiet = false)
    {
        // Everything exec needs is built before fork: the parent may have threads.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string key = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const std::string& extra : extraEnv)
                replaced = replaced || extra.compare(0, key.size(), key) == 0;
            if (!replaced)
                env.push_back(entry);
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> args, envp;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);

        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            std::perror("pipe");
            std::exit(2);
        }
        startNs = NowNs();
        pid_ = fork();
        if (pid_ == 0) {
            // A child outlives no interrupted benchmark.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(in[0], 0);
            dup2(out[1], 1);
            if (quiet) {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 2);
            }
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~Child()
    {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            Wait();
        }
        close(toChild_);
        close(fromChild_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return pid_; }

    // The next line the child writes, without its end; empty on timeout or
    // end of file.
    std::string ReadLine(int timeoutMs = 30000)
    {
        const int64_t deadline = NowNs() + int64_t(timeoutMs) * 1000000;
        for (;;) {
            const auto end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const int left = int((deadline - NowNs()) / 1000000);
            pollfd p{fromChild_, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) != 1)
                return {};
            char chunk[256];
            const ssize_t n = read(fromChild_, chunk, sizeof chunk);
            if (n <= 0)
                return {};
            buffer_.append(chunk, size_t(n));
        }
    }

    bool WriteByte(char c) { return write(toChild_, &c, 1) == 1; }

    void Signal(int sig) const { kill(pid_, sig); }

    // Waits for the child to end; returns its wait status.
    int Wait()
    {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        endNs = NowNs();
        reaped_ = true;
        return status;
    }

    int64_t startNs = 0;
    int64_t endNs = 0;

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string buffer_;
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
