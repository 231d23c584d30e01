#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A loopback HTTP server that answers one request with the headers and the
// first part of a body, then sends nothing more while the connection stays
// open: a feed server stalled in the middle of its response.
class MidResponseServer {
public:
    MidResponseServer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(listener, 4) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            qFatal("mid-response server: no loopback socket");
        port = ntohs(addr.sin_port);
    }
    ~MidResponseServer()
    {
        if (client >= 0)
            ::close(client);
        ::close(listener);
    }
    MidResponseServer(const MidResponseServer&) = delete;
    MidResponseServer& operator=(const MidResponseServer&) = delete;

    QByteArray Url() const
    {
        return "http://127.0.0.1:" + QByteArray::number(port) + "/cricketcard/aspfiles/coke.asp";
    }

    // Waits (up to 10 s) for a request, reads it and sends the start of
    // the answer. Afterwards the client waits for the rest for ever.
    bool AcceptAndStall()
    {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1)
            return false;
        client = ::accept(listener, nullptr, nullptr);
        QByteArray request;
        char buffer[1024];
        while (!request.contains("\r\n\r\n")) {
            pollfd c{client, POLLIN, 0};
            if (::poll(&c, 1, 10000) != 1)
                return false;
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            request.append(buffer, n);
        }
        const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n"
                                  "Content-Length: 5000\r\n\r\n"
                                  "<?xml version=\"1.0\"?>\n<scorecard>\n  <currentinnings>2";
        return ::write(client, answer.constData(), answer.size()) == answer.size();
    }

private:
    int listener = -1;
    int client = -1;
    quint16 port = 0;
};
