// Raw DEFLATE data of any shape: the decoder must stop or fail with its own errors, within the cap.
#include <cstddef>
#include <cstdint>

#include "morvane_records/import/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    morvane::CappedByteSink sink(4 * 1048576);
    morvane::InflateDecoder decoder(data, size, sink);
    try {
        decoder.inflateAll();
    } catch (const morvane::ExpansionLimitError&) {
    } catch (const morvane::InflateFormatError&) {
    }
    if (sink.size() > sink.cap) __builtin_trap();
    return 0;
}
