/*
 * Runs one HTTP request as a coroutine and hands back either a complete response or nothing. A
 * timer aborts the reply when the bound passes, which finishes it and resumes the wait, so a
 * timeout takes the same path as a broken connection. The client is held by reference and must
 * outlive the exchange.
 */
#include "morvane_core/http_exchange.h"

#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <memory>

#include <qcoro/qcoronetworkreply.h>

namespace morvane {

QString decodeBody(const QByteArray& body, const QByteArray& contentType) {
    static const QRegularExpression charsetPattern(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps every byte to a character, so odd header bytes cannot stop the match.
    const auto match = charsetPattern.match(QString::fromLatin1(contentType));
    if (match.hasMatch()) {
        QStringDecoder decoder(match.captured(1).toLatin1().constData());
        if (decoder.isValid()) return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

QCoro::Task<std::optional<HttpResponse>> exchangeWithin(QNetworkAccessManager& client, QNetworkRequest request,
                                                        QByteArray verb, QByteArray body,
                                                        std::chrono::milliseconds bound) {
    // A verb other than "POST" is sent as a GET, and its body is dropped.
    QNetworkReply* raw = verb == "POST" ? client.post(request, body) : client.get(request);
    const auto later = [](QNetworkReply* reply) { reply->deleteLater(); };
    // deleteLater is needed because the coroutine may resume inside the reply's own finished
    // signal, where deleting it directly is not allowed.
    std::unique_ptr<QNetworkReply, decltype(later)> reply(raw, later);

    // The bound covers the whole exchange, not only silence on the line.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, raw, [raw] { raw->abort(); });
    deadline.start(bound);
    if (!raw->isFinished()) co_await raw;
    deadline.stop();

    // A status alone does not prove a whole response: a 200 cut off in its body has a status and a
    // connection error, and gives nothing. A 404 has an error of the other kind and is returned.
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = raw->error();
    // Errors below 200 are the connection's own (refused, closed, cancelled, timed out, proxy); the others
    // come with an HTTP status and a body worth reading.
    if (!status.isValid() || (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied))
        co_return std::nullopt;
    HttpResponse response;
    response.status = status.toInt();
    response.body = raw->readAll();
    response.text = decodeBody(response.body, raw->rawHeader("Content-Type"));
    co_return response;
}

} // namespace morvane
