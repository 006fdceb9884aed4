/*
 * Answers sync requests from memory, so that tests can run a sync client against real HTTP on the
 * loopback address. For each request the server first calls `dropOnHeaders`, which picks the fault
 * and leaves it in `current`, and then `handler`, which takes it out again, logs the request and
 * either plays the fault or passes the request to `process`. The copies change in `process`,
 * through "init" and "push", and tests may also change them directly.
 */
#include "support/fake_sync_service.h"

#include <algorithm>
#include <utility>

namespace morvane::testing {

namespace {

const QString apiPrefix = QStringLiteral("/api/sync/");

// A path outside the prefix gives an empty operation; "/api/sync/pull" gives "pull".
QString operationOf(const QString& path) { return path.startsWith(apiPrefix) ? path.mid(apiPrefix.size()) : QString(); }

// A missing member and one that is not a string both read as an empty string, so callers cannot
// tell the two apart.
QString text(const Json& object, const char* member) {
    const auto it = object.find(member);
    return it != object.end() && it->is_string() ? fromUtf8(it->get<std::string>()) : QString();
}

Json errorObject(const char* message) { return Json{{"error", message}}; }

} // namespace

// The pointer goes into the `items` vector and holds only until the next `storeItem` or "init"
// changes it.
const FakeSyncService::Item* FakeSyncService::Copy::find(const QString& tag) const {
    for (const Item& item : items)
        if (item.tag == tag) return &item;
    return nullptr;
}

FakeSyncService::FakeSyncService() {
    http.dropOnHeaders = [this](const LoopbackHttpServer::Request& request) {
        // The fault has to be chosen at the headers, because a drop must happen before the body is
        // read. A dropped request never reaches `handle`, so it is missing from `operations`; its
        // fault stays in `current` until the next request's headers overwrite it.
        current = faultFor(operationOf(request.path));
        return current && current->kind == FaultKind::drop;
    };
    http.handler = [this](const LoopbackHttpServer::Request& request) { return handle(request); };
}

std::optional<FakeSyncService::Fault> FakeSyncService::faultFor(const QString& operation) {
    // Queued faults go first, one per request; `faultRule` is asked only once the queue of this
    // operation is empty.
    if (auto& queue = faults[operation]; !queue.empty()) {
        Fault fault = queue.front();
        queue.pop_front();
        return fault;
    }
    if (faultRule) return faultRule(operation);
    return std::nullopt;
}

void FakeSyncService::failNext(const QString& operation, Fault fault) {
    // The count is spent here: a fault with count 3 becomes three queue entries, and a count of 0
    // queues nothing.
    for (int i = 0; i < fault.count; ++i)
        faults[operation].push_back(fault);
}

void FakeSyncService::storeItem(Copy& copy, Item item) {
    // Erasing first and appending with the highest number keeps one item per tag and the vector
    // sorted by `seq`, which the paging in "pull" relies on. With A=1 and B=2, storing A again
    // leaves B=2, A=3.
    copy.items.erase(std::remove_if(copy.items.begin(), copy.items.end(),
                                    [&](const Item& stored) { return stored.tag == item.tag; }),
                     copy.items.end());
    item.seq = ++copy.seq;
    copy.items.push_back(std::move(item));
}

QStringList FakeSyncService::takeOperations() {
    const QStringList recent = operations.mid(operationsTaken);
    operationsTaken = operations.size();
    return recent;
}

LoopbackHttpServer::Response FakeSyncService::handle(const LoopbackHttpServer::Request& request) {
    const QString operation = operationOf(request.path);
    // With exceptions off, an unreadable body becomes a discarded value, which is no object and so
    // gets status 400 from `process`. Logging comes before the faults, so requests answered with a
    // fault are logged too.
    const Json object = Json::parse(request.body.toStdString(), nullptr, false);
    operations.push_back(operation);
    requests.push_back(object);
    rawBodies.push_back(request.body);
    contentTypes.push_back(request.contentType);

    // Emptying `current` makes the fault hit this request alone.
    const std::optional<Fault> fault = std::exchange(current, std::nullopt);
    LoopbackHttpServer::Response response;
    // Returning here skips `beforeHandling` and `process`: the copies stay as they were, and a
    // pending hold waits for a later request.
    if (fault && fault->kind == FaultKind::status) {
        response.status = fault->status;
        response.body = fault->body;
        return response;
    }
    if (fault && fault->kind == FaultKind::stall) {
        response.stall = true;
        response.body = "{";
        return response;
    }
    if (beforeHandling) beforeHandling(operation, object);
    int status = 200;
    const Json answer = process(operation, object, status);
    response.status = status;
    response.body = QByteArray::fromStdString(answer.dump());
    // The copies have already changed by now, although the client sees no complete answer.
    if (fault && fault->kind == FaultKind::dropAfterProcessing) response.drop = true;
    if (fault && fault->kind == FaultKind::stallAfterProcessing) response.stall = true;
    if (holds.value(operation) > 0) {
        --holds[operation];
        response.hold = true;
    }
    return response;
}

Json FakeSyncService::process(const QString& operation, const Json& request, int& status) {
    if (!request.is_object() || !request.contains("device_id") || !request.contains("app")) {
        status = 400;
        return errorObject("Bad request.");
    }
    const QString app = text(request, "app");
    const bool ready = copies.contains(app);

    if (operation == QLatin1String("state")) {
        // An unknown app is a normal answer here, not the 404 that "pull" and "push" give.
        if (!ready) return Json{{"ready", false}};
        const Copy& copy = copies[app];
        return Json{{"ready", true}, {"salt", toUtf8(copy.salt)}, {"verifier", toUtf8(copy.verifier)}};
    }
    if (operation == QLatin1String("init")) {
        const bool reset = request.value("reset", false);
        if (ready && !reset) {
            status = 409;
            return errorObject("This business already has a shared copy.");
        }
        Copy& copy = copies[app];
        copy.salt = text(request, "salt");
        copy.verifier = text(request, "verifier");
        copy.items.clear(); // the numbering goes on, so no device's cursor points into the new copy
        return Json::object();
    }
    if (!ready) {
        status = 404;
        return errorObject("No shared copy for this business.");
    }
    Copy& copy = copies[app];
    if (operation == QLatin1String("pull")) {
        const std::int64_t since = request.value("since", std::int64_t(0));
        Json items = Json::array();
        std::int64_t last = copy.seq;
        bool more = false;
        // With a page size of 2 and items numbered 3, 5 and 6, a pull since 0 returns 3 and 5 with
        // `seq` 5 and `more` true; the next pull, since 5, returns 6.
        for (const Item& item : copy.items) {
            if (item.seq <= since) continue;
            if (int(items.size()) == pageSize) {
                more = true;
                break;
            }
            items.push_back(Json{{"k", toUtf8(item.tag)}, {"blob", item.blob}, {"del", item.del}});
            last = item.seq;
        }
        // On the last page the cursor moves to the end of the numbering, even past numbers whose
        // items were replaced, and never below what the client sent.
        if (!more) last = std::max(copy.seq, since);
        return Json{{"verifier", toUtf8(copy.verifier)}, {"items", items}, {"seq", last}, {"more", more}};
    }
    if (operation == QLatin1String("push")) {
        Json accepted = Json::array();
        for (const Json& pushed : request.value("items", Json::array())) {
            const QString tag = text(pushed, "k");
            // A refused item is left out of `accepted` while the status stays 200, so the client
            // learns of it only by its absence.
            if (refuse && refuse(pushed, copy.find(tag))) continue;
            storeItem(copy, Item{tag, 0, pushed.value("rev", std::int64_t(0)), pushed.value("del", false),
                                 pushed.value("blob", Json())});
            accepted.push_back(toUtf8(tag));
        }
        return Json{{"accepted", accepted}, {"seq", copy.seq}};
    }
    status = 404;
    return errorObject("Unknown request.");
}

} // namespace morvane::testing
