/*
 * Checks the raw DEFLATE decoder from two sides: against streams that zlib compresses, and against
 * streams put together bit by bit for shapes that need exact control. BitWriter lays down the
 * bits, DynamicBlock uses it for a block with its own Huffman codes, and canonicalCodes works
 * those codes out from their lengths. The finished bytes usually go to inflateRaw, whose whole
 * result is compared. Faulty code tables and output over the cap surface as exceptions, while
 * other damage ends the decoding quietly, and the tests keep these outcomes apart. Random input
 * comes from fixed seeds, so a run can be repeated.
 */
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include "support/qt_printers.h"
#include <zlib.h>

#include "morvane_records/import/inflate.h"
#include "support/zip_builder.h"

using namespace morvane;
using morvane::testing::zlibDeflateRaw;

namespace {

// Writes a DEFLATE bit stream by hand: header bits and extra bits least significant first, Huffman codes most
// significant first, as RFC 1951 packs them.
class BitWriter {
public:
    // Takes the low count bits of value, so bits(6, 3) emits 0, 1, 1. Anything above those bits is
    // dropped without notice.
    void bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            bit((value >> i) & 1u);
    }
    // The opposite order of bits(): code(6, 3) emits 1, 1, 0. Mixing the two up still yields a
    // stream, but one with other symbols in it.
    void code(std::uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i)
            bit((code >> i) & 1u);
    }
    // Fixed-code literal or length symbol.
    void fixedSymbol(int symbol) {
        // Each range has its own base and width. Symbol 285 falls in the last one and becomes 0xC0
        // + 5 = 0xC5 in eight bits, while 256, the end of a block, is seven zero bits. Distances
        // are not handled here: in a fixed block the tests write them as plain five-bit codes.
        if (symbol < 144)
            code(0x30 + symbol, 8);
        else if (symbol < 256)
            code(0x190 + symbol - 144, 9);
        else if (symbol < 280)
            code(symbol - 256, 7);
        else
            code(0xC0 + symbol - 280, 8);
    }
    // used is 0 both before the first bit and after a full byte, so an aligned stream gains no
    // padding byte.
    void alignToByte() {
        while (used != 0)
            bit(0);
    }
    // Goes past bit() and leaves used at 0, so a following bit opens a byte of its own.
    void byte(std::uint8_t value) {
        alignToByte();
        out.append(char(value));
    }
    QByteArray finish() {
        alignToByte();
        return out;
    }

private:
    void bit(std::uint32_t b) {
        // used counts the bits taken in the last byte. At 0 a zero byte has to be added first,
        // because the next line only ORs bits in and needs a byte to do it on.
        if (used == 0) out.append('\0');
        out.data()[out.size() - 1] = char(std::uint8_t(out.back()) | (b << used));
        used = (used + 1) & 7;
    }
    QByteArray out;
    int used = 0;
};

// Canonical codes of RFC 1951 for the given lengths.
std::vector<std::uint32_t> canonicalCodes(const std::vector<int>& lengths) {
    std::vector<int> count(16, 0);
    for (int length : lengths)
        if (length) ++count[std::size_t(length)];
    std::vector<std::uint32_t> next(16, 0);
    std::uint32_t code = 0;
    // Finds the first code of each length. With lengths 1, 2 and 2, length 1 starts at 0, then (0
    // + 1) << 1 = 2 starts length 2, which gives the codes 0, 10 and 11.
    for (int bits = 1; bits < 16; ++bits) {
        next[std::size_t(bits)] = code;
        code = (code + std::uint32_t(count[std::size_t(bits)])) << 1;
    }
    std::vector<std::uint32_t> codes(lengths.size(), 0);
    // Equal lengths take consecutive codes in symbol order, which is why a decoder can rebuild the
    // codes from the lengths alone. An unused symbol, with length 0, keeps a placeholder 0 here.
    for (std::size_t i = 0; i < lengths.size(); ++i)
        if (lengths[i]) codes[i] = next[std::size_t(lengths[i])]++;
    return codes;
}

// A dynamic block header whose code-length code gives every length 0-15 a four-bit code.
struct DynamicBlock {
    std::vector<int> literalLengths;  // 257 or more
    std::vector<int> distanceLengths; // 1 or more
    std::vector<std::uint32_t> literalCodes, distanceCodes;

    // Must run before literal() and distance(), since its last step fills the code tables they
    // index. Both length vectors must be complete by then.
    void writeHeader(BitWriter& w, bool last) {
        w.bits(last ? 1 : 0, 1);
        w.bits(2, 2);
        // The counts are stored less their minimum: 257 literal lengths go out as 0, one distance
        // length as 0, and all 19 code-length lengths as 15.
        w.bits(std::uint32_t(literalLengths.size() - 257), 5);
        w.bits(std::uint32_t(distanceLengths.size() - 1), 5);
        w.bits(19 - 4, 4);
        // The format fixes this sequence, so the lengths must be sent in it. The repeat symbols 16
        // to 18 get length 0, which means every length further down is spelled out singly.
        static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        for (int symbol : order)
            w.bits(symbol <= 15 ? 4 : 0, 3);
        // With sixteen codes of length 4, symbol s has the code s.
        for (int length : literalLengths)
            w.code(std::uint32_t(length), 4);
        for (int length : distanceLengths)
            w.code(std::uint32_t(length), 4);
        literalCodes = canonicalCodes(literalLengths);
        distanceCodes = canonicalCodes(distanceLengths);
    }
    // The symbol needs a non-zero length; with length 0 no bits would be written and the symbol
    // would silently be missing.
    void literal(BitWriter& w, int symbol) {
        w.code(literalCodes[std::size_t(symbol)], literalLengths[std::size_t(symbol)]);
    }
    void distance(BitWriter& w, int symbol) {
        w.code(distanceCodes[std::size_t(symbol)], distanceLengths[std::size_t(symbol)]);
    }
};

// One seed gives the same opening bytes whatever the size, because size only decides where the
// text is cut. The few repeated words give a compressor matches, and the numbers between them give
// it literals.
QByteArray xmlLikeData(qsizetype size, quint32 seed) {
    QRandomGenerator random(seed);
    static const char* const words[] = {"<row r=\"", "\"><c r=\"A", "\" t=\"s\"><v>", "</v></c>",   "</row>",
                                        "Plot ",     "Block ",      "Acme Tower",     "2024-03-05", "1500000"};
    QByteArray data;
    // A word has at most 11 characters and a number at most 5, so the last round overshoots by 15
    // bytes at most, well within the spare 64.
    data.reserve(size + 64);
    while (data.size() < size) {
        data.append(words[random.bounded(10)]);
        data.append(QByteArray::number(random.bounded(100000)));
    }
    data.resize(size);
    return data;
}

QByteArray randomData(qsizetype size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(random.bounded(256));
    return data;
}

} // namespace

// Our decoder against zlib's encoder: every level, several window sizes and strategies.
TEST(InflateDecoder, InflatesWhatZlibCompressesAtEveryLevelWindowAndStrategy) {
    struct Input {
        const char* what;
        QByteArray data;
    };
    const std::vector<Input> inputs = {
        {"empty", QByteArray()},
        {"one byte", QByteArray("x")},
        {"xml-like", xmlLikeData(300000, 1)},
        {"random", randomData(70000, 2)},
        {"runs", QByteArray(100000, 'a') + QByteArray(5000, 'b') + randomData(300, 3)},
    };
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const Input& input : inputs) {
        // Five inputs, ten levels, three windows and five strategies make 750 round trips. The
        // window values are powers of two, so 9 limits references to 512 bytes and 15 to 32,768.
        // Level 0 stores the data without compressing it.
        for (int level = 0; level <= 9; ++level) {
            for (int window : {9, 12, 15}) {
                for (int strategy : strategies) {
                    const QByteArray compressed = zlibDeflateRaw(input.data, level, window, strategy);
                    const QByteArray decoded = inflateRaw(compressed);
                    ASSERT_EQ(decoded, input.data)
                        << input.what << " level " << level << " window " << window << " strategy " << strategy;
                }
            }
        }
    }
}

// Several megabytes pass the window's hand-over to the sink many times; back-references reach across it.
TEST(InflateDecoder, InflatesLargeStreamsAcrossWindowHandOvers) {
    const QByteArray data = xmlLikeData(3 * 1048576 + 12345, 7) + randomData(40000, 8) + xmlLikeData(70000, 7);
    for (int level : {1, 6, 9}) {
        // A low memLevel makes zlib close its blocks after few symbols, so the decoder meets many
        // small blocks at 1 and fewer, longer ones at 9.
        for (int memLevel : {1, 9}) {
            const QByteArray compressed = zlibDeflateRaw(data, level, 15, Z_DEFAULT_STRATEGY, memLevel);
            ASSERT_EQ(inflateRaw(compressed), data) << "level " << level << " memLevel " << memLevel;
        }
    }
}

TEST(InflateDecoder, StoredBlocksAreCopiedAndMayBeEmpty) {
    BitWriter w;
    w.bits(0, 1); // not last
    w.bits(0, 2);
    w.alignToByte();
    for (std::uint8_t b : {0, 0, 0xFF, 0xFF})
        w.byte(b); // LEN 0
    w.bits(1, 1);
    w.bits(0, 2);
    w.alignToByte();
    // LEN 5 is followed by its complement 0xFFFA, both low byte first. The empty block before it
    // must leave the reader aligned for this one's header bits.
    for (std::uint8_t b : {5, 0, 0xFA, 0xFF})
        w.byte(b);
    for (char c : QByteArray("hello"))
        w.byte(std::uint8_t(c));
    EXPECT_EQ(inflateRaw(w.finish()), QByteArray("hello"));
}

TEST(InflateDecoder, OverlappingBackReferenceRepeatsTheLastByte) {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    w.fixedSymbol('z');
    // The distance is shorter than the length, so each copied byte becomes the source of the next
    // one. A copy that read its whole source beforehand would fail here. One literal and 258
    // copies make 259 bytes.
    w.fixedSymbol(285); // length 258
    w.code(0, 5);       // distance 1
    w.fixedSymbol(256);
    EXPECT_EQ(inflateRaw(w.finish()), QByteArray(259, 'z'));
}

// After the first hand-over the window keeps exactly 32,768 bytes; a reference to the oldest of them must work.
TEST(InflateDecoder, LongestDistanceRightAfterAHandOverFindsItsSource) {
    const QByteArray payload = randomData(qsizetype(1048576 + InflateDecoder::windowSize), 11);
    BitWriter w;
    // A stored block holds at most 65,535 bytes because LEN has 16 bits. None of these blocks is
    // marked last; the fixed block after the loop ends the stream.
    for (qsizetype at = 0; at < payload.size(); at += 65535) {
        const qsizetype length = std::min<qsizetype>(65535, payload.size() - at);
        w.bits(0, 1);
        w.bits(0, 2);
        w.alignToByte();
        w.byte(std::uint8_t(length & 0xFF));
        w.byte(std::uint8_t(length >> 8));
        w.byte(std::uint8_t(~length & 0xFF));
        w.byte(std::uint8_t((~length >> 8) & 0xFF));
        for (qsizetype i = 0; i < length; ++i)
            w.byte(std::uint8_t(payload[at + i]));
    }
    w.bits(1, 1);
    w.bits(1, 2);
    w.fixedSymbol(257); // length 3
    w.code(29, 5);      // distance base 24,577 ...
    // Distance code 29 carries 13 extra bits, and 32,768 - 24,577 = 8,191 sets all of them, so
    // this is the longest distance the format can express.
    w.bits(32768 - 24577, 13);
    w.fixedSymbol(256);
    const QByteArray decoded = inflateRaw(w.finish());
    // The payload is random, so a source that is off by a byte or more would almost surely show in
    // these three bytes.
    const QByteArray expected = payload + payload.mid(payload.size() - 32768, 3);
    ASSERT_EQ(decoded.size(), expected.size());
    EXPECT_EQ(decoded, expected);
}

TEST(InflateDecoder, DynamicBlockWithoutDistanceCodesOrWithASingleOneBitCode) {
    {
        DynamicBlock block;
        block.literalLengths.assign(257, 0);
        block.literalLengths['a'] = 1;
        block.literalLengths['b'] = 2;
        block.literalLengths[256] = 2;
        // One distance length of 0 declares that the block uses no distances. The literal lengths
        // 1, 2 and 2 form a complete code, so this table must still be accepted.
        block.distanceLengths = {0};
        BitWriter w;
        block.writeHeader(w, true);
        for (int symbol : {int('a'), int('b'), int('a'), 256})
            block.literal(w, symbol);
        EXPECT_EQ(inflateRaw(w.finish()), QByteArray("aba"));
    }
    {
        DynamicBlock block;
        block.literalLengths.assign(258, 0);
        block.literalLengths['a'] = 1;
        block.literalLengths[256] = 2;
        block.literalLengths[257] = 2;
        // A lone one-bit code leaves half the code space unused, yet it is accepted for distances.
        // Its code is 0, which distance(w, 0) writes below.
        block.distanceLengths = {1};
        BitWriter w;
        block.writeHeader(w, true);
        block.literal(w, 'a');
        block.literal(w, 257); // length 3
        block.distance(w, 0);  // distance 1
        block.literal(w, 256);
        EXPECT_EQ(inflateRaw(w.finish()), QByteArray("aaaa"));
    }
}

TEST(InflateDecoder, FaultyCodeTablesFailWithTheirMessages) {
    // Only InflateFormatError is turned into text; another exception escapes and fails the test.
    auto messageOf = [](const std::vector<std::uint8_t>& lengths, HuffmanKind kind) -> std::string {
        try {
            buildHuffmanTable(lengths.data(), int(lengths.size()), kind);
        } catch (const InflateFormatError& error) {
            return error.what();
        }
        return "built";
    };
    // Each code of length n takes 1/2^n of the code space. Three codes of length 1 need 3/2, which
    // is too much, while three of length 2 fill only 3/4 and are incomplete.
    EXPECT_EQ(messageOf({1, 1, 1}, HuffmanKind::literals), "Oversubscribed Huffman table");
    EXPECT_EQ(messageOf({16, 1}, HuffmanKind::literals), "Invalid Huffman code length");
    EXPECT_EQ(messageOf({1}, HuffmanKind::codeLengths), "Incomplete Huffman table");
    EXPECT_EQ(messageOf({2, 2, 2}, HuffmanKind::literals), "Incomplete Huffman table");
    // The same single code is refused for code lengths but allowed for literals, and so is a table
    // with no codes at all. The kind passed in decides.
    EXPECT_EQ(messageOf({1}, HuffmanKind::literals), "built");
    EXPECT_EQ(messageOf({0, 0}, HuffmanKind::literals), "built");

    // The same through a stream: a dynamic block whose code-length code has a single one-bit code.
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(0, 5);
    w.bits(0, 5);
    w.bits(0, 4); // four code-length lengths: 16, 17, 18, 0
    for (int length : {0, 0, 0, 1})
        w.bits(std::uint32_t(length), 3);
    // Filler, so that the decoder has bits to read and fails on the table rather than on the end
    // of the input.
    w.bits(0, 16);
    try {
        inflateRaw(w.finish());
        FAIL() << "no error";
    } catch (const InflateFormatError& error) {
        EXPECT_STREQ(error.what(), "Incomplete Huffman table");
    }
}

// Damaged data stops the decoding quietly with what was decoded before.
TEST(InflateDecoder, DamagedStreamsStopQuietlyWithTheBytesBefore) {
    const QByteArray data = xmlLikeData(200000, 5);
    const QByteArray compressed = zlibDeflateRaw(data, 6);
    for (qsizetype cut : {qsizetype(1), compressed.size() / 3, compressed.size() - 1}) {
        const QByteArray decoded = inflateRaw(compressed.left(cut));
        EXPECT_TRUE(data.startsWith(decoded)) << "cut at " << cut;
        // The last byte may hold nothing but the end of the block.
        if (cut < compressed.size() - 1) {
            EXPECT_LT(decoded.size(), data.size());
        }
    }

    // Blocks without the last-block flag, a reserved block type, a stored block whose LEN and NLEN disagree, and
    // a distance reaching before the first byte.
    BitWriter noLast;
    // The block takes 3 + 24 + 7 = 34 bits, so finish() adds six zero bits. Three of them can be
    // read as another stored block header, but no length bytes follow, and the decoded text must
    // survive that.
    noLast.bits(0, 1);
    noLast.bits(1, 2);
    for (char c : QByteArray("abc"))
        noLast.fixedSymbol(c);
    noLast.fixedSymbol(256);
    EXPECT_EQ(inflateRaw(noLast.finish()), QByteArray("abc"));

    BitWriter reserved;
    reserved.bits(1, 1);
    reserved.bits(3, 2);
    reserved.bits(0xFFFF, 16);
    EXPECT_EQ(inflateRaw(reserved.finish()), QByteArray());

    BitWriter badStored;
    badStored.bits(1, 1);
    badStored.bits(0, 2);
    // NLEN repeats 3 where the complement 0xFFFC belongs, so none of the three data bytes may come
    // out.
    for (int b : {3, 0, 3, 0, int('a'), int('b'), int('c')})
        badStored.byte(std::uint8_t(b));
    EXPECT_EQ(inflateRaw(badStored.finish()), QByteArray());

    BitWriter tooFar;
    tooFar.bits(1, 1);
    tooFar.bits(1, 2);
    tooFar.fixedSymbol('q');
    tooFar.fixedSymbol(257);
    // The q written earlier is kept, and the r after the bad reference must not appear: decoding
    // ends there instead of skipping the fault.
    tooFar.code(1, 5); // distance 2, one byte written
    tooFar.fixedSymbol('r');
    tooFar.fixedSymbol(256);
    EXPECT_EQ(inflateRaw(tooFar.finish()), QByteArray("q"));
}

// One fixed block of references produces the whole output, so the cap must hold inside a single block.
TEST(InflateDecoder, OutputIsCappedAtThirtyTwoMebibytes) {
    auto stream = [](qsizetype extraLiterals) {
        BitWriter w;
        w.bits(1, 1);
        w.bits(1, 2);
        // The first reference needs a byte to copy, so one literal comes first.
        w.fixedSymbol(0);
        // 1 + 130,055 x 258 + 241 = 33,554,432
        for (int i = 0; i < 130055; ++i) {
            w.fixedSymbol(285);
            w.code(0, 5);
        }
        w.fixedSymbol(284);
        // Symbol 284 starts at length 227 and adds five extra bits, here 14, to reach 241.
        w.bits(241 - 227, 5);
        w.code(0, 5);
        for (qsizetype i = 0; i < extraLiterals; ++i)
            w.fixedSymbol(0);
        w.fixedSymbol(256);
        return w.finish();
    };
    // Exactly the cap is still allowed; the single extra literal in the next stream is what tips
    // it over.
    EXPECT_EQ(inflateRaw(stream(0)).size(), qsizetype(CappedByteSink::defaultCap));
    EXPECT_THROW(inflateRaw(stream(1)), ExpansionLimitError);

    // A small cap, through many blocks, and a sink that never holds more than the cap.
    const QByteArray data = xmlLikeData(3 * 1048576, 9);
    CappedByteSink sink(2 * 1048576);
    const QByteArray compressed = zlibDeflateRaw(data, 1);
    InflateDecoder decoder(compressed.constData(), std::size_t(compressed.size()), sink);
    EXPECT_THROW(decoder.inflateAll(), ExpansionLimitError);
    EXPECT_LE(sink.size(), std::size_t(2 * 1048576));
    EXPECT_TRUE(data.startsWith(sink.takeBytes()));
}

TEST(InflateDecoder, SinksCopyBackLikeTheWindow) {
    InflateOutputBuffer window;
    CappedByteSink sink(16);
    for (ByteSink* s : {static_cast<ByteSink*>(&window), static_cast<ByteSink*>(&sink)}) {
        s->writeBytes(reinterpret_cast<const std::uint8_t*>("ab"), 2);
        // The distance comes first, then the length. From "ab", going back 2 for 5 bytes appends
        // "ababa", so the copy wraps over its own output in both sinks.
        s->copyBack(2, 5);
        s->writeByte('!');
    }
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(window.data()), qsizetype(window.size())),
              QByteArray("abababa!"));
    EXPECT_EQ(sink.takeBytes(), QByteArray("abababa!"));
    // Two bytes held and two to copy make four, one more than the cap, so copyBack must enforce
    // the limit as well.
    CappedByteSink small(3);
    small.writeBytes(reinterpret_cast<const std::uint8_t*>("ab"), 2);
    EXPECT_THROW(small.copyBack(1, 2), ExpansionLimitError);
}
