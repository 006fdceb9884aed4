#include "morvane_core/sync_api_client.h"

#include <QMetaObject>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "morvane_core/http_exchange.h"
#include "morvane_core/platform.h"

namespace morvane {

namespace {

// Whether an answer has the members the operation reads, each of its type where it is there.
bool hasExpectedShape(const QString& operation, const Json& object) {
    const auto absentOr = [&](const char* name, bool (Json::*is)() const noexcept) {
        const auto it = object.find(name);
        return it == object.end() || ((*it).*is)();
    };
    // A push answer without "accepted" stored nothing: every item counts as refused.
    if (operation == QLatin1String("push"))
        return absentOr("accepted", &Json::is_array) && absentOr("seq", &Json::is_number_integer);
    if (operation == QLatin1String("pull"))
        return absentOr("items", &Json::is_array) && absentOr("seq", &Json::is_number_integer) &&
               absentOr("more", &Json::is_boolean);
    if (operation == QLatin1String("state")) return absentOr("ready", &Json::is_boolean);
    return true;
}

} // namespace

QUrl syncBaseAddress() {
    QString address = platform().addresses.syncService;
    while (address.endsWith(u'/'))
        address.chop(1);
    return QUrl(address + QStringLiteral("/api/sync/"));
}

std::chrono::milliseconds syncRequestBound() { return platform().addresses.syncRequestBound; }

SyncApiClient::SyncApiClient(QUrl base)
    : httpClient(std::make_unique<QNetworkAccessManager>()), baseAddress(std::move(base)) {}

QCoro::Task<Json> SyncApiClient::postSyncRequest(QString operation, Json request) {
    QNetworkRequest httpRequest(baseAddress.resolved(QUrl(operation)));
    httpRequest.setRawHeader("Content-Type", "application/json");
    const QByteArray body = QByteArray::fromStdString(request.dump());
    const auto response = co_await exchangeWithin(*httpClient, httpRequest, "POST", body, syncRequestBound());
    if (!response) throw SyncError(noConnectionMessage);

    co_return syncAnswer(operation, response->status, toUtf8(response->text));
}

Json syncAnswer(const QString& operation, int status, std::string_view body) {
    Json object = parseJsonOrDiscarded(body);
    const bool isObject = object.is_object();
    if (!isObject) object = Json::object();
    if (status < 400) {
        // A page of a proxy or a maintenance screen is no answer: read as one, it would refuse every push.
        if (!isObject || !hasExpectedShape(operation, object))
            throw SyncError(QStringLiteral("Sync failed (%1).").arg(status));
        return object;
    }
    if (object.contains("error")) {
        const Json& error = object["error"];
        throw SyncError(error.is_string() ? fromUtf8(error.get<std::string>()) : fromUtf8(error.dump()));
    }
    throw SyncError(QStringLiteral("Sync failed (%1).").arg(status));
}

void SyncApiClient::cancelRequests() {
    // Queued, so that the awaiting pass resumes from the event loop rather than inside its canceller.
    for (QNetworkReply* reply : httpClient->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly))
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

} // namespace morvane
