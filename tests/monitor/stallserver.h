#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A loopback server that takes a request and never answers, for tests of
// stopping a download in flight.

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Accepts connections and never answers.
class StallServer {
public:
    StallServer() : listener_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener_.get() < 0 ||
            ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(listener_.get(), 4) != 0 ||
            ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            qFatal("stall server: no loopback socket");
        port = ntohs(addr.sin_port);
    }

    // Waits for a client and reads its whole request: after this the
    // client is waiting for an answer that never comes.
    bool AcceptRequest()
    {
        pollfd p{listener_.get(), POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1)
            return false;
        client_ = std::make_unique<Fd>(::accept(listener_.get(), nullptr, nullptr));
        QByteArray request;
        char buffer[1024];
        while (!request.contains("\r\n\r\n")) {
            pollfd c{client_->get(), POLLIN, 0};
            if (::poll(&c, 1, 10000) != 1)
                return false;
            const ssize_t n = ::read(client_->get(), buffer, sizeof buffer);
            if (n <= 0)
                return false;
            request.append(buffer, n);
        }
        return true;
    }

    int port = 0;

private:
    Fd listener_;
    std::unique_ptr<Fd> client_;
};
