// SPDX-License-Identifier: MIT
#pragma once

// Starting other programs from a Qt test: the spawner of childspawn.h
// (posix_spawn, which ThreadSanitizer's fork and clone interceptors stay
// out of) with Qt's types, and a program run to its end.

#include "childspawn.h"

#include <QByteArray>
#include <QList>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace spawn_detail {

// Starts `program` with its standard output going to `outFd` and its standard
// error to `errFd`, each inherited when -1; the pid, or -1. `dieWithParent`:
// as childspawn::SpawnOptions says.
inline pid_t Spawn(const QByteArray& program, const QList<QByteArray>& args, int outFd, int errFd,
                   bool dieWithParent = false)
{
    std::vector<std::string> argv = {program.toStdString()};
    for (const QByteArray& arg : args)
        argv.push_back(arg.toStdString());
    return childspawn::Spawn(
        argv, {.in = -1, .out = outFd, .err = errFd, .env = {}, .dieWithParent = dieWithParent});
}

using childspawn::Reap;

} // namespace spawn_detail

// Starts `program` with its standard output and error going to `outputFd`
// (or inherited when -1); the pid, or -1. `dieWithParent`: as
// childspawn::SpawnOptions says.
inline pid_t SpawnProgram(const QByteArray& program, const QList<QByteArray>& args,
                          int outputFd = -1, bool dieWithParent = false)
{
    return spawn_detail::Spawn(program, args, outputFd, outputFd, dieWithParent);
}

// Kills and reaps a program that SpawnProgram started.
inline void KillProgram(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    spawn_detail::Reap(pid, nullptr);
}

struct ProgramRun {
    bool finished = false; // ended by itself, not by a signal or the deadline
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `program` to its end and keeps what it wrote; one that outlives the
// deadline is killed and reported as not finished.
inline ProgramRun RunProgram(const QByteArray& program, const QList<QByteArray>& args,
                             std::chrono::milliseconds deadline)
{
    ProgramRun run;
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return run;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    const pid_t pid = spawn_detail::Spawn(program, args, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return run;
    }

    // Both pipes are read to their end, so a chatty program never blocks.
    const auto end = std::chrono::steady_clock::now() + deadline;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    QByteArray* sinks[2] = {&run.out, &run.err};
    int open = 2;
    bool late = false;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            late = true;
            break;
        }
        if (::poll(fds, 2, int(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, n);
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& p : fds) {
        if (p.fd >= 0)
            ::close(p.fd);
    }
    if (late)
        ::kill(pid, SIGKILL);
    int status = 0;
    spawn_detail::Reap(pid, &status);
    run.finished = !late && WIFEXITED(status);
    run.exitCode = run.finished ? WEXITSTATUS(status) : -1;
    return run;
}
