// SPDX-License-Identifier: MIT
#pragma once

// Debian's tinyproxy on 127.0.0.1, run by a test: its own configuration in a
// temporary folder, a free loopback port, killed when the object goes.

#include "childprocess.h"
#include "loopback.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>

class TinyProxy {
public:
    TinyProxy() = default;
    ~TinyProxy() { Stop(); }
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    // Starts the proxy and waits until it accepts connections; false with
    // Error() set when it cannot.
    bool Start()
    {
        const QByteArray program =
            QStandardPaths::findExecutable(QStringLiteral("tinyproxy")).toLocal8Bit();
        if (program.isEmpty())
            return Failed("tinyproxy is not installed (scripts/bootstrap installs it)");
        if (!dir_.isValid())
            return Failed("no temporary folder");
        // The port is free when chosen; tinyproxy binds it a moment later, so
        // another program may take it first: then try another.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int fd = BindLoopback(port_, 0);
            if (fd < 0)
                return Failed("no free loopback port");
            ::close(fd);
            if (!WriteConfig())
                return Failed("cannot write the configuration");
            if (!Spawn(program))
                return Failed("cannot start tinyproxy");
            if (WaitUntilListening())
                return true;
            Stop();
        }
        return Failed("tinyproxy never listened on 127.0.0.1");
    }

    QByteArray Url() const { return "http://127.0.0.1:" + QByteArray::number(port_); }
    QString Error() const { return error_; }

private:
    QByteArray Path(const char* name) const { return dir_.filePath(name).toLocal8Bit(); }

    bool WriteConfig() const
    {
        QFile file(QString::fromLocal8Bit(Path("tinyproxy.conf")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        const QByteArray config = "Port " + QByteArray::number(port_) +
                                  "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\n"
                                  "MaxClients 16\nLogLevel Info\n";
        return file.write(config) == config.size();
    }

    // In the foreground (-d), its log into the temporary folder; it goes
    // with the test even when the test crashes.
    bool Spawn(const QByteArray& program)
    {
        const QByteArray config = Path("tinyproxy.conf");
        const int log = ::open(Path("tinyproxy.log").constData(),
                               O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (log < 0)
            return false;
        pid_ = SpawnProgram(program, {"-d", "-c", config}, log, /*dieWithParent=*/true);
        ::close(log);
        return pid_ > 0;
    }

    bool Running() { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

    // Only the child this object started.
    void Stop()
    {
        KillProgram(pid_);
        pid_ = -1;
    }

    bool WaitUntilListening()
    {
        // Generous: the machine may be busy building.
        const QDeadlineTimer deadline(std::chrono::seconds(30));
        while (!deadline.hasExpired() && Running()) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(port_);
            const bool connected =
                fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            if (fd >= 0)
                ::close(fd);
            if (connected)
                return true;
            QTest::qWait(20);
        }
        return false;
    }

    bool Failed(const char* why)
    {
        error_ = QString::fromUtf8(why);
        return false;
    }

    QTemporaryDir dir_;
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    QString error_;
};
