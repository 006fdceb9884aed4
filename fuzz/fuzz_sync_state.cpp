// Any text as the sync state document: reading it never fails, and what is read writes back to a document that
// reads as the same state, so a state never drifts from pass to pass.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "morvane_core/json.h"
#include "morvane_core/sync_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const morvane::Json document =
        morvane::parseJsonOrDiscarded(std::string_view(reinterpret_cast<const char*>(data), size));
    if (document.is_discarded()) return 0;
    const morvane::Json written = morvane::SyncState::fromJson(document).toJson();
    const morvane::Json again = morvane::SyncState::fromJson(written).toJson();
    if (written != again) __builtin_trap();
    return 0;
}
