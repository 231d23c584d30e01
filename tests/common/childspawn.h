// SPDX-License-Identifier: MIT
#pragma once

// Starting other programs from a test or a benchmark, with posix_spawn.
// ThreadSanitizer's fork and clone interceptors (used by fork() and
// QProcess) now and then fail a check of their own in a process that
// already runs threads and abort the test; posix_spawn goes through
// neither. Plain POSIX and the standard library, so that a benchmark driver
// does not need Qt; childprocess.h is the tests' Qt-typed front.

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace childspawn {

struct SpawnOptions {
    // The child's standard input, output and error: a descriptor each, or
    // -1 to inherit this process's.
    int in = -1;
    int out = -1;
    int err = -1;
    // "NAME=value" entries put into this process's environment for the
    // child, each in place of one of the same name.
    std::vector<std::string> env;
    // Run under setpriv --pdeathsig KILL, where there is one: the child goes
    // with this thread even when this process crashes or exits without
    // ending it.
    bool dieWithParent = false;
};

inline int64_t NowNs(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// This process's environment with `extra` put in.
inline std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& added : extra)
            replaced = replaced || added.compare(0, key.size(), key) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

inline std::vector<char*> Pointers(const std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (const std::string& s : strings)
        pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Starts argv[0] (a path) with `argv`; the pid, or -1.
inline pid_t Spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {})
{
    if (argv.empty())
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int streams[3] = {options.in, options.out, options.err};
    for (int target = 0; target < 3; ++target) {
        if (streams[target] >= 0)
            posix_spawn_file_actions_adddup2(&actions, streams[target], target);
    }
    // Everything exec needs is built here, before the spawn.
    const std::vector<std::string> env = MergedEnvironment(options.env);
    std::vector<char*> envp = Pointers(env);
    std::vector<char*> args = Pointers(argv);
    pid_t pid = -1;
    int started = -1;
    if (options.dieWithParent) {
        std::vector<std::string> wrapped = {"setpriv", "--pdeathsig", "KILL", "--"};
        wrapped.insert(wrapped.end(), argv.begin(), argv.end());
        std::vector<char*> wrappedArgs = Pointers(wrapped);
        started =
            ::posix_spawnp(&pid, "setpriv", &actions, nullptr, wrappedArgs.data(), envp.data());
    }
    if (started != 0)
        started = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : -1;
}

// Waits for `pid` to end; its wait status into `status` when given.
inline void Reap(pid_t pid, int* status)
{
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

// A benchmark's child process, with its standard input and output on pipes.
// The start time is taken just before the spawn; the end time when waitpid()
// returns. One that cannot be started ends this process (status 2), as a
// benchmark ends on any fault of its set-up.
class ChildProcess {
public:
    // `quiet`: the child's standard error goes to /dev/null. `dieWithParent`:
    // as SpawnOptions says; a child timed from its start that ends by itself
    // goes without, since setpriv's own start would count in its time.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                 bool quiet = false, bool dieWithParent = true)
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            std::perror("pipe");
            std::exit(2);
        }
        const int null = quiet ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
        startNs = NowNs();
        pid_ = Spawn(argv, {.in = in[0],
                            .out = out[1],
                            .err = null,
                            .env = extraEnv,
                            .dieWithParent = dieWithParent});
        if (pid_ < 0) {
            std::fprintf(stderr, "cannot start %s\n", argv.empty() ? "" : argv[0].c_str());
            std::exit(2);
        }
        for (const int fd : {in[0], out[1], null}) {
            if (fd >= 0)
                ::close(fd);
        }
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~ChildProcess()
    {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        ::close(toChild_);
        ::close(fromChild_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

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
            if (left <= 0 || ::poll(&p, 1, left) != 1)
                return {};
            char chunk[256];
            const ssize_t n = ::read(fromChild_, chunk, sizeof chunk);
            if (n <= 0)
                return {};
            buffer_.append(chunk, size_t(n));
        }
    }

    bool WriteByte(char c) { return ::write(toChild_, &c, 1) == 1; }

    void Signal(int sig) const { ::kill(pid_, sig); }

    // Waits for the child to end; returns its wait status.
    int Wait()
    {
        int status = 0;
        Reap(pid_, &status);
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

} // namespace childspawn
