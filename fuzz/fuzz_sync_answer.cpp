// Any status and body as the sync service's answer: each is read as the object the operation expects or refused
// with a SyncError, never with anything else.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "morvane_core/sync_api_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const QString operations[] = {QStringLiteral("state"), QStringLiteral("init"), QStringLiteral("pull"),
                                         QStringLiteral("push")};
    const QString& operation = operations[data[0] % 4];
    // Statuses around the line between answers and refusals are the interesting ones.
    const int status = 100 + data[1] * 2;
    const std::string_view body(reinterpret_cast<const char*>(data + 2), size - 2);
    try {
        const morvane::Json answer = morvane::syncAnswer(operation, status, body);
        if (!answer.is_object() || status >= 400) __builtin_trap();
    } catch (const morvane::SyncError& error) {
        if (error.message.isEmpty()) __builtin_trap();
    }
    return 0;
}
