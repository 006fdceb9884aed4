#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QString>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

namespace morvane {

// A response that arrived whole: its status, its body and the body decoded as text.
struct HttpResponse {
    int status = 0;
    QByteArray body;
    QString text;
};

// Sends a GET or a POST of `body` (`verb` "GET" or "POST") and waits at most `bound` for the whole response,
// headers and body. Nothing when sending fails, the connection breaks, no status arrives or the bound passes.
QCoro::Task<std::optional<HttpResponse>> exchangeWithin(QNetworkAccessManager& client, QNetworkRequest request,
                                                        QByteArray verb, QByteArray body,
                                                        std::chrono::milliseconds bound);

// The body decoded by the charset its content type names; UTF-8 when it names none or one Qt cannot decode.
QString decodeBody(const QByteArray& body, const QByteArray& contentType);

} // namespace morvane
