#include "morvane_records/import/inflate.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#ifdef __linux__
#include <sys/mman.h>
#endif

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

// Table entries: the value in the top 16 bits (literal byte, length or distance base, subtable start), the kind,
// the extra bits to read after the code (for a subtable pointer: the subtable's index bits), and the code length
// in the low 5 bits (for a subtable pointer: the root bits). An entry of 0 begins no code.
constexpr std::uint32_t kindMask = 7u << 12;
constexpr std::uint32_t kindLiteral = 1u << 12; // also every symbol of the code-length code
constexpr std::uint32_t kindLength = 2u << 12;  // also every distance
constexpr std::uint32_t kindEnd = 3u << 12;
constexpr std::uint32_t kindSubtable = 4u << 12;

constexpr std::uint32_t tableEntry(std::uint32_t value, std::uint32_t kind, std::uint32_t extra, std::uint32_t length) {
    return (value << 16) | kind | (extra << 8) | length;
}
constexpr int entryLength(std::uint32_t entry) { return int(entry & 0x1F); }
constexpr int entryExtra(std::uint32_t entry) { return int((entry >> 8) & 0xF); }
constexpr std::uint32_t entryValue(std::uint32_t entry) { return entry >> 16; }

constexpr int rootBitsOf(HuffmanAlphabet alphabet) {
    return alphabet == HuffmanAlphabet::literalLengths ? 11 : alphabet == HuffmanAlphabet::distances ? 8 : 7;
}

// What a symbol means, without its code length; 0 for symbols that end the decoding (286, 287, distances 30, 31).
std::uint32_t symbolEntry(HuffmanAlphabet alphabet, int symbol) {
    switch (alphabet) {
    case HuffmanAlphabet::codeLengths:
        return tableEntry(std::uint32_t(symbol), kindLiteral, 0, 0);
    case HuffmanAlphabet::literalLengths:
        if (symbol < 256) return tableEntry(std::uint32_t(symbol), kindLiteral, 0, 0);
        if (symbol == 256) return tableEntry(0, kindEnd, 0, 0);
        if (symbol <= 285)
            return tableEntry(lengthBase[std::size_t(symbol - 257)], kindLength, lengthExtra[std::size_t(symbol - 257)],
                              0);
        return 0;
    case HuffmanAlphabet::distances:
        if (symbol < 30)
            return tableEntry(distanceBase[std::size_t(symbol)], kindLength, distanceExtra[std::size_t(symbol)], 0);
        return 0;
    }
    return 0;
}

// Byte reversal by table: a table is built for every dynamic block, and a code's bits are reversed for each symbol.
constexpr std::array<std::uint8_t, 256> reversedBytes = [] {
    std::array<std::uint8_t, 256> table{};
    for (int value = 0; value < 256; ++value)
        for (int bit = 0; bit < 8; ++bit)
            if (value & (1 << bit)) table[std::size_t(value)] |= std::uint8_t(0x80 >> bit);
    return table;
}();

std::uint32_t reverseBits(std::uint32_t code, int length) {
    const std::uint32_t reversed = (std::uint32_t(reversedBytes[code & 0xFF]) << 8) | reversedBytes[(code >> 8) & 0xFF];
    return reversed >> (16 - length);
}

// The entry for the input's next bits; a subtable is looked into with the bits after the root.
inline std::uint32_t lookUp(const std::uint32_t* table, std::uint64_t bits, int rootBits) {
    std::uint32_t entry = table[bits & ((std::uint64_t(1) << rootBits) - 1)];
    if ((entry & kindMask) == kindSubtable)
        entry = table[entryValue(entry) + ((bits >> rootBits) & ((std::uint64_t(1) << entryExtra(entry)) - 1))];
    return entry;
}

struct FixedTables {
    std::array<std::uint32_t, huffmanTableCapacity(HuffmanAlphabet::literalLengths)> literals;
    std::array<std::uint32_t, huffmanTableCapacity(HuffmanAlphabet::distances)> distances;
};

// Built on first use, then only read.
const FixedTables& fixedTables() {
    static const FixedTables tables = [] {
        FixedTables built;
        std::array<std::uint8_t, 288> lengths{};
        std::fill(lengths.begin(), lengths.begin() + 144, 8);
        std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
        std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
        std::fill(lengths.begin() + 280, lengths.end(), 8);
        fillHuffmanTable(lengths.data(), 288, HuffmanAlphabet::literalLengths, built.literals.data());
        std::array<std::uint8_t, 32> distanceLengths{};
        distanceLengths.fill(5);
        fillHuffmanTable(distanceLengths.data(), 32, HuffmanAlphabet::distances, built.distances.data());
        return built;
    }();
    return tables;
}

#ifdef __linux__
// Whether the kernel hands out 2 MiB pages to memory that asks for them ("always" or "madvise"; "never" shows
// in brackets when they are off).
bool hugePagesOnRequest() {
    static const bool available = [] {
        char text[128] = {};
        if (FILE* file = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r")) {
            const std::size_t n = std::fread(text, 1, sizeof text - 1, file);
            std::fclose(file);
            text[n] = 0;
        }
        return std::strstr(text, "[always]") != nullptr || std::strstr(text, "[madvise]") != nullptr;
    }();
    return available;
}
#endif

// Fresh memory costs a page fault per 4 KiB when first written, which takes longer than decoding into it. A large
// buffer asks for 2 MiB pages, which fault in 512 times less often as they are written; without them, the pages for
// the declared size are asked for in one call. (Asking for both at once makes the kernel compact memory first, now
// and then for tens of milliseconds.) Only advice: on a kernel without either the pages fault in as written.
void prefaultPages(char* data, std::size_t size) {
#ifdef __linux__
    constexpr std::uintptr_t page = 4096;
    constexpr std::uintptr_t hugePage = 2 * 1024 * 1024;
    if (size < 256 * page) return;
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    if (last <= first) return;
#ifdef MADV_HUGEPAGE
    if (last - first >= 2 * hugePage && hugePagesOnRequest() &&
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) == 0)
        return;
#endif
#ifdef MADV_POPULATE_WRITE
    madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
#else
    (void)data;
    (void)size;
#endif
}

} // namespace

struct InflateDecoder::Tables {
    std::array<std::uint32_t, huffmanTableCapacity(HuffmanAlphabet::literalLengths)> literals;
    std::array<std::uint32_t, huffmanTableCapacity(HuffmanAlphabet::distances)> distances;
    std::array<std::uint32_t, huffmanTableCapacity(HuffmanAlphabet::codeLengths)> codeLengths;
};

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

std::uint8_t* InflateOutputBuffer::directStorage(std::size_t total, std::size_t& capacityOut) {
    reserveFor(total);
    capacityOut = capacity;
    return buffer.get();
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

void CappedByteSink::reserve(std::size_t expected) {
    collected.reserve(qsizetype(std::min(expected, cap)));
    prefaultPages(collected.data(), std::size_t(std::min(expected, cap)));
}

std::uint8_t* CappedByteSink::directStorage(std::size_t total, std::size_t& capacity) {
    if (total > cap) throw ExpansionLimitError();
    std::size_t available = std::size_t(collected.capacity());
    if (total > available) {
        // Doubling keeps the copies few when the declared size was wrong; never past the cap.
        collected.reserve(qsizetype(std::min(cap, std::max({total, available * 2, std::size_t(32768)}))));
        available = std::size_t(collected.capacity());
    }
    // The bytes past those written are storage only; setDirectSize settles the size.
    capacity = std::min(available, cap);
    collected.resize(qsizetype(capacity));
    return reinterpret_cast<std::uint8_t*>(collected.data());
}

int fillHuffmanTable(const std::uint8_t* lengths, int count, HuffmanAlphabet alphabet, std::uint32_t* entries) {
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
        const bool refused = alphabet == HuffmanAlphabet::codeLengths ? longest >= 1 : longest >= 2;
        if (refused) throw InflateFormatError("Incomplete Huffman table");
    }

    // Canonical codes in order of length, then symbol: the symbols are sorted so by counting. Codes longer than
    // the root share a subtable per root prefix; as the codes grow in that order their prefixes never go back, so
    // each subtable is filled in one go. A complete code writes every entry, so only an incomplete one needs the
    // table cleared first.
    std::array<int, 17> nextOfLength{};
    for (int len = 1; len <= 15; ++len)
        nextOfLength[std::size_t(len + 1)] = nextOfLength[std::size_t(len)] + perLength[std::size_t(len)];
    const int coded = nextOfLength[16];
    std::array<std::uint16_t, 320> sorted;
    for (int symbol = 0; symbol < count; ++symbol)
        if (lengths[symbol] > 0) sorted[std::size_t(nextOfLength[lengths[symbol]]++)] = std::uint16_t(symbol);

    const int rootBits = rootBitsOf(alphabet);
    const std::uint32_t rootSize = 1u << rootBits;
    if (left > 0) std::fill(entries, entries + rootSize, 0u);
    const int subtableBits = std::max(0, longest - rootBits);
    std::uint32_t nextSubtable = rootSize;
    std::uint32_t currentPrefix = UINT32_MAX;
    std::uint32_t subtableStart = 0;
    std::uint32_t code = 0;
    int len = 1;
    for (int i = 0; i < coded; ++i) {
        const int symbol = sorted[std::size_t(i)];
        while (len < lengths[symbol]) {
            code <<= 1;
            ++len;
        }
        const std::uint32_t meaning = symbolEntry(alphabet, symbol);
        const std::uint32_t entry = meaning ? meaning | std::uint32_t(len) : 0;
        const std::uint32_t reversed = reverseBits(code, len);
        if (len <= rootBits) {
            for (std::uint32_t index = reversed; index < rootSize; index += 1u << len)
                entries[index] = entry;
        } else {
            const std::uint32_t prefix = reversed & (rootSize - 1);
            if (prefix != currentPrefix) {
                currentPrefix = prefix;
                subtableStart = nextSubtable;
                nextSubtable += 1u << subtableBits;
                if (left > 0) std::fill(entries + subtableStart, entries + nextSubtable, 0u);
                entries[prefix] =
                    tableEntry(subtableStart, kindSubtable, std::uint32_t(subtableBits), std::uint32_t(rootBits));
            }
            const int step = len - rootBits;
            for (std::uint32_t index = reversed >> rootBits; index < (1u << subtableBits); index += 1u << step)
                entries[subtableStart + index] = entry;
        }
        ++code;
    }
    return longest;
}

HuffmanTable buildHuffmanTable(const std::uint8_t* lengths, int count, HuffmanKind kind) {
    const HuffmanAlphabet alphabet =
        kind == HuffmanKind::codeLengths ? HuffmanAlphabet::codeLengths : HuffmanAlphabet::literalLengths;
    HuffmanTable table;
    table.entries.reset(new std::uint32_t[huffmanTableCapacity(alphabet)]());
    table.longest = fillHuffmanTable(lengths, count, alphabet, table.entries.get());
    table.rootBits = rootBitsOf(alphabet);
    return table;
}

InflateDecoder::InflateDecoder(const void* bytes, std::size_t length, ByteSink& givenSink)
    : input(bytes, length), sink(givenSink) {}

InflateDecoder::~InflateDecoder() = default;

void InflateDecoder::makeRoom(std::size_t adding) {
    if (adding <= capacity - written) return;
    if (adding > SIZE_MAX - written) throw ExpansionLimitError();
    sink.setDirectSize(written);
    out = sink.directStorage(written + adding, capacity);
}

void InflateDecoder::inflateAll() {
    bitBuffer = 0;
    bitCount = 0;
    if (input.length == 0) return;
    if (!tables) tables = std::make_unique<Tables>();
    // A window buffer given as the sink is the window itself; any other sink's earlier bytes are out of reach.
    written = sink.size();
    start = dynamic_cast<InflateOutputBuffer*>(&sink) ? 0 : written;
    out = sink.directStorage(written, capacity);
    try {
        while (!input.atEnd())
            if (!decodeBlock()) break;
    } catch (...) {
        sink.setDirectSize(written);
        out = nullptr;
        throw;
    }
    sink.setDirectSize(written);
    out = nullptr;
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

int InflateDecoder::decodeSymbol(const std::uint32_t* table, int rootBits) {
    fill(15);
    const std::uint32_t entry = lookUp(table, bitBuffer, rootBits);
    const int len = entryLength(entry);
    if (entry == 0 || len > bitCount) return -1;
    bitBuffer >>= len;
    bitCount -= len;
    return int(entryValue(entry));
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
        step = decodeHuffmanBlock(fixedTables().literals.data(), fixedTables().distances.data());
        break;
    case 2:
        step = readDynamicTables();
        if (step == Step::ok) step = decodeHuffmanBlock(tables->literals.data(), tables->distances.data());
        break;
    default:
        return false;
    }
    return step == Step::ok && !last;
}

InflateDecoder::Step InflateDecoder::copyStoredBlock() {
    // The stored data start at the next whole byte; whole bytes read ahead go back to the input.
    const int partial = bitCount & 7;
    bitBuffer >>= partial;
    bitCount -= partial;
    input.position -= std::size_t(bitCount >> 3);
    bitCount = 0;
    bitBuffer = 0;
    if (input.remaining() < 4) return Step::stop;
    const std::uint8_t* p = input.data + input.position;
    const unsigned len = unsigned(p[0]) | (unsigned(p[1]) << 8);
    const unsigned nlen = unsigned(p[2]) | (unsigned(p[3]) << 8);
    input.position += 4;
    if (len != (nlen ^ 0xFFFFu) || input.remaining() < len) return Step::stop;
    makeRoom(len);
    if (len > 0) std::memcpy(out + written, input.data + input.position, len);
    written += len;
    input.position += len;
    return Step::ok;
}

InflateDecoder::Step InflateDecoder::decodeHuffmanBlock(const std::uint32_t* literals, const std::uint32_t* distances) {
    constexpr int literalRoot = rootBitsOf(HuffmanAlphabet::literalLengths);
    constexpr int distanceRoot = rootBitsOf(HuffmanAlphabet::distances);
    constexpr std::uint64_t literalMask = (std::uint64_t(1) << literalRoot) - 1;
    // The fast loop needs a whole word of input for each refill and room for the longest match plus the spill of
    // its word-wise copy; near either end the careful loop takes over, one symbol at a time.
    constexpr std::size_t inputMargin = 8;
    constexpr std::size_t outputMargin = 258 + 16;

    // The hot loop works on local copies of the bit reader and the output: stores through the byte pointer may
    // alias any member, so members would be reloaded on every byte. The guard writes the state back on every way
    // out, an expansion error included, so that the bytes decoded so far still reach the sink.
    struct State {
        InflateDecoder& decoder;
        std::uint64_t bits;
        int count;
        std::size_t position;
        std::size_t written;
        ~State() {
            decoder.bitBuffer = bits;
            decoder.bitCount = count;
            decoder.input.position = position;
            decoder.written = written;
        }
    } state{*this, bitBuffer, bitCount, input.position, written};

    const std::uint8_t* const in = input.data;
    const std::size_t inLength = input.length;
    std::uint8_t* buffer = out;
    std::size_t room = capacity;
    const std::size_t first = start;

    auto take = [&](int n) {
        const std::uint32_t value = std::uint32_t(state.bits & ((std::uint64_t(1) << n) - 1));
        state.bits >>= n;
        state.count -= n;
        return value;
    };
    // Whole bytes read ahead go back to the input, for a stored block that may follow.
    auto endOfBlock = [&] {
        state.position -= std::size_t(state.count >> 3);
        state.count &= 7;
        state.bits &= (std::uint64_t(1) << state.count) - 1;
        return Step::ok;
    };
    auto copyMatch = [&](std::size_t distance, std::size_t length) {
        std::uint8_t* to = buffer + state.written;
        const std::uint8_t* from = to - distance;
        if (distance >= 8 && room - state.written >= length + 8) {
            // Eight bytes at a time: each chunk's source lies wholly before its destination, so overlapping
            // references repeat as they must; the few bytes written past the end are overwritten later.
            for (std::size_t i = 0; i < length; i += 8)
                std::memcpy(to + i, from + i, 8);
        } else if (distance == 1) {
            std::memset(to, *from, length);
        } else if (distance < length) {
            for (std::size_t i = 0; i < length; ++i)
                to[i] = from[i];
        } else {
            std::memcpy(to, from, length);
        }
        state.written += length;
    };

    for (;;) {
        while (inLength - state.position >= inputMargin && room - state.written >= outputMargin) {
            // One refill gives at least 56 bits: a literal/length code, its extra bits, a distance code and its
            // extra bits take at most 48.
            std::uint64_t word;
            std::memcpy(&word, in + state.position, 8);
            state.bits |= word << state.count;
            state.position += std::size_t((63 - state.count) >> 3);
            state.count |= 56;

            std::uint32_t entry = lookUp(literals, state.bits, literalRoot);
            if ((entry & kindMask) == kindLiteral) {
                // Up to four literals per refill: the first code takes at most 15 of the 56 bits, and the others,
                // found in the root table alone, at most 11 each.
                take(entryLength(entry));
                buffer[state.written++] = std::uint8_t(entryValue(entry));
                for (int more = 0; more < 3; ++more) {
                    entry = literals[state.bits & literalMask];
                    if ((entry & kindMask) != kindLiteral) break;
                    take(entryLength(entry));
                    buffer[state.written++] = std::uint8_t(entryValue(entry));
                }
                continue;
            }
            if (entry == 0) return Step::stop;
            take(entryLength(entry));
            if ((entry & kindMask) == kindEnd) return endOfBlock();
            const std::size_t length = entryValue(entry) + take(entryExtra(entry));
            const std::uint32_t distanceEntry = lookUp(distances, state.bits, distanceRoot);
            if (distanceEntry == 0) return Step::stop;
            take(entryLength(distanceEntry));
            const std::size_t distance = entryValue(distanceEntry) + take(entryExtra(distanceEntry));
            if (distance > state.written - first) return Step::stop;
            // The margin leaves room for whole words past the match: the usual short matches take three word
            // copies and no loop.
            std::uint8_t* to = buffer + state.written;
            const std::uint8_t* from = to - distance;
            if (distance >= 8) {
                std::memcpy(to, from, 8);
                std::memcpy(to + 8, from + 8, 8);
                std::memcpy(to + 16, from + 16, 8);
                for (std::size_t i = 24; i < length; i += 8)
                    std::memcpy(to + i, from + i, 8);
            } else if (distance == 1) {
                const std::uint64_t repeated = std::uint64_t(*from) * 0x0101010101010101ull;
                for (std::size_t i = 0; i < length; i += 8)
                    std::memcpy(to + i, &repeated, 8);
            } else {
                for (std::size_t i = 0; i < length; ++i)
                    to[i] = from[i];
            }
            state.written += length;
        }

        // The careful loop: every read checks the bits it has, and the output grows as needed.
        if (state.count < 48) {
            if (inLength - state.position >= 8) {
                std::uint64_t word;
                std::memcpy(&word, in + state.position, 8);
                state.bits |= word << state.count;
                state.position += std::size_t((63 - state.count) >> 3);
                state.count |= 56;
            } else {
                while (state.count <= 56 && state.position < inLength) {
                    state.bits |= std::uint64_t(in[state.position++]) << state.count;
                    state.count += 8;
                }
            }
        }
        const std::uint32_t entry = lookUp(literals, state.bits, literalRoot);
        const int length = entryLength(entry);
        if (entry == 0 || length > state.count) return Step::stop;
        take(length);
        const std::uint32_t kind = entry & kindMask;
        auto grow = [&](std::size_t adding) {
            if (adding <= room - state.written) return;
            written = state.written;
            makeRoom(adding);
            buffer = out;
            room = capacity;
        };
        if (kind == kindLiteral) {
            grow(1);
            buffer[state.written++] = std::uint8_t(entryValue(entry));
            continue;
        }
        if (kind == kindEnd) return endOfBlock();
        const int lengthBits = entryExtra(entry);
        if (lengthBits > state.count) return Step::stop;
        const std::size_t matchLength = entryValue(entry) + take(lengthBits);
        const std::uint32_t distanceEntry = lookUp(distances, state.bits, distanceRoot);
        const int distanceLength = entryLength(distanceEntry);
        if (distanceEntry == 0 || distanceLength > state.count) return Step::stop;
        take(distanceLength);
        const int distanceBits = entryExtra(distanceEntry);
        if (distanceBits > state.count) return Step::stop;
        const std::size_t distance = entryValue(distanceEntry) + take(distanceBits);
        if (distance > state.written - first) return Step::stop;
        grow(matchLength);
        copyMatch(distance, matchLength);
    }
}

InflateDecoder::Step InflateDecoder::readDynamicTables() {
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
    fillHuffmanTable(codeLengthLengths.data(), 19, HuffmanAlphabet::codeLengths, tables->codeLengths.data());

    std::array<std::uint8_t, 286 + 32> lengths{};
    if (readCodeLengths(tables->codeLengths.data(), lengths.data(), hlit + hdist) == Step::stop) return Step::stop;
    fillHuffmanTable(lengths.data(), hlit, HuffmanAlphabet::literalLengths, tables->literals.data());
    fillHuffmanTable(lengths.data() + hlit, hdist, HuffmanAlphabet::distances, tables->distances.data());
    return Step::ok;
}

InflateDecoder::Step InflateDecoder::readCodeLengths(const std::uint32_t* codeLengthTable, std::uint8_t* lengths,
                                                     int wanted) {
    int filled = 0;
    int previous = 0;
    while (filled < wanted) {
        const int symbol = decodeSymbol(codeLengthTable, rootBitsOf(HuffmanAlphabet::codeLengths));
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
