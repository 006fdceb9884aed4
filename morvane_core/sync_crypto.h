#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

// The cryptographic primitives of the device sync, over OpenSSL's libcrypto.
namespace morvane {

// A text that is not standard base64 with padding.
class Base64Error : public std::invalid_argument {
public:
    Base64Error() : std::invalid_argument("invalid base64 text") {}
};

inline constexpr int gcmNonceBytes = 12;
inline constexpr int gcmTagBytes = 16;

// Bytes from the operating system's secure random source.
QByteArray secureRandomBytes(int count);

QByteArray hmacSha256(const QByteArray& key, const QByteArray& data);
QByteArray sha1Digest(const QByteArray& data);

// PBKDF2 with HMAC-SHA-256. Runs on the event loop: after every `sliceIterations` iterations it pauses for
// 1 ms so the window stays responsive during a derivation of many iterations.
QCoro::Task<QByteArray> pbkdf2HmacSha256(QByteArray password, QByteArray salt, int iterations, int length,
                                         int sliceIterations = 2000);

// AES-256-GCM without additional data. The sealed form is the ciphertext followed by the 16-byte tag.
QByteArray aesGcmSeal(const QByteArray& key, const QByteArray& nonce, const QByteArray& plaintext);
// Nothing when the key or nonce has the wrong size or the tag does not authenticate.
std::optional<QByteArray> aesGcmOpen(const QByteArray& key, const QByteArray& nonce, const QByteArray& sealed);

// Standard alphabet with "=" padding.
QString base64Text(const QByteArray& bytes);
// Strict: standard alphabet, length a multiple of four, padding only at the end. Throws Base64Error.
QByteArray base64Bytes(const QString& text);
// The URL alphabet ("-" and "_") without padding.
QString base64UrlText(const QByteArray& bytes);
QString lowerHex(const QByteArray& bytes);

} // namespace morvane
