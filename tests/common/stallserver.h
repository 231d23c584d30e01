// SPDX-License-Identifier: MIT
#pragma once

#include "loopback.h"

#include <QByteArray>
#include <QtGlobal>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

// A loopback feed server that takes one request, sends `firstPart` of an
// answer (possibly nothing) and then stays silent with the connection open:
// a feed server stalled before or in the middle of its response.
class StallServer {
public:
    explicit StallServer(QByteArray firstPart = {}) : firstPart_(std::move(firstPart))
    {
        listener_ = BindLoopback(port, 4);
        if (listener_ < 0)
            qFatal("stall server: no loopback socket");
    }
    ~StallServer()
    {
        if (client_ >= 0)
            ::close(client_);
        if (listener_ >= 0)
            ::close(listener_);
    }
    StallServer(const StallServer&) = delete;
    StallServer& operator=(const StallServer&) = delete;

    QByteArray Url() const
    {
        return "http://127.0.0.1:" + QByteArray::number(port) + "/cricketcard/aspfiles/coke.asp";
    }

    // Waits (up to 10 s) for a client, reads its whole request and sends the
    // first part. Afterwards the client waits for the rest for ever.
    bool AcceptRequest()
    {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1)
            return false;
        client_ = ::accept(listener_, nullptr, nullptr);
        QByteArray request;
        char buffer[1024];
        while (!request.contains("\r\n\r\n")) {
            pollfd c{client_, POLLIN, 0};
            if (::poll(&c, 1, 10000) != 1)
                return false;
            const ssize_t n = ::read(client_, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            request.append(buffer, n);
        }
        return firstPart_.isEmpty() ||
               ::write(client_, firstPart_.constData(), firstPart_.size()) == firstPart_.size();
    }

    quint16 port = 0;

private:
    QByteArray firstPart_;
    int listener_ = -1;
    int client_ = -1;
};
