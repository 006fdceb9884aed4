#include "morvane_core/sync_api_client.h"

#include <QNetworkRequest>

#include "morvane_core/http_exchange.h"
#include "morvane_core/platform.h"

namespace morvane {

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

    Json object = Json::parse(toUtf8(response->text), nullptr, false);
    if (!object.is_object()) object = Json::object();
    if (response->status < 400) co_return object;
    if (object.contains("error")) {
        const Json& error = object["error"];
        throw SyncError(error.is_string() ? fromUtf8(error.get<std::string>()) : fromUtf8(error.dump()));
    }
    throw SyncError(QStringLiteral("Sync failed (%1).").arg(response->status));
}

} // namespace morvane
