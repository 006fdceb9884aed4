#include "morvane_records/import/inflate.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace morvane {

namespace {

constexpr std::array<std::uint16_t, 29> lengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> lengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> distanceBase = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                        33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> distanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<std::uint8_t, 19> codeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

const HuffmanTable& fixedLiteralTable() {
    static const HuffmanTable table = [] {
        std::array<std::uint8_t, 288> lengths{};
        std::fill(lengths.begin(), lengths.begin() + 144, 8);
        std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
        std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
        std::fill(lengths.begin() + 280, lengths.end(), 8);
        return buildHuffmanTable(lengths.data(), 288, HuffmanKind::literals);
    }();
    return table;
}

const HuffmanTable& fixedDistanceTable() {
    static const HuffmanTable table = [] {
        std::array<std::uint8_t, 32> lengths{};
        lengths.fill(5);
        return buildHuffmanTable(lengths.data(), 32, HuffmanKind::literals);
    }();
    return table;
}

} // namespace

InflateOutputBuffer::InflateOutputBuffer(std::size_t initialCapacity, std::size_t maxWritten)
    : limit(maxWritten), capacity(std::min(initialCapacity, maxWritten)) {
    if (capacity > 0) buffer.reset(new std::uint8_t[capacity]);
}

void InflateOutputBuffer::reserveFor(std::size_t total) {
    if (total <= capacity) return;
    if (total > limit) throw ExpansionLimitError();
    std::size_t grown = std::max(capacity == 0 ? std::size_t(32768) : capacity * 2, total);
    grown = std::min(grown, limit);
    std::unique_ptr<std::uint8_t[]> fresh(new std::uint8_t[grown]);
    if (written > 0) std::memcpy(fresh.get(), buffer.get(), written);
    buffer = std::move(fresh);
    capacity = grown;
}

void InflateOutputBuffer::writeBytes(const std::uint8_t* bytes, std::size_t count) {
    if (count == 0) return;
    reserveFor(written + count);
    std::memcpy(buffer.get() + written, bytes, count);
    written += count;
}

void InflateOutputBuffer::copyBack(std::size_t distance, std::size_t length) {
    reserveFor(written + length);
    std::uint8_t* to = buffer.get() + written;
    const std::uint8_t* from = to - distance;
    if (distance < length) {
        // Overlapping: the copied stretch repeats, so it must go front to back.
        for (std::size_t i = 0; i < length; ++i)
            to[i] = from[i];
    } else {
        std::memcpy(to, from, length);
    }
    written += length;
}

void CappedByteSink::checkRoom(std::size_t adding) const {
    if (adding > cap || size() > cap - adding) throw ExpansionLimitError();
}

void CappedByteSink::writeByte(std::uint8_t byte) {
    checkRoom(1);
    collected.append(char(byte));
}

void CappedByteSink::writeBytes(const std::uint8_t* bytes, std::size_t count) {
    checkRoom(count);
    collected.append(reinterpret_cast<const char*>(bytes), qsizetype(count));
}

void CappedByteSink::copyBack(std::size_t distance, std::size_t length) {
    if (distance == 0 || distance > size()) return;
    checkRoom(length);
    while (distance < length) {
        collected.append(collected.right(qsizetype(distance)));
        length -= distance;
    }
    collected.append(collected.mid(collected.size() - qsizetype(distance), qsizetype(length)));
}

HuffmanTable buildHuffmanTable(const std::uint8_t* lengths, int count, HuffmanKind kind) {
    int longest = 0;
    for (int i = 0; i < count; ++i)
        longest = std::max<int>(longest, lengths[i]);
    if (longest > 15) throw InflateFormatError("Invalid Huffman code length");

    std::array<int, 16> perLength{};
    for (int i = 0; i < count; ++i)
        if (lengths[i] > 0) ++perLength[lengths[i]];
    long left = 1;
    for (int len = 1; len <= longest; ++len) {
        left = left * 2 - perLength[len];
        if (left < 0) throw InflateFormatError("Oversubscribed Huffman table");
    }
    if (left > 0) {
        // A single one-bit code (or none) is legal for literal and distance codes.
        const bool refused = kind == HuffmanKind::codeLengths ? longest >= 1 : longest >= 2;
        if (refused) throw InflateFormatError("Incomplete Huffman table");
    }

    HuffmanTable table;
    table.longest = longest;
    const std::size_t size = std::size_t(1) << longest;
    table.entries.reset(new std::uint32_t[size]());
    std::uint32_t code = 0;
    for (int len = 1; len <= longest; ++len) {
        for (int symbol = 0; symbol < count; ++symbol) {
            if (lengths[symbol] != len) continue;
            std::uint32_t reversed = 0;
            for (int bit = 0; bit < len; ++bit)
                reversed |= ((code >> bit) & 1u) << (len - 1 - bit);
            const std::uint32_t entry = (std::uint32_t(len) << 16) | std::uint32_t(symbol);
            for (std::size_t index = reversed; index < size; index += std::size_t(1) << len)
                table.entries[index] = entry;
            ++code;
        }
        code <<= 1;
    }
    return table;
}

InflateDecoder::InflateDecoder(const void* bytes, std::size_t length, ByteSink& sink)
    : input(bytes, length), givenSink(sink) {}

void InflateDecoder::startWindow(std::size_t capacity, const std::uint8_t* kept, std::size_t keptCount) {
    auto fresh = std::make_unique<InflateOutputBuffer>(std::max(capacity, keptCount), finalSink->room());
    fresh->writeBytes(kept, keptCount);
    window = std::move(fresh);
    output = window.get();
}

void InflateDecoder::flushWindow(std::size_t keep) {
    if (!finalSink) return;
    if (output->written < keep) return;
    const std::size_t handed = output->written - keep;
    if (handed < (keep > 0 ? flushThreshold : 1)) return;
    finalSink->writeBytes(output->buffer.get(), handed);
    if (keep == 0) {
        output->written = 0;
        output->limit = finalSink->room();
        return;
    }
    if (output->capacity <= 2 * freshBufferSize) {
        // The buffer is about as large as a fresh one would be: the kept window moves to its front instead of
        // into new memory, which saves an allocation and its page faults per hand-over.
        std::memmove(output->buffer.get(), output->buffer.get() + handed, keep);
        output->written = keep;
        output->limit = finalSink->room();
        return;
    }
    auto previous = std::move(window);
    startWindow(freshBufferSize, previous->buffer.get() + handed, keep);
}

void InflateDecoder::inflateAll() {
    bitBuffer = 0;
    bitCount = 0;
    if (input.length == 0) return;
    auto* direct = dynamic_cast<InflateOutputBuffer*>(&givenSink);
    if (direct) {
        finalSink = nullptr;
        output = direct;
    } else {
        finalSink = &givenSink;
        startWindow(windowSize, nullptr, 0);
    }
    auto finish = [&] {
        flushWindow(0);
        finalSink = nullptr;
        window.reset();
        output = direct;
    };
    try {
        while (!input.atEnd()) {
            if (!decodeBlock()) break;
            flushWindow(windowSize);
        }
    } catch (...) {
        try {
            finish();
        } catch (...) {
        }
        throw;
    }
    finish();
}

// Bits above bitCount always hold the stream's next bits (or zero), so whole-word refills stay consistent.
bool InflateDecoder::fill(int bits) {
    if (bitCount >= bits) return true;
    if (input.remaining() >= 8) {
        std::uint64_t word;
        std::memcpy(&word, input.data + input.position, 8);
        bitBuffer |= word << bitCount;
        const int taken = (63 - bitCount) >> 3;
        input.position += std::size_t(taken);
        bitCount += taken * 8;
        return true;
    }
    while (bitCount < bits) {
        if (input.atEnd()) return false;
        bitBuffer |= std::uint64_t(input.data[input.position++]) << bitCount;
        bitCount += 8;
    }
    return true;
}

int InflateDecoder::readBits(int bits) {
    if (bits == 0) return 0;
    if (!fill(bits)) return -1;
    const int value = int(bitBuffer & ((std::uint64_t(1) << bits) - 1));
    bitBuffer >>= bits;
    bitCount -= bits;
    return value;
}

int InflateDecoder::decodeSymbol(const HuffmanTable& table) {
    fill(table.longest);
    const std::uint32_t entry = table.entries[bitBuffer & ((std::uint64_t(1) << table.longest) - 1)];
    const int len = int(entry >> 16);
    if (len == 0 || len > bitCount) return -1;
    bitBuffer >>= len;
    bitCount -= len;
    return int(entry & 0xFFFF);
}

void InflateDecoder::handBackWholeBytes() {
    input.position -= std::size_t(bitCount >> 3);
    bitCount &= 7;
    bitBuffer &= (std::uint64_t(1) << bitCount) - 1;
}

bool InflateDecoder::decodeBlock() {
    if (input.length == 0 || input.atEnd()) return false;
    const int header = readBits(3);
    if (header < 0) return false;
    const bool last = header & 1;
    Step step = Step::stop;
    switch (header >> 1) {
    case 0:
        step = copyStoredBlock();
        break;
    case 1:
        step = decodeHuffmanBlock(fixedLiteralTable(), fixedDistanceTable());
        break;
    case 2: {
        HuffmanTable literals, distances;
        step = readDynamicTables(literals, distances);
        if (step == Step::ok) step = decodeHuffmanBlock(literals, distances);
        break;
    }
    default:
        return false;
    }
    return step == Step::ok && !last;
}

InflateDecoder::Step InflateDecoder::copyStoredBlock() {
    const int partial = bitCount & 7;
    bitBuffer >>= partial;
    bitCount -= partial;
    handBackWholeBytes();
    bitBuffer = 0;
    if (input.remaining() < 4) return Step::stop;
    const std::uint8_t* p = input.data + input.position;
    const unsigned len = unsigned(p[0]) | (unsigned(p[1]) << 8);
    const unsigned nlen = unsigned(p[2]) | (unsigned(p[3]) << 8);
    input.position += 4;
    if (len != (nlen ^ 0xFFFFu) || input.remaining() < len) return Step::stop;
    output->writeBytes(input.data + input.position, len);
    input.position += len;
    return Step::ok;
}

InflateDecoder::Step InflateDecoder::decodeHuffmanBlock(const HuffmanTable& literals, const HuffmanTable& distances) {
    // The hot loop works on local copies of the bit reader and the window: stores through the byte pointer may
    // alias any member, so members would be reloaded on every byte. The guard writes the state back on every way
    // out, an expansion error included, so that the window's bytes still reach the sink.
    InflateOutputBuffer& out = *output;
    struct State {
        InflateDecoder& decoder;
        InflateOutputBuffer& out;
        std::uint64_t bits;
        int count;
        std::size_t position;
        std::size_t written;
        ~State() {
            decoder.bitBuffer = bits;
            decoder.bitCount = count;
            decoder.input.position = position;
            out.written = written;
        }
    } state{*this, out, bitBuffer, bitCount, input.position, out.written};

    const std::uint8_t* const in = input.data;
    const std::size_t inLength = input.length;
    std::uint8_t* buffer = out.buffer.get();
    std::size_t capacity = out.capacity;
    const std::uint32_t* const litEntries = literals.entries.get();
    const std::uint64_t litMask = (std::uint64_t(1) << literals.longest) - 1;
    const std::uint32_t* const distEntries = distances.entries.get();
    const std::uint64_t distMask = (std::uint64_t(1) << distances.longest) - 1;

    auto refill = [&] {
        if (state.count >= 48) return;
        if (inLength - state.position >= 8) {
            std::uint64_t word;
            std::memcpy(&word, in + state.position, 8);
            state.bits |= word << state.count;
            const int taken = (63 - state.count) >> 3;
            state.position += std::size_t(taken);
            state.count += taken * 8;
            return;
        }
        while (state.count <= 56 && state.position < inLength) {
            state.bits |= std::uint64_t(in[state.position++]) << state.count;
            state.count += 8;
        }
    };
    auto take = [&](int n) {
        const std::uint32_t value = std::uint32_t(state.bits & ((std::uint64_t(1) << n) - 1));
        state.bits >>= n;
        state.count -= n;
        return value;
    };
    auto makeRoom = [&](std::size_t adding) {
        if (state.written + adding <= capacity) return;
        out.written = state.written;
        out.reserveFor(state.written + adding);
        buffer = out.buffer.get();
        capacity = out.capacity;
    };

    for (;;) {
        // One refill covers a literal/length code, its extra bits, a distance code and its extra bits.
        refill();
        const std::uint32_t entry = litEntries[state.bits & litMask];
        const int length = int(entry >> 16);
        if (length == 0 || length > state.count) return Step::stop;
        take(length);
        const int symbol = int(entry & 0xFFFF);
        if (symbol < 256) {
            makeRoom(1);
            buffer[state.written++] = std::uint8_t(symbol);
            continue;
        }
        if (symbol == 256) {
            // Whole bytes read ahead go back to the input, for a stored block that may follow.
            state.position -= std::size_t(state.count >> 3);
            state.count &= 7;
            state.bits &= (std::uint64_t(1) << state.count) - 1;
            return Step::ok;
        }
        if (symbol > 285) return Step::stop;
        const int lengthBits = lengthExtra[std::size_t(symbol - 257)];
        if (lengthBits > state.count) return Step::stop;
        const std::size_t matchLength = lengthBase[std::size_t(symbol - 257)] + take(lengthBits);

        const std::uint32_t distEntry = distEntries[state.bits & distMask];
        const int distLength = int(distEntry >> 16);
        if (distLength == 0 || distLength > state.count) return Step::stop;
        take(distLength);
        const int distSymbol = int(distEntry & 0xFFFF);
        if (distSymbol > 29) return Step::stop;
        const int distanceBits = distanceExtra[std::size_t(distSymbol)];
        if (distanceBits > state.count) return Step::stop;
        const std::size_t distance = distanceBase[std::size_t(distSymbol)] + take(distanceBits);
        if (distance > state.written) return Step::stop;

        makeRoom(matchLength);
        std::uint8_t* to = buffer + state.written;
        const std::uint8_t* from = to - distance;
        if (distance >= 8 && state.written + matchLength + 8 <= capacity) {
            // Eight bytes at a time: each chunk's source lies wholly before its destination, so overlapping
            // references repeat as they must; the few bytes written past the end are overwritten later.
            for (std::size_t i = 0; i < matchLength; i += 8)
                std::memcpy(to + i, from + i, 8);
        } else if (distance < matchLength) {
            for (std::size_t i = 0; i < matchLength; ++i)
                to[i] = from[i];
        } else {
            std::memcpy(to, from, matchLength);
        }
        state.written += matchLength;
    }
}

InflateDecoder::Step InflateDecoder::readDynamicTables(HuffmanTable& literals, HuffmanTable& distances) {
    const int hlitBits = readBits(5);
    if (hlitBits < 0) return Step::stop;
    const int hlit = hlitBits + 257;
    if (hlit > 286) return Step::stop;
    const int hdistBits = readBits(5);
    if (hdistBits < 0) return Step::stop;
    const int hdist = hdistBits + 1;
    const int hclenBits = readBits(4);
    if (hclenBits < 0) return Step::stop;
    const int hclen = hclenBits + 4;

    std::array<std::uint8_t, 19> codeLengthLengths{};
    for (int i = 0; i < hclen; ++i) {
        const int value = readBits(3);
        if (value < 0) return Step::stop;
        codeLengthLengths[codeLengthOrder[std::size_t(i)]] = std::uint8_t(value);
    }
    const HuffmanTable codeLengthTable = buildHuffmanTable(codeLengthLengths.data(), 19, HuffmanKind::codeLengths);

    std::array<std::uint8_t, 286 + 32> lengths{};
    if (readCodeLengths(codeLengthTable, lengths.data(), hlit + hdist) == Step::stop) return Step::stop;
    literals = buildHuffmanTable(lengths.data(), hlit, HuffmanKind::literals);
    distances = buildHuffmanTable(lengths.data() + hlit, hdist, HuffmanKind::literals);
    return Step::ok;
}

InflateDecoder::Step InflateDecoder::readCodeLengths(const HuffmanTable& codeLengthTable, std::uint8_t* lengths,
                                                     int wanted) {
    int filled = 0;
    int previous = 0;
    while (filled < wanted) {
        const int symbol = decodeSymbol(codeLengthTable);
        if (symbol < 0) return Step::stop;
        if (symbol <= 15) {
            lengths[filled++] = std::uint8_t(symbol);
            previous = symbol;
            continue;
        }
        int repeat = 0;
        int value = 0;
        if (symbol == 16) {
            if (filled == 0) return Step::stop;
            const int bits = readBits(2);
            if (bits < 0) return Step::stop;
            repeat = 3 + bits;
            value = previous;
        } else if (symbol == 17) {
            const int bits = readBits(3);
            if (bits < 0) return Step::stop;
            repeat = 3 + bits;
            previous = 0;
        } else if (symbol == 18) {
            const int bits = readBits(7);
            if (bits < 0) return Step::stop;
            repeat = 11 + bits;
            previous = 0;
        } else {
            return Step::stop;
        }
        if (filled + repeat > wanted) return Step::stop;
        std::fill(lengths + filled, lengths + filled + repeat, std::uint8_t(value));
        filled += repeat;
    }
    return Step::ok;
}

QByteArray inflateRaw(const QByteArray& compressed, std::size_t cap) {
    CappedByteSink sink(cap);
    InflateDecoder decoder(compressed.constData(), std::size_t(compressed.size()), sink);
    decoder.inflateAll();
    return sink.takeBytes();
}

} // namespace morvane
