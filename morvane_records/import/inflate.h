#pragma once

#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

// Raw DEFLATE decoding for the workbook import. Damaged data ends the decoding quietly with what was decoded so
// far; only faulty code tables and the expansion cap raise.
namespace morvane {

class ExpansionLimitError : public std::runtime_error {
public:
    ExpansionLimitError() : std::runtime_error("Expansion limit exceeded") {}
};

// A faulty Huffman code table.
class InflateFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whole-byte reads over borrowed bytes; the position may move back.
struct ByteReader {
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    std::size_t position = 0;

    ByteReader() = default;
    ByteReader(const void* bytes, std::size_t size) : data(static_cast<const std::uint8_t*>(bytes)), length(size) {}
    std::size_t remaining() const { return length - position; }
    bool atEnd() const { return position >= length; }
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void writeByte(std::uint8_t byte) = 0;
    virtual void writeBytes(const std::uint8_t* bytes, std::size_t count) = 0;
    // From the reader's position to its end; the reader is not advanced.
    void writeRest(const ByteReader& reader) { writeBytes(reader.data + reader.position, reader.remaining()); }
    virtual void copyBack(std::size_t distance, std::size_t length) = 0;
    virtual std::size_t size() const = 0;
    // How many more bytes the sink accepts.
    virtual std::size_t room() const { return SIZE_MAX; }

    // The decoder writes straight into the sink's own storage, so that no decoded byte is copied a second time.
    // `directStorage` makes room for `total` bytes (raising ExpansionLimitError past the sink's limit), keeps the
    // bytes held, and gives the storage and its capacity; `setDirectSize` tells how many of its bytes are written.
    virtual std::uint8_t* directStorage(std::size_t total, std::size_t& capacity) = 0;
    virtual void setDirectSize(std::size_t size) = 0;
};

// A growing byte buffer the decoder can also write into directly. An optional limit bounds `written`; passing it
// raises ExpansionLimitError, and the buffer never grows beyond it.
class InflateOutputBuffer final : public ByteSink {
public:
    static constexpr std::size_t noLimit = SIZE_MAX;

    explicit InflateOutputBuffer(std::size_t capacity = 0, std::size_t limit = noLimit);

    void writeByte(std::uint8_t byte) override {
        if (written == capacity) reserveFor(written + 1);
        buffer[written++] = byte;
    }
    void writeBytes(const std::uint8_t* bytes, std::size_t count) override;
    void copyBack(std::size_t distance, std::size_t length) override;
    std::size_t size() const override { return written; }
    std::size_t room() const override { return limit - written; }
    std::uint8_t* directStorage(std::size_t total, std::size_t& capacityOut) override;
    void setDirectSize(std::size_t size) override { written = size; }

    std::size_t bufferCapacity() const { return capacity; }
    const std::uint8_t* data() const { return buffer.get(); }
    std::size_t limit;

private:
    // Makes room for `total` written bytes.
    void reserveFor(std::size_t total);

    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t capacity = 0;
    std::size_t written = 0;
};

// Collects the decoded bytes and refuses to hold more than `cap`.
class CappedByteSink final : public ByteSink {
public:
    static constexpr std::size_t defaultCap = 33554432;

    explicit CappedByteSink(std::size_t capBytes = defaultCap) : cap(capBytes) {}

    void writeByte(std::uint8_t byte) override;
    void writeBytes(const std::uint8_t* bytes, std::size_t count) override;
    void copyBack(std::size_t distance, std::size_t length) override;
    std::size_t size() const override { return std::size_t(collected.size()); }
    std::size_t room() const override { return cap - size(); }
    std::uint8_t* directStorage(std::size_t total, std::size_t& capacity) override;
    void setDirectSize(std::size_t size) override { collected.resize(qsizetype(size)); }
    // Room for the bytes expected (never more than the cap), so that collecting them copies nothing twice.
    void reserve(std::size_t expected);
    // Hands over the collected bytes; the sink is empty afterwards.
    QByteArray takeBytes() { return std::exchange(collected, QByteArray()); }

    const std::size_t cap;

private:
    void checkRoom(std::size_t adding) const;
    QByteArray collected;
};

// A decoding table: the low `rootBits` bits of the input index `entries`; codes longer than that continue in a
// subtable that the root entry points to. An entry packs the symbol's meaning (a literal byte, a length or
// distance base with its extra bits, the end of the block) and the code's whole length; 0 where no code begins.
struct HuffmanTable {
    std::unique_ptr<std::uint32_t[]> entries;
    int longest = 0;
    int rootBits = 0;
};

enum class HuffmanKind { codeLengths, literals };
// The alphabet a table decodes, which gives its entries their meaning.
enum class HuffmanAlphabet { codeLengths, literalLengths, distances };

// The most entries a table of each alphabet can need.
constexpr std::size_t huffmanTableCapacity(HuffmanAlphabet alphabet) {
    return alphabet == HuffmanAlphabet::literalLengths ? (1u << 11) + 288 * (1u << 4)
           : alphabet == HuffmanAlphabet::distances    ? (1u << 8) + 32 * (1u << 7)
                                                       : (1u << 7);
}

// Builds the canonical table of RFC 1951 from code lengths in symbol order into `entries` (room for
// huffmanTableCapacity); gives the longest code length. Throws InflateFormatError for a faulty code: a length
// above 15, an oversubscribed code, or an incomplete one (always for the code-length code, for the others only
// when a code is longer than one bit).
int fillHuffmanTable(const std::uint8_t* lengths, int count, HuffmanAlphabet alphabet, std::uint32_t* entries);
// The same into a table of its own; `kind` literals builds a literal/length table.
HuffmanTable buildHuffmanTable(const std::uint8_t* lengths, int count, HuffmanKind kind);

class InflateDecoder {
public:
    InflateDecoder(const void* input, std::size_t length, ByteSink& sink);
    ~InflateDecoder();
    // Decodes the whole stream into the sink.
    void inflateAll();

    // Back-references reach at most this far.
    static constexpr std::size_t windowSize = 32768;

private:
    enum class Step { ok, stop };
    struct Tables;
    bool decodeBlock();
    Step copyStoredBlock();
    Step decodeHuffmanBlock(const std::uint32_t* literals, const std::uint32_t* distances);
    Step readDynamicTables();
    Step readCodeLengths(const std::uint32_t* codeLengthTable, std::uint8_t* lengths, int wanted);
    // Room for `adding` more bytes after `written`.
    void makeRoom(std::size_t adding);

    bool fill(int bits);
    int readBits(int bits);
    int decodeSymbol(const std::uint32_t* table, int rootBits);

    ByteReader input;
    ByteSink& sink;
    std::unique_ptr<Tables> tables;
    // The sink's storage while decoding: `written` bytes of `capacity`, the stream's own from `start` on.
    std::uint8_t* out = nullptr;
    std::size_t written = 0;
    std::size_t capacity = 0;
    std::size_t start = 0;
    std::uint64_t bitBuffer = 0;
    int bitCount = 0;
};

// Inflates raw DEFLATE bytes into a CappedByteSink of the given cap and gives the bytes.
QByteArray inflateRaw(const QByteArray& compressed, std::size_t cap = CappedByteSink::defaultCap);

} // namespace morvane
