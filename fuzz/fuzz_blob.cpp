// Any text as a record blob: opening it gives text or nothing and never throws. Any bytes as the blob's own
// nonce, ciphertext and tag: a forged tag never opens. Any text sealed opens to itself.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "morvane_core/sync_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QByteArray key(32, '\x5a');
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const QString text = QString::fromUtf8(bytes);
    (void)morvane::openRecordBlob(key, text);
    // Bytes that were never sealed under the key carry a tag it did not make.
    if (morvane::openRecordBlob(key, QString::fromLatin1(bytes.toBase64()))) __builtin_trap();

    const QString sealed = morvane::sealRecordBlob(key, text);
    const std::optional<QString> opened = morvane::openRecordBlob(key, sealed);
    if (!opened || *opened != text) __builtin_trap();
    return 0;
}
