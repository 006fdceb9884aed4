/*
 * Checks the cryptographic helpers of sync against known vectors: key derivation, AES-GCM sealing
 * and opening, HMAC, SHA-1 and base64. Inputs and expected results are mostly hex text, which
 * hex() turns into bytes where a call needs them. The derivation is a task, so it goes through
 * runTask.
 */
#include <QTimer>
#include <gtest/gtest.h>

#include "morvane_core/sync_crypto.h"
#include "support/run_task.h"

using namespace morvane;
using morvane::testing::runTask;

namespace {
QByteArray hex(const char* digits) { return QByteArray::fromHex(digits); }
} // namespace

// Published PBKDF2-HMAC-SHA256 vectors (the scrypt paper's test set).
TEST(SyncCrypto, Pbkdf2MatchesPublishedVectors) {
    EXPECT_EQ(runTask(pbkdf2HmacSha256("passwd", "salt", 1, 64)).toHex(),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");

    // Many iterations: the derivation hands control back to the event loop while it runs.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(0);
    EXPECT_EQ(runTask(pbkdf2HmacSha256("Password", "NaCl", 80000, 64)).toHex(),
              "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
              "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
    // 64 bytes of output take two SHA-256 blocks of 80,000 iterations each, so there are 80
    // slices; half that many ticks are enough.
    EXPECT_GE(ticks, 40); // 160,000 iterations in slices of 2,000
}

// The AES-256 cases of the published GCM test vectors (McGrew and Viega's GCM paper).
TEST(SyncCrypto, AesGcmMatchesPublishedVectors) {
    struct Case {
        const char* key;
        const char* nonce;
        const char* plain;
        const char* sealed; // ciphertext then tag
    };
    const Case cases[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "",
         "530f8afbc74536b9a963b4f1c4cb738b"},
        {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
         "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"},
        {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
         "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
         "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
         "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad"
         "b094dac5d93471bdec1a502270e3cc6c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sealed);
        EXPECT_EQ(aesGcmSeal(hex(c.key), hex(c.nonce), hex(c.plain)).toHex(), c.sealed);
        // The first case has no plaintext, so opening it has to give empty bytes, which is a
        // different result from the failure below.
        EXPECT_EQ(aesGcmOpen(hex(c.key), hex(c.nonce), hex(c.sealed)), hex(c.plain));
        QByteArray tampered = hex(c.sealed);
        // The tag comes last, so flipping the lowest bit of the last byte spoils only the tag: 8b
        // becomes 8a in the first case.
        tampered[tampered.size() - 1] = char(tampered.back() ^ 1);
        EXPECT_FALSE(aesGcmOpen(hex(c.key), hex(c.nonce), tampered));
    }
}

TEST(SyncCrypto, HmacAndSha1MatchPublishedVectors) {
    EXPECT_EQ(hmacSha256("Jefe", "what do ya want for nothing?").toHex(),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(sha1Digest("abc").toHex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(SyncCrypto, Base64IsStrict) {
    EXPECT_EQ(base64Bytes(QStringLiteral("aGVsbG8=")), "hello");
    EXPECT_EQ(base64Bytes(QString()), QByteArray());
    // In turn: padding missing, padding in the middle, one padding sign too many, a character of
    // the URL alphabet, and one outside ASCII.
    for (const char* bad : {"aGVsbG8", "aGVs=G8=", "aGVsbG8==", "a-Vs", "aGVs\xc3\xa9"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(base64Bytes(QString::fromUtf8(bad)), Base64Error);
    }
    // The bits of fb ff split into 62, 63 and 60, which are -, _ and 8 in the URL alphabet; the
    // padding sign is dropped.
    EXPECT_EQ(base64UrlText(QByteArray::fromHex("fbff")), "-_8");
}
