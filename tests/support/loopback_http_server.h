#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <vector>

namespace morvane::testing {

// A small HTTP/1.1 server on 127.0.0.1 with a free port, answering each request on its own connection.
class LoopbackHttpServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QString path;
        QByteArray contentType;
        QByteArray body;
    };
    struct Response {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        // Milliseconds before the answer goes out.
        int delayMs = 0;
        // Close the connection without answering.
        bool drop = false;
        // Send the status line, the headers and the body, but promise more body and fall silent.
        bool stall = false;
        // Keep the answer back until releaseHeld().
        bool hold = false;
    };

    LoopbackHttpServer();

    // "http://127.0.0.1:<port>"
    QString address() const;
    // Asked when a request's headers are in; true closes the connection before its body is read.
    std::function<bool(const Request&)> dropOnHeaders;
    std::function<Response(const Request&)> handler;
    int requestCount = 0;
    // Sends the answers held back so far, in the order their requests came.
    void releaseHeld();
    int heldCount() const { return int(held.size()); }

private:
    void serve(class QTcpSocket* socket);
    QTcpServer server;
    std::vector<std::function<void()>> held;
};

} // namespace morvane::testing
