/*
 * Tests the engine on its own and against the fake service: device id, sealed blobs, digests and
 * tags, setting sync up, the saved state and the keys in the secure store. Several tests plant a
 * value in the secure store or a document on disk, restart or reload the device and look at what
 * the engine made of it. Others compare keys, tags and state before and after a call that has to
 * fail. The service's list of operations shows which requests a call sent and in which order.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <system_error>

#include "morvane_core/sync_crypto.h"
#include "support/run_task.h"
#include "sync_fixture.h"

using namespace morvane;
using namespace morvane::testing;

namespace {

const QString password = QStringLiteral("correct horse");

// Returns the message of a SyncError, or nothing when the task succeeds. Other exceptions pass
// through, so a test that expects Base64Error or a runtime error has to catch it itself.
std::optional<QString> syncErrorOf(QCoro::Task<void> task) {
    try {
        runTask(std::move(task));
    } catch (const SyncError& error) {
        return error.message;
    }
    return std::nullopt;
}

class SyncEngineTest : public SyncServiceTest {};

} // namespace

TEST_F(SyncEngineTest, DeviceIdIsKeptOnlyWhenItFitsTheAlphabetAndLength) {
    struct Case {
        QString stored;
        bool kept;
    };
    // Ids of 22 to 64 characters from letters, digits, - and _ are kept. The last case has a
    // fitting length but ends in a line feed, which a pattern closed with $ would let through.
    const Case cases[] = {
        {QString(21, u'a'), false},
        {QString(22, u'a'), true},
        {QString(64, u'Z'), true},
        {QString(65, u'Z'), false},
        {QStringLiteral("abcdefghijklmnopqrstu+w"), false},
        {QStringLiteral("abcdefghijklmnopqrstuv="), false},
        {QStringLiteral("abc-def_ghi-jkl_mno-pqr"), true},
        {QStringLiteral("abc-def_ghi-jkl_mno-pqr\n"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        Device device;
        device.secrets->values.insert(deviceIdSecureKey, c.stored);
        const QString id = runTask(device.engine().deviceId());
        if (c.kept) {
            EXPECT_EQ(id, c.stored);
        } else {
            // A rejected id is replaced by a new one of 32 characters, which is stored at once and
            // given out again by the next call.
            EXPECT_EQ(id.size(), 32);
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{32}$")).match(id).hasMatch());
            EXPECT_EQ(device.secrets->values.value(deviceIdSecureKey), id);
            EXPECT_EQ(runTask(device.engine().deviceId()), id);
        }
    }
    // A secure store that cannot read or keep the id fails: a new id each time would make the device a stranger.
    Device failing;
    failing.secrets->failing = true;
    try {
        runTask(failing.engine().deviceId());
        ADD_FAILURE() << "an id without a secure store";
    } catch (const SyncError& error) {
        EXPECT_EQ(error.message, keysNotKeptMessage);
    }
}

TEST_F(SyncEngineTest, BlobsAreFreshEveryTimeAndAnythingDamagedGivesNothing) {
    Device device;
    EXPECT_FALSE(device.engine().decryptBlob(QStringLiteral("AAAA"))); // no key loaded
    const QByteArray key(32, '\x07');

    const QString text = QStringLiteral("{\"key\":\"clients/1\",\"json\":\"{\\\"name\\\":\\\"Zoë\\\"}\"}");
    const QString first = sealRecordBlob(key, text);
    const QString second = sealRecordBlob(key, text);
    EXPECT_NE(first, second);
    // A blob is a 12-byte nonce, the encrypted text and a 16-byte tag, hence the 28. The text
    // counts in UTF-8, where ë takes two bytes.
    EXPECT_EQ(base64Bytes(first).size(), 28 + text.toUtf8().size());
    EXPECT_EQ(openRecordBlob(key, first), text);
    EXPECT_EQ(openRecordBlob(key, second), text);

    QByteArray lastByteChanged = base64Bytes(first);
    lastByteChanged[lastByteChanged.size() - 1] = char(lastByteChanged.back() ^ 0x80);
    // Builds a blob that decrypts properly under the right key but holds bytes that are not UTF-8,
    // so only the decoding can turn it down. The nonce goes in front, as in a real blob.
    QByteArray notUtf8 = secureRandomBytes(12);
    notUtf8 += aesGcmSeal(key, notUtf8, QByteArray("\xff\xfe", 2));
    // 27 bytes is one short of nonce and tag, so there is no room even for an empty text.
    for (const QString& broken : {base64Text(lastByteChanged), base64Text(base64Bytes(first).left(27)),
                                  QStringLiteral("not base64!"), base64Text(notUtf8), QString()}) {
        SCOPED_TRACE(broken.toStdString());
        EXPECT_FALSE(openRecordBlob(key, broken));
    }
    EXPECT_FALSE(openRecordBlob(QByteArray(32, '\x08'), first));
}

TEST_F(SyncEngineTest, DigestsHaveTheirFormAndTagsAgreeAcrossDevicesOfOnePassword) {
    static const QRegularExpression hex40(QStringLiteral("^[0-9a-f]{40}$"));
    static const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}$"));
    EXPECT_TRUE(hex40.match(SyncEngine::contentDigest(QString())).hasMatch());
    EXPECT_EQ(SyncEngine::contentDigest(QStringLiteral("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");

    Device first;
    Device second;
    // The first device creates the copy with its salt and the second joins it, so both derive the
    // same keys from the password and give equal tags.
    first.turnOn(password);
    second.turnOn(password);
    const QString tag = first.engine().itemTag(QStringLiteral("clients/abc"));
    EXPECT_TRUE(hex64.match(tag).hasMatch());
    EXPECT_EQ(second.engine().itemTag(QStringLiteral("clients/abc")), tag);
    EXPECT_NE(first.engine().itemTag(QStringLiteral("clients/abd")), tag);
}

TEST_F(SyncEngineTest, ShortPasswordFailsBeforeAnyRequest) {
    Device device;
    EXPECT_EQ(syncErrorOf(device.engine().setUpSync(QStringLiteral("1234567"), false)), passwordTooShortMessage);
    // The length is checked before the service is asked; 8 characters, tried next, are just
    // enough.
    EXPECT_TRUE(service.operations.isEmpty());
    EXPECT_FALSE(syncErrorOf(device.engine().setUpSync(QStringLiteral("12345678"), false)));
    EXPECT_EQ(service.operations, (QStringList{"state", "init", "state"}));
}

TEST_F(SyncEngineTest, SetUpCreatesJoinsOrResetsTheSharedCopy) {
    Device first;
    runTask(first.engine().setUpSync(password, false));
    EXPECT_EQ(service.takeOperations(), (QStringList{"state", "init", "state"}));
    // Index 1 is the init, between the two state requests.
    const Json init = service.requests[1];
    EXPECT_EQ(init.size(), 5u);
    EXPECT_EQ(base64Bytes(fromUtf8(init["salt"])).size(), 16);
    EXPECT_EQ(init["reset"], false);
    EXPECT_TRUE(first.engine().isSyncOn());
    // A key of 32 bytes takes 44 characters in base64, padding included.
    EXPECT_EQ(first.secrets->values.value(encryptionKeySecureKey).size(), 44);
    EXPECT_EQ(first.secrets->values.value(macKeySecureKey).size(), 44);
    const Json saved = first.savedState();
    // Comparing the dumps checks the order of the members as well as their values. The keys are
    // not among them: they went to the secure store.
    EXPECT_EQ(saved.dump(),
              Json({{"on", true}, {"v", init["verifier"]}, {"cursor", 0}, {"shadow", Json::object()}}).dump());

    Device second;
    // A join sends only state: it takes the salt from the copy, derives the keys from it and the
    // password, and so arrives at the same keys as the first device.
    runTask(second.engine().setUpSync(password, false));
    EXPECT_EQ(service.takeOperations(), QStringList{"state"});
    EXPECT_EQ(second.secrets->values.value(encryptionKeySecureKey),
              first.secrets->values.value(encryptionKeySecureKey));
    EXPECT_EQ(second.secrets->values.value(macKeySecureKey), first.secrets->values.value(macKeySecureKey));

    runTask(second.engine().setUpSync(QStringLiteral("another password"), true));
    EXPECT_EQ(service.takeOperations(), (QStringList{"state", "init", "state"}));
    EXPECT_EQ(service.requests.back()["app"], "larkmoor");
    EXPECT_NE(second.secrets->values.value(encryptionKeySecureKey),
              first.secrets->values.value(encryptionKeySecureKey));
}

TEST_F(SyncEngineTest, FailedJoinLeavesKeysAndStateAsTheyWere) {
    Device first;
    first.turnOn(password);
    Device second;
    second.turnOn(password);
    const QString keyBefore = second.secrets->values.value(encryptionKeySecureKey);
    // An unchanged tag shows that the loaded key is unchanged, which the secure store alone would
    // not tell.
    const QString tagBefore = second.engine().itemTag(QStringLiteral("clients/1"));
    const Json stateBefore = second.engine().syncState().toJson();

    EXPECT_EQ(syncErrorOf(second.engine().setUpSync(QStringLiteral("wrong password"), false)), wrongPasswordMessage);

    // A salt that is not base64 fails with the decoding error itself.
    service.copies["larkmoor"].salt = QStringLiteral("@@@@");
    EXPECT_THROW(runTask(second.engine().setUpSync(password, false)), Base64Error);

    // The text from the service's answer becomes the error message, word for word.
    service.failNext("state", {FakeSyncService::FaultKind::status, 503, R"({"error":"Down for maintenance."})"});
    EXPECT_EQ(syncErrorOf(second.engine().setUpSync(password, false)), "Down for maintenance.");

    // A secure store that refuses the new keys fails the set-up.
    service.copies["larkmoor"].salt = base64Text(QByteArray(16, 's'));
    second.secrets->failing = true;
    EXPECT_THROW(runTask(second.engine().setUpSync(password, true)), std::runtime_error);
    second.secrets->failing = false;

    EXPECT_EQ(second.secrets->values.value(encryptionKeySecureKey), keyBefore);
    EXPECT_EQ(second.engine().itemTag(QStringLiteral("clients/1")), tagBefore);
    EXPECT_EQ(second.engine().syncState().toJson(), stateBefore);
    EXPECT_TRUE(second.engine().isSyncOn());
}

TEST_F(SyncEngineTest, OldDocumentKeysMoveToTheSecureStore) {
    Device device;
    const QString k = base64Text(QByteArray(32, '\x01'));
    const QString m = base64Text(QByteArray(32, '\x02'));
    const Json old = {{"on", true}, {"v", "x"}, {"k", toUtf8(k)}, {"m", toUtf8(m)}, {"cursor", 4}};
    // Goes past the engine, so the restart meets a document with the keys still in it, which it
    // has to move without losing the cursor.
    runTask(device.app().store.writeDocument(syncStateDocument, fromUtf8(old.dump())));
    device.restart();

    EXPECT_TRUE(device.engine().isSyncOn());
    EXPECT_EQ(device.secrets->values.value(encryptionKeySecureKey), k);
    EXPECT_EQ(device.secrets->values.value(macKeySecureKey), m);
    // The start's pass saved the state (with the service's complaint about a copy it never had).
    const Json saved = device.savedState();
    EXPECT_FALSE(saved.contains("k"));
    EXPECT_FALSE(saved.contains("m"));
    EXPECT_EQ(saved["on"], true);
    EXPECT_EQ(saved["cursor"], 4);
}

TEST_F(SyncEngineTest, SyncIsOnOnlyWithTheFlagAndKeys) {
    struct Case {
        const char* document;
        bool keysStored;
        bool on;
    };
    // The flag without keys leaves sync off. The flag has to be true itself, so 1 does not count,
    // and text that is not JSON or not an object is taken as off instead of failing the start.
    const Case cases[] = {{R"({"on":true})", true, true},
                          {R"({"on":true})", false, false},
                          {R"({"on":1})", true, false},
                          {"not json", true, false},
                          {"[1,2]", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        Device device;
        if (c.keysStored) {
            device.secrets->values.insert(encryptionKeySecureKey, base64Text(QByteArray(32, '\x01')));
            device.secrets->values.insert(macKeySecureKey, base64Text(QByteArray(32, '\x02')));
        }
        runTask(device.app().store.writeDocument(syncStateDocument, QString::fromUtf8(c.document)));
        device.restart();
        EXPECT_EQ(device.engine().isSyncOn(), c.on);
    }
}

TEST_F(SyncEngineTest, LastSyncTimeNeedsAWholeNumber) {
    // A fraction and a number in quotes are read as no time at all. The valid value does not fit
    // 32 bits, hence the 64-bit type.
    const struct {
        const char* document;
        std::optional<std::int64_t> last;
    } cases[] = {{R"({"on":true,"last":1.5})", std::nullopt},
                 {R"({"on":true,"last":"1700000000000"})", std::nullopt},
                 {R"({"on":true,"last":1700000000000})", 1700000000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        Device device;
        runTask(device.app().store.writeDocument(syncStateDocument, QString::fromUtf8(c.document)));
        device.reload();
        const auto time = device.engine().lastSyncTime();
        EXPECT_EQ(time ? std::optional(time->toMSecsSinceEpoch()) : std::nullopt, c.last);
    }
    Device device;
    runTask(device.app().store.writeDocument(syncStateDocument,
                                             R"({"error":"No connection. Sync will try again later."})"));
    device.reload();
    EXPECT_EQ(device.engine().lastSyncError(), noConnectionMessage);
}

TEST_F(SyncEngineTest, TheStateDocumentReadsBackMemberForMember) {
    // Includes an extra member (later) and a v that is an object instead of text: both have to
    // survive, along with the order of the members. Absent members must stay absent, down to the
    // empty object.
    const char* documents[] = {
        R"({"on":true,"v":"x","cursor":0,"shadow":{}})",
        R"({"on":true,"v":"x","cursor":4,"shadow":{"clients/1":"ab"},"adopt":["clients/2"],"joined":true,"last":17})",
        R"({"on":true,"v":{"odd":1},"cursor":4,"shadow":{},"error":"No connection.","later":[1,2]})",
        R"({"error":"The sync password was changed on another device."})",
        "{}",
    };
    for (const char* document : documents)
        EXPECT_EQ(SyncState::fromJson(Json::parse(document)).toJson().dump(), document);
    // The keys of older versions never stay in the document.
    EXPECT_EQ(SyncState::fromJson(Json::parse(R"({"on":true,"k":"a","m":"b"})")).toJson().dump(), R"({"on":true})");
}

TEST_F(SyncEngineTest, ClearingTurnsSyncOffAndKeepsTheDeviceId) {
    Device device;
    device.turnOn(password);
    const QString id = device.secrets->values.value(deviceIdSecureKey);
    ASSERT_FALSE(id.isEmpty());
    runTask(device.engine().clearSyncState());
    EXPECT_EQ(device.savedState().dump(), "{}");
    EXPECT_FALSE(device.secrets->values.contains(encryptionKeySecureKey));
    EXPECT_FALSE(device.secrets->values.contains(macKeySecureKey));
    EXPECT_EQ(device.secrets->values.value(deviceIdSecureKey), id);
    EXPECT_FALSE(device.engine().isSyncOn());
}

TEST_F(SyncEngineTest, StateSavesAskedTogetherLeaveTheLastOnDiskAndPassOnWriteErrors) {
    Device device;
    device.turnOn(password);
    // Each save writes on a worker of its own; the state asked for last is the one that stays.
    std::vector<QCoro::Task<void>> saves;
    // The saves are started one after another without waiting, so several can be under way
    // together. The last one asks for "failure 23", and that has to be on disk whichever worker
    // finishes last.
    for (int i = 0; i < 24; ++i)
        saves.push_back(device.engine().keepFailure(QStringLiteral("failure %1").arg(i)));
    for (QCoro::Task<void>& save : saves)
        runTask(std::move(save));
    EXPECT_EQ(device.savedState()["error"], "failure 23");

    // A folder where the document should be: the save fails with the file system's error.
    const QString path = device.app().store.documentPath(syncStateDocument);
    ASSERT_TRUE(QFile::remove(path));
    // The subfolder keeps the folder from being empty, so it cannot simply be removed or replaced
    // by the new document.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/in the way")));
    EXPECT_THROW(runTask(device.engine().saveSyncState()), std::system_error);
}

TEST_F(SyncEngineTest, ALoadAskedForDuringTheLoadEndsWithIt) {
    Device device;
    device.turnOn(password);
    device.renew();
    // The first load is started but not awaited, so the second is asked for while it may still be
    // running. When the second ends, the state has to be loaded; a return that came too early
    // would leave sync off here.
    QCoro::Task<void> first = device.engine().loadSyncState();
    runTask(device.engine().loadSyncState());
    EXPECT_TRUE(device.engine().isSyncOn());
    // Waits for the first load as well, so it does not outlive the device.
    runTask(std::move(first));
}
