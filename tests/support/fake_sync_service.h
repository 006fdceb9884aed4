#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "morvane_core/json.h"
#include "support/loopback_http_server.h"

namespace morvane::testing {

// The sync service for tests, on 127.0.0.1: one shared copy per "app" with its salt and verifier; stored items
// numbered one after another (a later item with the same tag replaces the earlier one and takes a new number);
// pulls in pages; pushes refused by a rule the test sets; faults queued per operation.
class FakeSyncService {
public:
    struct Item {
        QString tag;
        std::int64_t seq = 0;
        std::int64_t rev = 0;
        bool del = false;
        Json blob;
    };
    struct Copy {
        QString salt;
        QString verifier;
        std::vector<Item> items; // by sequence number
        std::int64_t seq = 0;
        const Item* find(const QString& tag) const;
    };

    enum class FaultKind {
        status,              // answer `status` with `body` without doing anything
        drop,                // close the connection once the headers are in, before the body is read
        dropAfterProcessing, // do the work, then close without answering
        stall,               // answer nothing useful and never finish
        stallAfterProcessing // do the work, then stall
    };
    struct Fault {
        Fault(FaultKind faultKind = FaultKind::status, int statusCode = 500, QByteArray answer = {}, int times = 1)
            : kind(faultKind), status(statusCode), body(std::move(answer)), count(times) {}
        FaultKind kind;
        int status;
        QByteArray body;
        // How many requests of the operation in a row it hits.
        int count;
    };

    FakeSyncService();

    // Scheme, host and port, for the platform's sync service address.
    QString address() const { return http.address(); }
    // Queues a fault for the next requests of that operation ("state", "init", "pull" or "push").
    void failNext(const QString& operation, Fault fault);
    // The answer to the next request of that operation is held back (the request is handled at once) until
    // releaseHeld().
    void holdNext(const QString& operation) { ++holds[operation]; }
    void releaseHeld() { http.releaseHeld(); }
    int heldCount() const { return http.heldCount(); }
    // Forgets the queued faults that no request has met.
    void clearFaults() { faults.clear(); }
    // Adds an item to a copy as another device would, taking the next number.
    void storeItem(Copy& copy, Item item);

    QMap<QString, Copy> copies;
    int pageSize = 100;
    // Asked for every request when no queued fault hits it: a fault for this request, or nothing.
    std::function<std::optional<Fault>(const QString& operation)> faultRule;
    // True refuses the pushed item; `stored` is the copy's current item of the same tag, if any.
    std::function<bool(const Json& pushed, const Item* stored)> refuse;
    // Runs before each request is handled, with the operation and the request object.
    std::function<void(const QString& operation, const Json& request)> beforeHandling;

    // Every request that reached the handler: its operation and its request object, in order.
    QStringList operations;
    std::vector<Json> requests;
    // The raw bodies and content types, to check the wire form.
    std::vector<QByteArray> rawBodies;
    QList<QByteArray> contentTypes;

    // The operations of the requests made since the last call.
    QStringList takeOperations();

private:
    LoopbackHttpServer::Response handle(const LoopbackHttpServer::Request& request);
    Json process(const QString& operation, const Json& request, int& status);

    LoopbackHttpServer http;
    std::optional<Fault> faultFor(const QString& operation);

    QMap<QString, std::deque<Fault>> faults;
    QMap<QString, int> holds;
    // The fault chosen for the request whose headers came in last; requests of one engine never overlap.
    std::optional<Fault> current;
    qsizetype operationsTaken = 0;
};

} // namespace morvane::testing
