// SPDX-License-Identifier: MIT
#pragma once

#include "loopback.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

// A loopback feed server that answers each request the way its handler says:
// a proper response, or one of the ways servers and networks fail (silence
// before or after the headers, a reset, a body cut short, a body without
// end). One connection at a time, on its own thread, so a client that polls
// in sequence meets its faults in the order it asks for them.
class FaultServer {
public:
    struct Reply {
        // What happens after `bytes` went out.
        enum class End {
            Close,  // an orderly close
            Stall,  // silence until the client goes away
            Reset,  // an abortive close: the client reads a reset
            Stream, // `chunk` over and over, `streamBytes` in all (0: until the client goes away)
            Drip,   // `chunk` once every `every`, until the client goes away
        };
        QByteArray bytes; // sent as is: status line, headers and (part of) a body
        End end = End::Close;
        QByteArray chunk;
        qint64 streamBytes = 0;
        std::chrono::milliseconds every{0};
    };
    // Called on the server thread with the path of each request.
    using Handler = std::function<Reply(const QByteArray& path)>;

    // A complete response with a Content-Length.
    static QByteArray Response(int status, const QByteArray& body,
                               const QByteArray& type = "text/xml")
    {
        return Head(status, type, body.size()) + body;
    }
    // Status line and headers; without a length (-1) the body ends at the close.
    static QByteArray Head(int status, const QByteArray& type, qint64 length)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) +
                          " Status\r\nContent-Type: " + type + "\r\nConnection: close\r\n";
        if (length >= 0)
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        return head + "\r\n";
    }

    explicit FaultServer(Handler handler) : handler_(std::move(handler))
    {
        listener_ = BindLoopback(port, 8);
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (listener_ < 0 || wake_ < 0)
            qFatal("fault server: no loopback socket");
        thread_ = std::thread([this] { Serve(); });
    }
    ~FaultServer()
    {
        const uint64_t one = 1;
        if (::write(wake_, &one, sizeof one) != sizeof one)
            qFatal("fault server: cannot wake the server thread");
        thread_.join();
        ::close(listener_);
        ::close(wake_);
    }
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    QByteArray Url(const QByteArray& path) const
    {
        return "http://127.0.0.1:" + QByteArray::number(port) + path;
    }

    quint16 port = 0;

private:
    enum class Ready { Yes, Gone, Stopping };

    // Waits until `fd` is ready for `events` or the server is asked to stop.
    Ready Wait(int fd, short events) const
    {
        pollfd p[2] = {{fd, events, 0}, {wake_, POLLIN, 0}};
        for (;;) {
            const int n = ::poll(p, 2, -1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || p[1].revents)
                return Ready::Stopping;
            if (p[0].revents & (events | POLLHUP | POLLERR))
                return (p[0].revents & events) ? Ready::Yes : Ready::Gone;
        }
    }

    // Sleeps for `pause` unless the client goes or the server is asked to
    // stop first; what the client sends meanwhile is dropped.
    bool Idle(int client, std::chrono::milliseconds pause) const
    {
        const auto until = std::chrono::steady_clock::now() + pause;
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return true;
            pollfd p[2] = {{client, POLLIN, 0}, {wake_, POLLIN, 0}};
            const int n = ::poll(p, 2, int(left.count()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || p[1].revents)
                return false;
            if (p[0].revents) {
                char buffer[1024];
                const ssize_t r = ::read(client, buffer, sizeof buffer);
                if (r <= 0 && !Retry(r))
                    return false;
            }
        }
    }

    // A read or write of a non-blocking socket that did nothing for now.
    static bool Retry(ssize_t result) { return result < 0 && (errno == EAGAIN || errno == EINTR); }

    // The request line's path, once the whole request head is in.
    bool ReadRequest(int client, QByteArray& path) const
    {
        QByteArray request;
        char buffer[1024];
        while (!request.contains("\r\n\r\n")) {
            if (Wait(client, POLLIN) != Ready::Yes)
                return false;
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n > 0)
                request.append(buffer, n);
            else if (!Retry(n))
                return false;
        }
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        path = words.size() >= 2 ? words[1] : QByteArray();
        return true;
    }

    // False once the client is gone or the server stops.
    bool Send(int client, const char* data, qint64 size) const
    {
        while (size > 0) {
            const ssize_t n = ::send(client, data, size_t(size), MSG_NOSIGNAL);
            if (n > 0) {
                data += n;
                size -= n;
            } else if (Retry(n)) {
                if (Wait(client, POLLOUT) != Ready::Yes)
                    return false;
            } else {
                return false;
            }
        }
        return true;
    }

    void Answer(int client)
    {
        QByteArray path;
        if (!ReadRequest(client, path))
            return;
        const Reply reply = handler_(path);
        if (!Send(client, reply.bytes.constData(), reply.bytes.size()))
            return;
        switch (reply.end) {
        case Reply::End::Close:
            break;
        case Reply::End::Stall: {
            // Whatever the client still sends is read and dropped until it
            // closes its end.
            char buffer[1024];
            while (Wait(client, POLLIN) == Ready::Yes) {
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0 && !Retry(n))
                    break;
            }
            break;
        }
        case Reply::End::Reset: {
            const linger abortive{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            break;
        }
        case Reply::End::Stream:
            if (reply.chunk.isEmpty())
                break;
            for (qint64 left = reply.streamBytes; reply.streamBytes == 0 || left > 0;) {
                const qint64 n = reply.streamBytes == 0 ? reply.chunk.size()
                                                        : qMin(left, qint64(reply.chunk.size()));
                if (!Send(client, reply.chunk.constData(), n))
                    break;
                left -= n;
            }
            break;
        case Reply::End::Drip:
            while (Idle(client, reply.every) &&
                   Send(client, reply.chunk.constData(), reply.chunk.size())) {
            }
            break;
        }
    }

    void Serve()
    {
        while (Wait(listener_, POLLIN) == Ready::Yes) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client < 0)
                continue;
            Answer(client);
            ::close(client);
        }
    }

    Handler handler_;
    int listener_ = -1;
    int wake_ = -1;
    std::thread thread_;
};
