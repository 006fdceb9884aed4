/*
 * Wraps OpenSSL's EVP calls and Qt's encoders as functions over byte arrays and texts that share
 * no state between calls. Both `hmacSha256` and the PBKDF2 derivation go through `KeyedHmac`,
 * which keeps one keyed context for many tags. A failing libcrypto call throws through
 * `cryptoFailure`, except in `aesGcmOpen`, where failure to decrypt is an expected result and
 * gives nothing. OpenSSL objects are held in `unique_ptr`s, so these throws and early returns
 * release them.
 */
#include "morvane_core/sync_crypto.h"

#include <QByteArrayView>
#include <chrono>
#include <memory>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <qcoro/qcorotimer.h>

namespace morvane {

namespace {

// One deleter for three OpenSSL types: the pointer's type picks the overload.
struct MacDeleter {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
    void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

[[noreturn]] void cryptoFailure(const char* what) { throw std::runtime_error(std::string("crypto failure: ") + what); }

const unsigned char* bytesOf(const QByteArray& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}
// Non-const `data()` detaches a shared array first, so writing through this pointer leaves other
// copies unchanged.
unsigned char* bytesOf(QByteArray& bytes) { return reinterpret_cast<unsigned char*>(bytes.data()); }

// An HMAC-SHA-256 keyed once; every `mac` call restarts from the keyed state, so the key's pads are hashed once.
class KeyedHmac {
public:
    explicit KeyedHmac(const QByteArray& key) {
        // The context takes its own reference to the algorithm, so this handle may be freed when
        // the constructor ends.
        std::unique_ptr<EVP_MAC, MacDeleter> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
        if (!mac) cryptoFailure("HMAC unavailable");
        ctx.reset(EVP_MAC_CTX_new(mac.get()));
        if (!ctx) cryptoFailure("HMAC context");
        char digest[] = "SHA256";
        // A length of 0 lets OpenSSL measure the zero-terminated name itself.
        OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_construct_end()};
        // A zero-length key still needs a valid pointer.
        static const unsigned char emptyKey = 0;
        const unsigned char* keyBytes = key.isEmpty() ? &emptyKey : bytesOf(key);
        if (EVP_MAC_init(ctx.get(), keyBytes, size_t(key.size()), params) != 1) cryptoFailure("HMAC key");
        keyed = true;
    }

    // Writes the 32-byte tag of `data` to `out`.
    void mac(const unsigned char* data, size_t length, unsigned char* out) {
        // A null key keeps the key set before and only restarts the computation. The first call
        // skips this because the constructor has just left the context in that state.
        if (!keyed && EVP_MAC_init(ctx.get(), nullptr, 0, nullptr) != 1) cryptoFailure("HMAC restart");
        keyed = false;
        size_t written = 0;
        if (EVP_MAC_update(ctx.get(), data, length) != 1 || EVP_MAC_final(ctx.get(), out, &written, 32) != 1 ||
            written != 32)
            cryptoFailure("HMAC");
    }

private:
    std::unique_ptr<EVP_MAC_CTX, MacDeleter> ctx;
    bool keyed = false;
};

} // namespace

QByteArray secureRandomBytes(int count) {
    // The array starts uninitialized, so a failed fill must throw: otherwise leftover memory would
    // pass for random bytes.
    QByteArray bytes(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(bytesOf(bytes), count) != 1) cryptoFailure("random source");
    return bytes;
}

QByteArray hmacSha256(const QByteArray& key, const QByteArray& data) {
    QByteArray out(32, Qt::Uninitialized);
    KeyedHmac(key).mac(bytesOf(data), size_t(data.size()), bytesOf(out));
    return out;
}

QByteArray sha1Digest(const QByteArray& data) {
    QByteArray out(20, Qt::Uninitialized);
    unsigned int written = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), bytesOf(out), &written, EVP_sha1(), nullptr) != 1 ||
        written != 20)
        cryptoFailure("SHA-1");
    return out;
}

// Arguments are taken by value because the coroutine outlives the call's temporaries once it
// suspends.
QCoro::Task<QByteArray> pbkdf2HmacSha256(QByteArray password, QByteArray salt, int iterations, int length,
                                         int sliceIterations) {
    constexpr int hashBytes = 32;
    KeyedHmac prf(password);
    QByteArray output;
    output.reserve(length);
    int sincePause = 0;
    // Each block gives 32 bytes and the last one is cut to fit: a length of 40 takes all of block
    // 1 and 8 bytes of block 2.
    for (quint32 block = 1; output.size() < length; ++block) {
        QByteArray first = salt;
        // The block number, counted from 1, follows the salt as four bytes, highest first, as
        // PBKDF2 prescribes; another order would derive other keys.
        first.append(char(block >> 24)).append(char(block >> 16)).append(char(block >> 8)).append(char(block));
        unsigned char u[hashBytes];
        unsigned char t[hashBytes];
        prf.mac(bytesOf(first), size_t(first.size()), u);
        std::copy(u, u + hashBytes, t);
        for (int i = 1; i <= iterations; ++i) {
            if (i > 1) {
                // Input and output may be the same buffer: the data is absorbed before the tag is
                // written.
                prf.mac(u, hashBytes, u);
                for (int j = 0; j < hashBytes; ++j)
                    t[j] ^= u[j];
            }
            // The count runs on across blocks. With 5000 iterations, a length of 40 and slices of
            // 2000, the 10000 rounds pause five times, the last time after the final round.
            if (++sincePause == sliceIterations) {
                sincePause = 0;
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            }
        }
        output.append(reinterpret_cast<const char*>(t), std::min<qsizetype>(hashBytes, length - output.size()));
    }
    co_return output;
}

// The nonce is not part of the result, so the caller must keep it for opening, and must never use
// it twice with the same key.
QByteArray aesGcmSeal(const QByteArray& key, const QByteArray& nonce, const QByteArray& plaintext) {
    if (key.size() != 32 || nonce.size() != gcmNonceBytes) cryptoFailure("AES-GCM key or nonce size");
    std::unique_ptr<EVP_CIPHER_CTX, MacDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), bytesOf(nonce)) != 1)
        cryptoFailure("AES-GCM init");
    // GCM ciphertext is as long as its plaintext: 5 bytes seal to 21, and an empty plaintext to
    // the 16-byte tag alone.
    QByteArray out(plaintext.size() + gcmTagBytes, Qt::Uninitialized);
    int written = 0;
    int total = 0;
    if (!plaintext.isEmpty()) {
        if (EVP_EncryptUpdate(ctx.get(), bytesOf(out), &written, bytesOf(plaintext), int(plaintext.size())) != 1)
            cryptoFailure("AES-GCM encrypt");
        total = written;
    }
    if (EVP_EncryptFinal_ex(ctx.get(), bytesOf(out) + total, &written) != 1) cryptoFailure("AES-GCM final");
    total += written;
    // The tag exists only after the final call, and goes right behind the ciphertext.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, gcmTagBytes, out.data() + total) != 1)
        cryptoFailure("AES-GCM tag");
    out.resize(total + gcmTagBytes);
    return out;
}

std::optional<QByteArray> aesGcmOpen(const QByteArray& key, const QByteArray& nonce, const QByteArray& sealed) {
    if (key.size() != 32 || nonce.size() != gcmNonceBytes || sealed.size() < gcmTagBytes) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, MacDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), bytesOf(nonce)) != 1)
        return std::nullopt;
    const int cipherBytes = int(sealed.size()) - gcmTagBytes;
    // A copy, since OpenSSL takes the tag through a non-const pointer.
    QByteArray tag = sealed.right(gcmTagBytes);
    QByteArray plain(cipherBytes, Qt::Uninitialized);
    int written = 0;
    int total = 0;
    if (cipherBytes > 0) {
        if (EVP_DecryptUpdate(ctx.get(), bytesOf(plain), &written, bytesOf(sealed), cipherBytes) != 1)
            return std::nullopt;
        total = written;
    }
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, gcmTagBytes, tag.data()) != 1) return std::nullopt;
    // Here the tag is checked. The bytes decrypted so far are unauthenticated and must not leave
    // the function before this succeeds.
    if (EVP_DecryptFinal_ex(ctx.get(), bytesOf(plain) + total, &written) != 1) return std::nullopt;
    plain.resize(total + written);
    return plain;
}

QString base64Text(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

QByteArray base64Bytes(const QString& text) {
    if (text.size() % 4 != 0) throw Base64Error();
    // Checked before `toLatin1`, which cannot represent every character.
    for (const QChar c : text)
        if (c.unicode() > 0x7f) throw Base64Error();
    const QByteArray ascii = text.toLatin1();
    // Padding may only close the text: at most two "=", nothing after them.
    const qsizetype firstPad = ascii.indexOf('=');
    // "QQ==" passes: the first "=" is at 2 and both remaining characters are "=". "Q===" fails on
    // the position, "QQ=A" on the count.
    if (firstPad >= 0 && (firstPad < ascii.size() - 2 || ascii.count('=') != ascii.size() - firstPad))
        throw Base64Error();
    // Without the abort flag Qt would skip characters outside the alphabet instead of reporting
    // them.
    auto decoded =
        QByteArray::fromBase64Encoding(ascii, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw Base64Error();
    return *decoded;
}

// The bytes fb ff give "-_8", where `base64Text` gives "+/8=".
QString base64UrlText(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString lowerHex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); }

} // namespace morvane
