#pragma once

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "morvane_core/json.h"

namespace morvane {

// The error of the sync engine: an English message for the user, translated when it is shown.
class SyncError : public std::runtime_error {
public:
    explicit SyncError(const QString& text) : std::runtime_error(toUtf8(text)), message(text) {}
    QString message;
};

inline const QString noConnectionMessage = QStringLiteral("No connection. Sync will try again later.");

// The sync service's base address: the platform's service address followed by "/api/sync/".
QUrl syncBaseAddress();
// The bound on one whole request and its response: 30 seconds unless the platform says otherwise.
std::chrono::milliseconds syncRequestBound();

class SyncApiClient {
public:
    explicit SyncApiClient(QUrl base = syncBaseAddress());

    std::unique_ptr<QNetworkAccessManager> httpClient;
    QUrl baseAddress;

    // POSTs the compact JSON text of `request` to the base address followed by `operation`. Gives the response
    // object; fails with a SyncError when no response arrives within the bound ("No connection ..."), when the
    // status is 400 or more (the answer's "error", else "Sync failed (<status>).") and when an answer below 400
    // is not the JSON object the operation expects ("Sync failed (<status>)."): "accepted" and "seq" of a push,
    // "items", "seq" and "more" of a pull and "ready" of a state must have their types where present.
    QCoro::Task<Json> postSyncRequest(QString operation, Json request);
    // Ends the requests under way at the next turn of the event loop, as a lost connection would ("No
    // connection ..."); those sent later go on.
    void cancelRequests();
};

// The reading of an answer's status and body that postSyncRequest applies: the object, or the SyncError it fails
// with. Any body at all is read without harm.
Json syncAnswer(const QString& operation, int status, std::string_view body);

} // namespace morvane
