#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "morvane_core/document_store.h"
#include "morvane_core/json.h"
#include "morvane_core/platform.h"
#include "morvane_core/sync_api_client.h"

namespace morvane {

class AppController;

inline const QString syncStateDocument = QStringLiteral("sync-state.json");
inline const QString deviceIdSecureKey = QStringLiteral("qk.device.v1");
inline const QString encryptionKeySecureKey = QStringLiteral("qk.sync.enc.v1");
inline const QString macKeySecureKey = QStringLiteral("qk.sync.mac.v1");
inline const QString settingsSyncKey = QStringLiteral("_settings/all");
inline const QString countersSyncKey = QStringLiteral("_counters/all");
// The plaintext of every password verifier; the same on every device and in every build, 21 ASCII characters.
inline constexpr char syncCheckText[] = "larkmoor-sync-check-1";
static_assert(sizeof(syncCheckText) == 22);

// Sync key to the entry's compact JSON text, in the order entries are listed.
class SyncEntries {
public:
    void add(const QString& key, QString jsonText);
    const QString* find(const QString& key) const;
    const std::vector<std::pair<QString, QString>>& items() const { return list; }

private:
    std::vector<std::pair<QString, QString>> list;
    QHash<QString, std::size_t> indexByKey;
};

// The shadow of a pass: sync key to the digest last exchanged, in the order of the state's "shadow" object, with
// look-ups by hash (a JSON object finds members by scanning, too slow for a pass over every record). Copies share
// their members until one of them changes, so that a pass and the state's written copy cost nothing while the
// shadow stays as it is; a copy may be read on another thread while the original changes. The sync state's
// foreign entries use it too, with JSON texts for values.
class ShadowMap {
public:
    ShadowMap() = default;
    explicit ShadowMap(const Json& object);
    const Json* find(const QString& key) const;
    // The key's value is the text `digest`.
    bool matches(const QString& key, const QString& digest) const;
    static bool matches(const Json* known, const QString& digest);
    // Replaces in place, or adds at the end.
    void set(const QString& key, Json value);
    void erase(const QString& key);
    std::size_t size() const { return members ? std::size_t(members->index.size()) : 0; }
    Json toJson() const;
    template <typename F> void forEachKey(F&& visit) const {
        if (!members) return;
        for (const auto& slot : members->cells)
            if (slot) visit(slot->first);
    }

private:
    struct Members {
        std::vector<std::optional<std::pair<QString, Json>>> cells;
        QHash<QString, std::size_t> index;
    };
    Members& own();
    std::shared_ptr<Members> members;
};

// The changed keys of a pass: in entries order each key whose text is not the shadow's digest, then in shadow
// order each key the entries lack (deleted on this device).
QStringList changedSyncKeys(const SyncEntries& entries, const ShadowMap& shadow);

// What a pass finds changed: the changed keys as changedSyncKeys gives them, and the texts of those that are
// entries (the others were deleted on this device).
struct SyncChanges {
    QStringList keys;
    SyncEntries texts;
};

// Per table, the block stamps (TableMap::blockStamp) at which every record of a block had its digest in the
// shadow, and how many records the block held then: a later pass makes texts and digests only for the blocks
// whose stamp moved. Stamps are never reused, so a table replaced by a load or a restore is simply looked at
// again. It holds only for the shadow it was made against: the engine forgets it whenever its shadow changes
// otherwise than by a pass setting the digest of an entry it took or pushed (those entries' blocks have moved,
// or were not known to match).
class SyncChangeCache {
public:
    void clear() { tables.clear(); }

private:
    friend class SyncDataSource;
    struct Block {
        std::uint64_t stamp = 0; // 0: not known to match
        std::size_t records = 0;
    };
    QHash<QString, std::vector<Block>> tables;
};

// The pass's only view of the application's data: reads the entries and applies pulled ones.
class SyncDataSource {
public:
    explicit SyncDataSource(AppController& owner) : controller(owner) {}

    AppController& controller;
    // Entries the pass has taken so far, also those that changed nothing; kept here so that the controller
    // still knows of them when the pass ends with an error.
    int appliedEntries = 0;

    // The counters' members are in the order of their names, so that two devices with the same counters give
    // the same text.
    SyncEntries currentEntries();
    // The changes of the current entries against `shadow`, exactly those changedSyncKeys(currentEntries(), shadow)
    // gives; only the blocks of records that `cache` does not know to match are encoded and digested.
    SyncChanges changedEntries(const ShadowMap& shadow, SyncChangeCache& cache);
    // The same, found in short turns of the event loop, so that a first pass over every record never holds up
    // the window; what changes meanwhile is looked at again at the end, so the result is that of its last turn.
    QCoro::Task<SyncChanges> changedEntriesInTurns(const ShadowMap& shadow, SyncChangeCache& cache);
    // The longest a turn of changedEntriesInTurns runs before it lets the event loop go on; 0 lets it go on after
    // every round of blocks (for tests).
    std::chrono::milliseconds turnLength{8};
    // Nothing as text is a deletion. Entries of unknown tables or keys without a "/" change nothing. The text,
    // when given, is the text of a JSON object (see isWellFormedEntry).
    void applyEntry(const QString& key, const std::optional<QString>& jsonText);
    // Whether this version has a place for the key's entry: the settings, the counters or a table of the
    // definition. The others (a newer version's tables, keys without a "/") are kept in the sync state instead.
    bool canHold(const QString& key) const;
    // Writes the changed documents (the applied entries, and changes of this device a failed save left), so that
    // the sync state never counts as taken what is not on disk. Fails with the save's error.
    QCoro::Task<void> persist();

private:
    struct BlockLooks;
    QCoro::Task<std::shared_ptr<BlockLooks>> lookAtBlocksInTurns(const ShadowMap& shadow, const SyncChangeCache& cache);
    SyncChanges changedEntries(const ShadowMap& shadow, SyncChangeCache& cache, BlockLooks* looked);
};

// Whether a pulled entry has a shape this device can apply: a deletion, or the text of a JSON object, whose
// members are all numbers for the counters. Anything else is skipped like a blob that does not open.
bool isWellFormedEntry(const QString& key, const std::optional<QString>& jsonText);

// The sync state document, member by member in the order it is written. A member absent from a document stays
// absent when the state is written back; members this version does not know are kept after its own.
struct SyncState {
    std::optional<bool> on;
    std::optional<Json> verifier; // "v": the service's password verifier, as the service gave it
    std::optional<std::int64_t> cursor;
    std::optional<ShadowMap> shadow;
    std::optional<QStringList> adopt; // keys whose next pulled entry is taken even over a local change
    std::optional<bool> joined;
    std::optional<std::int64_t> last; // milliseconds since the epoch of the last pass that ended well
    std::optional<std::int64_t> rev;  // the highest revision this device may have handed out, kept across restarts
    // "foreign": the pulled entries this version has no place for, sync key to JSON text. They stay out of the
    // shadow, so that their absence from the entries is never pushed as a deletion.
    std::optional<ShadowMap> foreign;
    std::optional<QString> error;     // the English message of the last failed pass
    Json otherMembers = Json::object();

    // Members of the wrong type are left out, as the engine would not read them anyway.
    static SyncState fromJson(const Json& document);
    Json toJson() const;
};

// A record blob under `key`: nonce, ciphertext and tag in base64. The opening gives nothing for any blob that
// does not open to UTF-8 text under that key, and never throws.
QString sealRecordBlob(const QByteArray& key, const QString& text);
std::optional<QString> openRecordBlob(const QByteArray& key, const QString& blob);

class SyncEngine {
public:
    // `secrets` keeps the keys and the device id; requests name the application by `appSlug`.
    SyncEngine(DocumentStore& documents, QString appSlug, std::shared_ptr<SecureStore> secrets);

    const SyncState& syncState() const { return state; }
    // Reads the state document and the keys. A secure store that fails to give the keys leaves sync off.
    QCoro::Task<void> loadSyncState();
    QCoro::Task<void> saveSyncState();
    QCoro::Task<void> clearSyncState();
    bool isSyncOn() const;
    std::optional<QString> lastSyncError() const;
    std::optional<QDateTime> lastSyncTime() const;
    // The stored device id, or a new one that is stored first. Fails with the SyncError keysNotKeptMessage when
    // the secure store cannot read or keep it: a new id in place of one that could not be read would make this
    // device a stranger to the service.
    QCoro::Task<QString> deviceId();

    // Fails with a SyncError: the service's, the password's, or keysNotKeptMessage when the secure store cannot
    // keep the keys (they never go to a file); a service salt that is not base64 fails with Base64Error. Keys and
    // state change only when the whole set-up succeeds. The password's length is checked first, then the secure
    // store, before anything is sent. A pass that runs meanwhile ends at its next step (see generation).
    QCoro::Task<void> setUpSync(QString password, bool reset);
    static QCoro::Task<QByteArray> deriveSyncKeys(QString password, QByteArray salt);

    // Needs the encryption key of a set-up or a loaded state.
    QString encryptBlob(const QString& text) const;
    // Nothing for any blob that does not open; never throws.
    std::optional<QString> decryptBlob(const QString& blob) const;
    // Needs the MAC key.
    QString itemTag(const QString& syncKey) const;
    static QString contentDigest(const QString& jsonText);
    // The platform clock in milliseconds since the epoch.
    static std::int64_t epochMillis();

    // One pass: pull, save what it applied, then push. Gives the number of entries applied. A SyncError is kept
    // in the state's "error" and passed on. When the applied entries cannot be saved the pass ends with the
    // SyncError notSavedMessage and the state keeps the cursor it had, so the next pass takes them again. A
    // response that is not what the request expects is a failed pass ("Sync failed (<status>)."); a pulled item
    // counts only for the key its blob names (and not at all when it came under another key's tag), and deletes
    // only when its blob says so. Sync turned off or set up again while the pass runs ends it without an error:
    // it saves the records it applied and nothing of the sync state.
    QCoro::Task<int> runSync(SyncDataSource& source);

    // After documents of this device could not be read at start (table keys, "_settings", "_counters"): their
    // entries are not changes of this device. The records' shadow values are forgotten, so that their absence
    // sends no deletion, the settings and counters become adopt keys, and the cursor goes back to 0, so that the
    // next pass takes them all from the service again.
    QCoro::Task<void> retakeEntries(QStringList changedNames);
    // A pass that failed otherwise than with a SyncError: its message goes into the state's "error", for the
    // sync card, and the state is written.
    QCoro::Task<void> keepFailure(QString message);

private:
    // The working sets of one pass.
    struct Pass;
    QCoro::Task<void> runPass(Pass& pass, SyncDataSource& source);
    // Ends the pass quietly (see generation) when the state is no longer the one it began with.
    void stayCurrent(const Pass& pass) const;
    // The pass's shadow and foreign entries into the state.
    void keepProgress(const Pass& pass);
    QCoro::Task<void> pullChanges(Pass& pass, SyncDataSource& source);
    QCoro::Task<Json> bodyBase();
    // `texts` holds the text of every changed key that is an entry.
    QCoro::Task<void> pushChanges(Pass& pass, const SyncEntries& texts);
    // Saves the changed documents through the source; false (and logged) when they could not all be written.
    QCoro::Task<bool> persistApplied(SyncDataSource& source);
    // Both keys into the secure store, or neither changed there; fails with keysNotKeptMessage.
    QCoro::Task<void> storeKeys(QByteArray newEncryptionKey, QByteArray newMacKey);
    // Whether the secure store keeps what it is given (see setUpSync).
    QCoro::Task<bool> secureStoreKeeps();
    // Nothing when the key is absent; keysNotKeptMessage when the store fails.
    QCoro::Task<std::optional<QString>> readSecretOrFail(QString key);
    QCoro::Task<std::optional<QString>> readSecret(QString key);
    QCoro::Task<void> writeSecret(QString key, QString value);
    QCoro::Task<void> removeSecret(QString key);

    DocumentStore& store;
    QString slug;
    std::shared_ptr<SecureStore> secureStore;
    SyncApiClient api;
    std::optional<QByteArray> encryptionKey;
    std::optional<QByteArray> macKey;
    SyncState state;
    std::int64_t lastRev = 0;
    // Moves on whenever the state and keys are replaced (turned off, another password seen, a set-up starting
    // and completing). A pass checks it after every wait and stops without a word once it moved: what it still
    // holds belongs to a state that is gone.
    std::uint64_t generation = 0;
    // A pass that would start while a set-up runs does nothing: the set-up is about to replace the state.
    int setUpsRunning = 0;
    bool stateLoaded = false;
    std::optional<QFuture<void>> stateLoad; // ends when the first load has ended
    // The writes of the state document, in the order they were asked for.
    struct StateWrites {
        std::mutex mutex;
        std::uint64_t asked = 0;   // counted on the engine's thread
        std::uint64_t written = 0; // under the mutex
    };
    std::shared_ptr<StateWrites> stateWrites = std::make_shared<StateWrites>();
    // Forgotten whenever the state's shadow is replaced or loses keys outside a pass (see SyncChangeCache).
    SyncChangeCache changeCache;
};

inline const QString passwordTooShortMessage = QStringLiteral("Use at least 8 characters.");
inline const QString wrongPasswordMessage = QStringLiteral("That is not the sync password set on your other device.");
inline const QString passwordChangedMessage =
    QStringLiteral("The sync password was changed on another device. Turn sync on again with the new password.");
inline const QString notSavedMessage =
    QStringLiteral("The records from sync could not be saved on this device. Sync will try again later.");
// The secure store cannot keep (or give back) the device id or the keys; they never go to a file instead.
inline const QString keysNotKeptMessage = QStringLiteral(
    "The sync keys could not be kept on this device. Check that the system's keyring is set up and unlocked, then try "
    "again.");

} // namespace morvane
