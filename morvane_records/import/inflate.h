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
};

// The sliding window the decoder writes into. An optional limit bounds `written`; passing it raises
// ExpansionLimitError, and the buffer never grows beyond it.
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

    std::size_t bufferCapacity() const { return capacity; }
    const std::uint8_t* data() const { return buffer.get(); }
    std::size_t limit;

private:
    friend class InflateDecoder;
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
    std::size_t size() const override { return static_cast<std::size_t>(collected.size()); }
    std::size_t room() const override { return cap - size(); }
    // Room for the bytes expected (never more than the cap), so that collecting them copies nothing twice.
    void reserve(std::size_t expected) { collected.reserve(qsizetype(std::min(expected, cap))); }
    // Hands over the collected bytes; the sink is empty afterwards.
    QByteArray takeBytes() { return std::exchange(collected, QByteArray()); }

    const std::size_t cap;

private:
    void checkRoom(std::size_t adding) const;
    QByteArray collected;
};

struct HuffmanTable {
    // (code length << 16) | symbol at every index whose low bits are a code; 0 where no code begins.
    std::unique_ptr<std::uint32_t[]> entries;
    int longest = 0;
};

enum class HuffmanKind { codeLengths, literals };
// Builds the canonical table of RFC 1951 from code lengths in symbol order; throws InflateFormatError.
HuffmanTable buildHuffmanTable(const std::uint8_t* lengths, int count, HuffmanKind kind);

class InflateDecoder {
public:
    InflateDecoder(const void* input, std::size_t length, ByteSink& sink);
    // Decodes the whole stream into the sink.
    void inflateAll();

    static constexpr std::size_t windowSize = 32768;
    static constexpr std::size_t flushThreshold = 1048576;
    static constexpr std::size_t freshBufferSize = 2097152;

private:
    enum class Step { ok, stop };
    bool decodeBlock();
    Step copyStoredBlock();
    Step decodeHuffmanBlock(const HuffmanTable& literals, const HuffmanTable& distances);
    Step readDynamicTables(HuffmanTable& literals, HuffmanTable& distances);
    Step readCodeLengths(const HuffmanTable& codeLengthTable, std::uint8_t* lengths, int wanted);
    void flushWindow(std::size_t keep);
    void startWindow(std::size_t capacity, const std::uint8_t* kept, std::size_t keptCount);

    bool fill(int bits);
    int readBits(int bits);
    int decodeSymbol(const HuffmanTable& table);
    void handBackWholeBytes();

    ByteReader input;
    ByteSink& givenSink;
    ByteSink* finalSink = nullptr;
    InflateOutputBuffer* output = nullptr;
    std::unique_ptr<InflateOutputBuffer> window;
    std::uint64_t bitBuffer = 0;
    int bitCount = 0;
};

// Inflates raw DEFLATE bytes into a CappedByteSink of the given cap and gives the bytes.
QByteArray inflateRaw(const QByteArray& compressed, std::size_t cap = CappedByteSink::defaultCap);

} // namespace morvane
