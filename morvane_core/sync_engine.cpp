#include "morvane_core/sync_engine.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <chrono>
#include <mutex>

#include "morvane_core/document_reader.h"
#include "morvane_core/logging.h"
#include "morvane_core/record_database.h"
#include "morvane_core/sync_crypto.h"
#include "morvane_core/worker_thread.h"

namespace morvane {

namespace {

constexpr int keyDerivationIterations = 60000;
constexpr int derivedKeyBytes = 64;
constexpr int syncKeyBytes = 32;
constexpr std::size_t pushSliceSize = 150;

// A member taken in its text form: a JSON string as it stands, any other value as its compact JSON text.
QString textForm(const Json& value) {
    if (value.is_string()) return fromUtf8(value.get_ref<const std::string&>());
    return fromUtf8(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString compactText(const Json& value) { return fromUtf8(value.dump(-1, ' ', false, Json::error_handler_t::replace)); }

std::optional<std::int64_t> wholeNumber(const Json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

bool isTrue(const Json& object, const char* member) {
    const auto it = object.find(member);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

const Json* memberOf(const Json& object, const char* member) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(member);
    return it == object.end() ? nullptr : &*it;
}

// A base64 key text of the secure store or an old state document; nothing unless it holds exactly one key.
std::optional<QByteArray> keyFromText(const QString& text) {
    try {
        QByteArray key = base64Bytes(text);
        if (key.size() == syncKeyBytes) return key;
    } catch (const Base64Error&) {
    }
    return std::nullopt;
}

std::optional<QString> strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// Thrown inside a pass whose state was replaced while it waited (see SyncEngine::generation); never leaves runSync.
struct PassEnded {};

// Sync keys in the order first added; removing and adding again puts a key at the end.
class OrderedKeys {
public:
    bool contains(const QString& key) const { return position.contains(key); }
    void add(const QString& key) {
        if (position.contains(key)) return;
        position.insert(key, order.size());
        order.push_back(key);
    }
    void remove(const QString& key) {
        const auto it = position.find(key);
        if (it == position.end()) return;
        order[*it].reset();
        position.erase(it);
    }
    QStringList list() const {
        QStringList keys;
        keys.reserve(position.size());
        for (const auto& key : order)
            if (key) keys.push_back(*key);
        return keys;
    }

private:
    std::vector<std::optional<QString>> order;
    QHash<QString, std::size_t> position;
};

} // namespace

ShadowMap::ShadowMap(const Json& object) {
    if (!object.is_object()) return;
    for (const auto& [key, value] : object.items())
        set(fromUtf8(key), value);
}

ShadowMap::Members& ShadowMap::own() {
    // Another copy (maybe a state being written on another thread) keeps the members it shares.
    if (!members || members.use_count() > 1)
        members = members ? std::make_shared<Members>(*members) : std::make_shared<Members>();
    return *members;
}

const Json* ShadowMap::find(const QString& key) const {
    if (!members) return nullptr;
    const auto it = members->index.constFind(key);
    return it == members->index.constEnd() ? nullptr : &members->cells[*it]->second;
}

bool ShadowMap::matches(const Json* known, const QString& digest) {
    return known && known->is_string() && known->get_ref<const std::string&>() == toUtf8(digest);
}

bool ShadowMap::matches(const QString& key, const QString& digest) const { return matches(find(key), digest); }

void ShadowMap::set(const QString& key, Json value) {
    Members& owned = own();
    if (const auto it = owned.index.constFind(key); it != owned.index.constEnd()) {
        owned.cells[*it]->second = std::move(value);
        return;
    }
    owned.index.insert(key, owned.cells.size());
    owned.cells.emplace_back(std::pair{key, std::move(value)});
}

void ShadowMap::erase(const QString& key) {
    if (!members || !members->index.contains(key)) return;
    Members& owned = own();
    const auto it = owned.index.find(key);
    owned.cells[*it].reset();
    owned.index.erase(it);
}

Json ShadowMap::toJson() const {
    // The keys are distinct already; appending them directly keeps this linear (a member set by name is found
    // by scanning the object first).
    Json object = Json::object();
    if (!members) return object;
    auto& list = object.get_ref<Json::object_t&>();
    list.reserve(std::size_t(members->index.size()));
    for (const auto& slot : members->cells)
        if (slot) list.emplace_back(toUtf8(slot->first), slot->second);
    return object;
}

QStringList changedSyncKeys(const SyncEntries& entries, const ShadowMap& shadow) {
    QStringList changed;
    for (const auto& [key, text] : entries.items())
        if (!shadow.matches(key, SyncEngine::contentDigest(text))) changed.push_back(key);
    shadow.forEachKey([&](const QString& key) {
        if (!entries.find(key)) changed.push_back(key);
    });
    return changed;
}

void SyncEntries::add(const QString& key, QString jsonText) {
    if (const auto it = indexByKey.find(key); it != indexByKey.end()) {
        list[*it].second = std::move(jsonText);
        return;
    }
    indexByKey.insert(key, list.size());
    list.emplace_back(key, std::move(jsonText));
}

const QString* SyncEntries::find(const QString& key) const {
    const auto it = indexByKey.find(key);
    return it == indexByKey.end() ? nullptr : &list[*it].second;
}

QString sealRecordBlob(const QByteArray& key, const QString& text) {
    const QByteArray nonce = secureRandomBytes(gcmNonceBytes);
    return base64Text(nonce + aesGcmSeal(key, nonce, text.toUtf8()));
}

std::optional<QString> openRecordBlob(const QByteArray& key, const QString& blob) {
    try {
        QByteArray bytes;
        try {
            bytes = base64Bytes(blob);
        } catch (const Base64Error&) {
            return std::nullopt;
        }
        if (bytes.size() < gcmNonceBytes + gcmTagBytes) return std::nullopt;
        const auto plain = aesGcmOpen(key, bytes.left(gcmNonceBytes), bytes.mid(gcmNonceBytes));
        if (!plain) return std::nullopt;
        return strictUtf8(*plain);
    } catch (...) {
        return std::nullopt;
    }
}

SyncState SyncState::fromJson(const Json& document) {
    SyncState state;
    if (!document.is_object()) return state;
    for (const auto& [name, value] : document.items()) {
        if (name == "on") {
            if (value.is_boolean()) state.on = value.get<bool>();
        } else if (name == "v") {
            state.verifier = value;
        } else if (name == "cursor") {
            state.cursor = wholeNumber(value).value_or(0);
        } else if (name == "shadow") {
            state.shadow = ShadowMap(value);
        } else if (name == "adopt") {
            QStringList keys;
            if (value.is_array())
                for (const Json& key : value)
                    keys.push_back(textForm(key));
            state.adopt = keys;
        } else if (name == "joined") {
            if (value.is_boolean()) state.joined = value.get<bool>();
        } else if (name == "last") {
            state.last = wholeNumber(value);
        } else if (name == "rev") {
            state.rev = wholeNumber(value);
        } else if (name == "foreign") {
            ShadowMap kept;
            if (value.is_object())
                for (const auto& [key, text] : value.items())
                    if (text.is_string()) kept.set(fromUtf8(key), text);
            state.foreign = std::move(kept);
        } else if (name == "error") {
            state.error = textForm(value);
        } else if (name != "k" && name != "m") {
            // The keys of older versions are never kept in the document: they move to the secure store.
            state.otherMembers[name] = value;
        }
    }
    return state;
}

Json SyncState::toJson() const {
    Json document = Json::object();
    if (on) document["on"] = *on;
    if (verifier) document["v"] = *verifier;
    if (cursor) document["cursor"] = *cursor;
    if (shadow) document["shadow"] = shadow->toJson();
    if (adopt) {
        Json keys = Json::array();
        for (const QString& key : *adopt)
            keys.push_back(toUtf8(key));
        document["adopt"] = std::move(keys);
    }
    if (joined) document["joined"] = *joined;
    if (last) document["last"] = *last;
    if (rev) document["rev"] = *rev;
    if (foreign) document["foreign"] = foreign->toJson();
    if (error) document["error"] = toUtf8(*error);
    for (const auto& [name, value] : otherMembers.items())
        document[name] = value;
    return document;
}

struct SyncEngine::Pass {
    std::uint64_t generation = 0;
    Json base;
    ShadowMap shadow;
    ShadowMap foreign;
    OrderedKeys changedKeys;
    OrderedKeys adoptKeys;
    bool firstJoin = true;
    // The state was cleared by the pass (another password): nothing of the pass goes back into it.
    bool stateCleared = false;
};

SyncEngine::SyncEngine(DocumentStore& documents, QString appSlug, std::shared_ptr<SecureStore> secrets)
    : store(documents), slug(std::move(appSlug)), secureStore(std::move(secrets)) {}

std::int64_t SyncEngine::epochMillis() {
    const std::int64_t micros = platform().clock ? platform().clock() : systemClockMicros();
    return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
}

QCoro::Task<std::optional<QString>> SyncEngine::readSecret(QString key) {
    const auto keeper = secureStore;
    if (!keeper) co_return std::nullopt;
    try {
        co_return co_await keeper->read(key);
    } catch (const std::exception& error) {
        qCWarning(lcSync) << "secure store read of" << key << "failed:" << error.what();
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> SyncEngine::readSecretOrFail(QString key) {
    const auto keeper = secureStore;
    if (!keeper) throw SyncError(keysNotKeptMessage);
    std::optional<QString> value;
    bool failed = false;
    try {
        value = co_await keeper->read(key);
    } catch (const std::exception& error) {
        qCWarning(lcSync) << "secure store read of" << key << "failed:" << error.what();
        failed = true;
    }
    if (failed) throw SyncError(keysNotKeptMessage);
    co_return value;
}

QCoro::Task<void> SyncEngine::writeSecret(QString key, QString value) {
    const auto keeper = secureStore;
    if (!keeper) throw SyncError(keysNotKeptMessage);
    bool failed = false;
    try {
        co_await keeper->write(key, value);
    } catch (const std::exception& error) {
        qCWarning(lcSync) << "secure store write of" << key << "failed:" << error.what();
        failed = true;
    }
    if (failed) throw SyncError(keysNotKeptMessage);
}

QCoro::Task<void> SyncEngine::removeSecret(QString key) {
    const auto keeper = secureStore;
    if (!keeper) co_return;
    try {
        co_await keeper->remove(key);
    } catch (...) {
        // A key that cannot be removed is no longer loaded; sync stays off on this device.
    }
}

QCoro::Task<void> SyncEngine::loadSyncState() {
    if (stateLoaded) {
        // A second caller during the load waits for it, so that nothing it does is overwritten by the load.
        if (stateLoad) {
            const QFuture<void> loading = *stateLoad;
            co_await loading;
        }
        co_return;
    }
    stateLoaded = true; // before the first wait, so the document is never read twice
    const auto loadEnded = std::make_shared<QPromise<void>>();
    loadEnded->start();
    stateLoad = loadEnded->future();
    struct EndLoad {
        std::shared_ptr<QPromise<void>> promise;
        ~EndLoad() { promise->finish(); }
    } const endLoad{loadEnded};

    // The shadow holds a member per record: the document is read and taken apart on a worker, and the fast
    // reader keeps that linear in the number of records.
    struct Loaded {
        SyncState state;
        Json keys = Json::object(); // "k" and "m" of an older document
    };
    Loaded loaded;
    try {
        const QString path = store.documentPath(syncStateDocument);
        auto read = [path] {
            Loaded found;
            DocumentRead document = DocumentStore::readFileChecked(path);
            if (document.status != DocumentRead::Status::read) return found;
            const std::string bytes = toUtf8(document.text);
            document.text.clear();
            std::optional<Json> value = parseDocumentText(bytes);
            if (!value || !value->is_object()) return found;
            for (const char* member : {"k", "m"})
                if (const auto it = value->find(member); it != value->end()) found.keys[member] = *it;
            found.state = SyncState::fromJson(*value);
            return found;
        };
        loaded = co_await onWorkerThread(std::move(read));
    } catch (const std::exception& error) {
        qCWarning(lcSync) << "sync state not read:" << error.what();
        loaded = Loaded();
    }
    state = std::move(loaded.state);
    changeCache.clear();
    // Revisions go on from the highest one handed out before, also when it lies ahead of the clock.
    lastRev = std::max(lastRev, state.rev.value_or(0));

    const auto storedEncryption = co_await readSecret(encryptionKeySecureKey);
    const auto storedMac = co_await readSecret(macKeySecureKey);
    if (storedEncryption && storedMac) {
        const auto encryption = keyFromText(*storedEncryption);
        const auto mac = keyFromText(*storedMac);
        if (encryption && mac) {
            encryptionKey = encryption;
            macKey = mac;
        }
    } else {
        const Json* k = memberOf(loaded.keys, "k");
        const Json* m = memberOf(loaded.keys, "m");
        if (k && m && k->is_string() && m->is_string()) {
            const QString encryptionText = fromUtf8(k->get<std::string>());
            const QString macText = fromUtf8(m->get<std::string>());
            const auto encryption = keyFromText(encryptionText);
            const auto mac = keyFromText(macText);
            if (encryption && mac) {
                encryptionKey = encryption;
                macKey = mac;
                try {
                    co_await writeSecret(encryptionKeySecureKey, encryptionText);
                    co_await writeSecret(macKeySecureKey, macText);
                } catch (const std::exception& error) {
                    // The keys stay loaded for this process; without the secure store they cannot outlive it.
                    qCWarning(lcSync) << "sync keys not moved to the secure store:" << error.what();
                }
            }
        }
    }
    // Keys never stay in the document (fromJson left them out): it loses them at its next save.
}

QCoro::Task<void> SyncEngine::saveSyncState() {
    // The checks of a write here; the text, with a digest per record, is made and written on a worker from a copy
    // of the state (its shadow shared, not copied).
    const QString path = store.pathForWriting(syncStateDocument);
    const std::shared_ptr<StateWrites> writes = stateWrites;
    const std::uint64_t ticket = ++writes->asked;
    auto write = [snapshot = state, path, writes, ticket]() mutable {
        // Let go of the shared shadow before the caller resumes, so that its next change copies nothing.
        const SyncState kept = std::move(snapshot);
        const std::string text = kept.toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
        if (qint64(text.size()) > DocumentStore::maxDocumentBytes) throw StateError(documentTooLargeMessage);
        const std::lock_guard lock(writes->mutex);
        // A state asked for later is on disk already, and stays.
        if (writes->written > ticket) return;
        DocumentStore::writeFile(path, QByteArray::fromStdString(text));
        writes->written = ticket;
    };
    co_await onWorkerThread(std::move(write));
}

QCoro::Task<void> SyncEngine::clearSyncState() {
    co_await loadSyncState();
    state = SyncState{};
    ++generation;
    api.cancelRequests(); // a pass waiting on the service stops now rather than when its answer comes
    changeCache.clear();
    encryptionKey.reset();
    macKey.reset();
    co_await removeSecret(encryptionKeySecureKey);
    co_await removeSecret(macKeySecureKey);
    co_await saveSyncState();
}

bool SyncEngine::isSyncOn() const { return encryptionKey.has_value() && state.on.value_or(false); }

std::optional<QString> SyncEngine::lastSyncError() const { return state.error; }

std::optional<QDateTime> SyncEngine::lastSyncTime() const {
    if (!state.last) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*state.last).toLocalTime();
}

QCoro::Task<QString> SyncEngine::deviceId() {
    // Anchored as a whole: a "$" alone would also let a trailing line break through.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{22,64}")));
    if (const auto stored = co_await readSecretOrFail(deviceIdSecureKey); stored && pattern.match(*stored).hasMatch())
        co_return *stored;
    const QString id = base64UrlText(secureRandomBytes(24)).remove(u'=');
    co_await writeSecret(deviceIdSecureKey, id);
    co_return id;
}

QCoro::Task<QByteArray> SyncEngine::deriveSyncKeys(QString password, QByteArray salt) {
    co_return co_await pbkdf2HmacSha256(password.toUtf8(), salt, keyDerivationIterations, derivedKeyBytes);
}

QString SyncEngine::encryptBlob(const QString& text) const {
    if (!encryptionKey) throw std::logic_error("encryptBlob without an encryption key");
    return sealRecordBlob(*encryptionKey, text);
}

std::optional<QString> SyncEngine::decryptBlob(const QString& blob) const {
    if (!encryptionKey) return std::nullopt;
    return openRecordBlob(*encryptionKey, blob);
}

QString SyncEngine::itemTag(const QString& syncKey) const {
    if (!macKey) throw std::logic_error("itemTag without a MAC key");
    return lowerHex(hmacSha256(*macKey, syncKey.toUtf8()));
}

QString SyncEngine::contentDigest(const QString& jsonText) { return lowerHex(sha1Digest(jsonText.toUtf8())); }

QCoro::Task<Json> SyncEngine::bodyBase() {
    const QString id = co_await deviceId();
    Json base = Json::object();
    base["device_id"] = toUtf8(id);
    base["app"] = toUtf8(slug);
    co_return base;
}

QCoro::Task<void> SyncEngine::setUpSync(QString password, bool reset) {
    co_await loadSyncState();
    if (password.size() < 8) throw SyncError(passwordTooShortMessage);
    // A pass under way would go on with a state this set-up replaces, and might take the verifier of the new
    // copy for another device's password; none starts until the set-up ends.
    ++generation;
    api.cancelRequests();
    ++setUpsRunning;
    struct EndSetUp {
        int& running;
        ~EndSetUp() { --running; }
    } const endSetUp{setUpsRunning};
    // Asked before anything is sent, so that an earlier set-up stays as it was.
    const bool keeps = co_await secureStoreKeeps();
    if (!keeps) throw SyncError(keysNotKeptMessage);

    const Json base = co_await bodyBase();
    Json response = co_await api.postSyncRequest(QStringLiteral("state"), base);

    QByteArray keys;
    if (!isTrue(response, "ready") || reset) {
        const QByteArray salt = secureRandomBytes(16);
        keys = co_await deriveSyncKeys(password, salt);
        // The verifier is sealed under the new key without touching the engine's own keys yet.
        const QString verifier = sealRecordBlob(keys.left(syncKeyBytes), QString::fromLatin1(syncCheckText));
        Json init = base;
        init["salt"] = toUtf8(base64Text(salt));
        init["verifier"] = toUtf8(verifier);
        init["reset"] = reset;
        co_await api.postSyncRequest(QStringLiteral("init"), init);
        response = co_await api.postSyncRequest(QStringLiteral("state"), base);
    } else {
        const Json* saltMember = memberOf(response, "salt");
        const QByteArray salt = base64Bytes(saltMember ? textForm(*saltMember) : QString());
        keys = co_await deriveSyncKeys(password, salt);
        const Json* verifier = memberOf(response, "verifier");
        const auto opened = openRecordBlob(keys.left(syncKeyBytes), verifier ? textForm(*verifier) : QString());
        if (opened != QString::fromLatin1(syncCheckText)) throw SyncError(wrongPasswordMessage);
    }

    const QByteArray newEncryptionKey = keys.left(syncKeyBytes);
    const QByteArray newMacKey = keys.mid(syncKeyBytes, syncKeyBytes);
    // Stored first: a secure store that refuses them fails the set-up and leaves keys and state as they were.
    co_await storeKeys(newEncryptionKey, newMacKey);
    encryptionKey = newEncryptionKey;
    macKey = newMacKey;

    SyncState fresh;
    fresh.on = true;
    // Without a verifier in the answer there is nothing to compare pulls with; a null would read as a change.
    if (const Json* verifier = memberOf(response, "verifier")) fresh.verifier = *verifier;
    fresh.cursor = 0;
    fresh.shadow = ShadowMap();
    if (lastRev > 0) fresh.rev = lastRev;
    state = std::move(fresh);
    ++generation;
    changeCache.clear();
    co_await saveSyncState();
}

QCoro::Task<bool> SyncEngine::secureStoreKeeps() {
    // A store without a keyring, or with a locked one, may fail or may take what it is given and keep nothing;
    // either way the keys of a set-up would be gone at the next start, after a new password had replaced the
    // shared copy. The device id tells: a store that keeps nothing gives a new one at every ask.
    try {
        const QString first = co_await deviceId();
        const QString second = co_await deviceId();
        co_return first == second;
    } catch (const SyncError& error) {
        qCWarning(lcSync) << "the secure store cannot keep the device id:" << error.message;
    }
    co_return false;
}

QCoro::Task<void> SyncEngine::storeKeys(QByteArray newEncryptionKey, QByteArray newMacKey) {
    bool stored = false;
    try {
        co_await writeSecret(encryptionKeySecureKey, base64Text(newEncryptionKey));
        co_await writeSecret(macKeySecureKey, base64Text(newMacKey));
        stored = true;
    } catch (const SyncError&) {
    }
    if (stored) co_return;
    // Half a pair would pair the new encryption key with the old MAC key at the next start: the old pair goes
    // back, or none.
    if (encryptionKey && macKey) {
        try {
            co_await writeSecret(encryptionKeySecureKey, base64Text(*encryptionKey));
            co_await writeSecret(macKeySecureKey, base64Text(*macKey));
        } catch (const SyncError&) {
        }
    } else {
        co_await removeSecret(encryptionKeySecureKey);
        co_await removeSecret(macKeySecureKey);
    }
    throw SyncError(keysNotKeptMessage);
}

QCoro::Task<int> SyncEngine::runSync(SyncDataSource& source) {
    co_await loadSyncState();
    if (!isSyncOn() || setUpsRunning > 0) co_return 0;

    Pass pass;
    pass.generation = generation;
    const int appliedBefore = source.appliedEntries;
    bool ended = false;
    try {
        co_await runPass(pass, source);
    } catch (const PassEnded&) {
        ended = true;
    }
    // The records it applied are this device's now, whatever became of the state that counted them.
    if (ended) co_await persistApplied(source);
    co_return source.appliedEntries - appliedBefore;
}

void SyncEngine::stayCurrent(const Pass& pass) const {
    if (generation != pass.generation) throw PassEnded{};
}

void SyncEngine::keepProgress(const Pass& pass) {
    state.shadow = pass.shadow;
    if (pass.foreign.size() > 0)
        state.foreign = pass.foreign;
    else
        state.foreign.reset();
}

QCoro::Task<void> SyncEngine::runPass(Pass& pass, SyncDataSource& source) {
    if (state.shadow) pass.shadow = *state.shadow;
    if (state.foreign) pass.foreign = *state.foreign;
    // The cursor moves while the pass pulls; it goes back here when what was pulled cannot be saved.
    const std::optional<std::int64_t> cursorBefore = state.cursor;

    std::optional<SyncError> failure;
    try {
        pass.base = co_await bodyBase();
        stayCurrent(pass);
        const SyncChanges changes = co_await source.changedEntriesInTurns(pass.shadow, changeCache);
        stayCurrent(pass);
        bool forgotten = false;
        for (const QString& key : changes.keys) {
            // Missing from the entries because this version has no place for it, not because it was deleted
            // here (an older state may still name it in its shadow).
            if (!changes.texts.find(key) && !source.canHold(key)) {
                pass.shadow.erase(key);
                forgotten = true;
                continue;
            }
            pass.changedKeys.add(key);
        }
        if (forgotten) changeCache.clear();

        if (state.adopt)
            for (const QString& key : *state.adopt)
                pass.adoptKeys.add(key);
        pass.firstJoin = !state.joined.value_or(false);

        co_await pullChanges(pass, source);
        const bool saved = co_await persistApplied(source);
        stayCurrent(pass);
        if (!saved) throw SyncError(notSavedMessage);
        co_await pushChanges(pass, changes.texts);

        keepProgress(pass);
        state.adopt = pass.adoptKeys.list();
        state.joined = true;
        state.last = epochMillis();
        if (lastRev > 0) state.rev = std::max(state.rev.value_or(0), lastRev);
        state.error.reset();
        co_await saveSyncState();
    } catch (const SyncError& error) {
        failure = error;
    }
    if (failure) {
        // What the pull applied before the error is saved before the progress that counts it is.
        const bool saved = co_await persistApplied(source);
        stayCurrent(pass);
        if (pass.stateCleared) {
            // Another password: nothing of the pass goes back into the state.
        } else if (saved) {
            // The progress made so far (cursor, shadow values) is kept with the error; adopt keys of this pass
            // are not.
            keepProgress(pass);
        } else {
            state.cursor = cursorBefore;
            failure = SyncError(notSavedMessage);
        }
        if (lastRev > 0) state.rev = std::max(state.rev.value_or(0), lastRev);
        state.error = failure->message;
        co_await saveSyncState();
        throw *failure;
    }
}

QCoro::Task<bool> SyncEngine::persistApplied(SyncDataSource& source) {
    try {
        co_await source.persist();
        co_return true;
    } catch (const std::exception& error) {
        qCWarning(lcSync) << "the entries of the pass are not saved:" << error.what();
    }
    co_return false;
}

QCoro::Task<void> SyncEngine::retakeEntries(QStringList changedNames) {
    co_await loadSyncState();
    if (!isSyncOn()) co_return;
    ShadowMap shadow = state.shadow ? *state.shadow : ShadowMap();
    OrderedKeys adopt;
    for (const QString& key : state.adopt.value_or(QStringList()))
        adopt.add(key);
    QStringList forgotten;
    for (const QString& name : changedNames) {
        if (name == settingsDocumentName) {
            adopt.add(settingsSyncKey);
        } else if (name == countersDocumentName) {
            adopt.add(countersSyncKey);
        } else {
            const QString prefix = name + u'/';
            shadow.forEachKey([&](const QString& key) {
                if (key.startsWith(prefix)) forgotten.append(key);
            });
        }
    }
    for (const QString& key : forgotten)
        shadow.erase(key);
    state.shadow = std::move(shadow);
    changeCache.clear();
    state.adopt = adopt.list();
    state.cursor = 0;
    co_await saveSyncState();
}

QCoro::Task<void> SyncEngine::keepFailure(QString message) {
    state.error = message;
    co_await saveSyncState();
}

QCoro::Task<void> SyncEngine::pullChanges(Pass& pass, SyncDataSource& source) {
    bool more = true;
    while (more) {
        Json request = pass.base;
        request["since"] = state.cursor.value_or(0);
        const Json response = co_await api.postSyncRequest(QStringLiteral("pull"), request);
        stayCurrent(pass);

        const Json* verifier = memberOf(response, "verifier");
        if (verifier && state.verifier && textForm(*verifier) != textForm(*state.verifier)) {
            pass.stateCleared = true;
            const std::uint64_t cleared = generation + 1;
            co_await clearSyncState();
            // The pass's own clearing goes on to keep its error; anything else since then ends it.
            pass.generation = cleared;
            stayCurrent(pass);
            throw SyncError(passwordChangedMessage);
        }

        if (const Json* items = memberOf(response, "items"); items && items->is_array()) {
            for (const Json& item : *items) {
                const Json* blob = memberOf(item, "blob");
                if (!blob) continue;
                const auto plaintext = decryptBlob(textForm(*blob));
                if (!plaintext) continue;
                const Json opened = parseJsonOrDiscarded(toUtf8(*plaintext));
                const Json* keyMember = memberOf(opened, "key");
                if (!keyMember) continue;
                const QString key = textForm(*keyMember);
                // Only what the blob says counts, since only a device with the password can write it: an item
                // under another key's tag (when the service names the tag) is not that key's, and "del" beside
                // the blob deletes nothing.
                const Json* tag = memberOf(item, "k");
                if (tag && textForm(*tag) != itemTag(key)) continue;
                const Json* json = memberOf(opened, "json");
                if (!json || !(json->is_null() || json->is_string())) continue;
                std::optional<QString> jsonText;
                if (json->is_string()) jsonText = fromUtf8(json->get<std::string>());
                if (!isWellFormedEntry(key, jsonText)) continue;

                // After the join, a change of this device not yet pushed wins over the service's entry.
                if (pass.changedKeys.contains(key) && !pass.adoptKeys.contains(key) && !pass.firstJoin) continue;
                pass.changedKeys.remove(key);
                pass.adoptKeys.remove(key);
                if (source.canHold(key)) {
                    source.applyEntry(key, jsonText);
                    if (jsonText)
                        pass.shadow.set(key, toUtf8(contentDigest(*jsonText)));
                    else
                        pass.shadow.erase(key);
                } else {
                    // Kept for a version that has a place for it, and out of the shadow: its absence from the
                    // entries would otherwise be pushed as a deletion and take it from every device.
                    pass.shadow.erase(key);
                    if (jsonText)
                        pass.foreign.set(key, toUtf8(*jsonText));
                    else
                        pass.foreign.erase(key);
                }
                ++source.appliedEntries;
            }
        }
        if (const Json* seq = memberOf(response, "seq")) state.cursor = wholeNumber(*seq).value_or(0);
        more = isTrue(response, "more");
    }
}

QCoro::Task<void> SyncEngine::pushChanges(Pass& pass, const SyncEntries& texts) {
    const QStringList keys = pass.changedKeys.list();
    if (keys.isEmpty()) co_return;
    // The revisions this push may hand out run ahead of the clock by up to one per item; the highest of them is
    // kept before any is sent, so that a restart never hands out a lower one for the same key.
    state.rev = std::max(epochMillis(), lastRev + 1) + std::int64_t(keys.size()) - 1;
    keepProgress(pass);
    co_await saveSyncState();
    stayCurrent(pass);
    for (qsizetype start = 0; start < keys.size(); start += qsizetype(pushSliceSize)) {
        const QStringList slice = keys.mid(start, qsizetype(pushSliceSize));
        Json items = Json::array();
        QStringList tags;
        for (const QString& key : slice) {
            const QString* text = texts.find(key);
            const std::int64_t rev = std::max(epochMillis(), lastRev + 1);
            lastRev = rev;
            Json plaintext = Json::object();
            plaintext["key"] = toUtf8(key);
            plaintext["json"] = text ? Json(toUtf8(*text)) : Json();
            Json item = Json::object();
            tags.push_back(itemTag(key));
            item["k"] = toUtf8(tags.back());
            item["rev"] = rev;
            item["del"] = text == nullptr;
            item["blob"] = toUtf8(encryptBlob(compactText(plaintext)));
            items.push_back(std::move(item));
        }
        Json request = pass.base;
        request["items"] = std::move(items);
        const Json response = co_await api.postSyncRequest(QStringLiteral("push"), request);
        stayCurrent(pass);

        QSet<QString> accepted;
        if (const Json* list = memberOf(response, "accepted"); list && list->is_array())
            for (const Json& tag : *list)
                accepted.insert(textForm(tag));
        for (qsizetype i = 0; i < slice.size(); ++i) {
            const QString& key = slice[i];
            if (!accepted.contains(tags[i])) {
                pass.adoptKeys.add(key);
                state.cursor = 0;
            } else if (const QString* text = texts.find(key)) {
                pass.shadow.set(key, toUtf8(contentDigest(*text)));
            } else {
                pass.shadow.erase(key);
            }
        }

        // The cursor may skip this device's own items only when nothing else was stored in between.
        const Json* seqMember = memberOf(response, "seq");
        const auto seq = seqMember ? wholeNumber(*seqMember) : std::nullopt;
        const std::int64_t cursor = state.cursor.value_or(0);
        if (seq && accepted.size() == slice.size() && cursor == *seq - std::int64_t(slice.size())) state.cursor = *seq;
    }
}

} // namespace morvane
