/*
 * Serves HTTP requests inside the test's own event loop, so answers go out only while that loop
 * runs. Each connection collects its bytes until the headers and then the whole body are in, asks
 * `dropOnHeaders` and `handler` in that order, and gets one answer. The response decides whether
 * that answer is sent at once, delayed, held in `held` until `releaseHeld`, cut off or left
 * unfinished.
 */
#include "support/loopback_http_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <stdexcept>
#include <utility>

namespace morvane::testing {

namespace {

QByteArray reasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer() {
    // Port 0 lets the system pick a free port, so several test programs can run side by side.
    if (!server.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("loopback server cannot listen");
    connect(&server, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = server.nextPendingConnection())
            serve(socket);
    });
}

QString LoopbackHttpServer::address() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

void LoopbackHttpServer::serve(QTcpSocket* socket) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);

    // Outlives the single `readyRead` call, since a request may arrive in several pieces; the
    // connected lambda shares ownership of it.
    struct Progress {
        QByteArray buffer;
        bool headersDone = false;
        qsizetype bodyLength = 0;
        Request request;
        bool answered = false;
    };
    auto progress = std::make_shared<Progress>();

    connect(socket, &QTcpSocket::readyRead, this, [this, socket, progress] {
        if (progress->answered) return;
        progress->buffer += socket->readAll();
        if (!progress->headersDone) {
            // Until the blank line has arrived, the bytes stay in the buffer and the next read
            // tries again.
            const qsizetype end = progress->buffer.indexOf("\r\n\r\n");
            if (end < 0) return;
            const QList<QByteArray> lines = progress->buffer.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            progress->request.method = first.value(0);
            progress->request.path = QString::fromLatin1(first.value(1));
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0) continue;
                // Header names are case-insensitive in HTTP, so they are compared in lower case.
                const QByteArray name = line.left(colon).trimmed().toLower();
                if (name == "content-length") progress->bodyLength = line.mid(colon + 1).trimmed().toLongLong();
                if (name == "content-type") progress->request.contentType = line.mid(colon + 1).trimmed();
            }
            // Drops the headers and the four bytes of the blank line, so that the buffer holds
            // only the body from here on.
            progress->buffer.remove(0, end + 4);
            progress->headersDone = true;
            // Counted before the drop, so dropped requests count too.
            ++requestCount;
            if (dropOnHeaders && dropOnHeaders(progress->request)) {
                progress->answered = true;
                socket->abort();
                return;
            }
        }
        // With a content length of 300 and 120 bytes in, this waits for the rest. Without that
        // header the length is 0 and the request is complete at once.
        if (progress->buffer.size() < progress->bodyLength) return;
        progress->request.body = progress->buffer.left(progress->bodyLength);
        // Set before the handler runs, so that further data on this connection cannot start a
        // second answer.
        progress->answered = true;

        const Response response = handler ? handler(progress->request) : Response{404, "text/plain", {}};
        // A held or delayed answer may run after the client has gone; the pointer is null by then
        // and the answer does nothing.
        QPointer<QTcpSocket> target(socket);
        const auto answer = [target, response] {
            if (!target) return;
            if (response.drop) {
                target->abort();
                return;
            }
            // A stalled answer promises more body than it ever sends.
            const qsizetype promised = response.body.size() + (response.stall ? 16 : 0);
            QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status) +
                              "\r\nContent-Type: " + response.contentType +
                              "\r\nContent-Length: " + QByteArray::number(promised) + "\r\nConnection: close\r\n\r\n";
            // The connection stays open 16 bytes short: a body of "{" is announced as 17 bytes,
            // and the client waits for the rest.
            if (response.stall) {
                target->write(head + response.body);
                target->flush();
                return;
            }
            target->write(head + response.body);
            // Closes only after the written bytes have gone out, unlike `abort`.
            target->disconnectFromHost();
        };
        // A hold wins over a delay. The timer is tied to the socket and does not fire once that is
        // deleted.
        if (response.hold)
            held.push_back(answer);
        else if (response.delayMs > 0)
            QTimer::singleShot(response.delayMs, socket, answer);
        else
            answer();
    });
}

void LoopbackHttpServer::releaseHeld() {
    // The list is emptied first, so an answer held while these go out waits for the next release.
    for (const auto& answer : std::exchange(held, {}))
        answer();
}

} // namespace morvane::testing
