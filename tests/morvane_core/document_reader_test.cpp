#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <string>

#include "morvane_core/document_reader.h"

using namespace morvane;

namespace {

// What the JSON library alone gives: the reading every stored document has had so far.
std::optional<Json> libraryReading(const std::string& text) {
    Json value = parseJsonOrDiscarded(text);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

// Same value, same number kinds, same member order, same text when written again.
void expectSameReading(const std::string& text) {
    const std::optional<Json> expected = libraryReading(text);
    const std::optional<Json> actual = parseDocumentText(text);
    ASSERT_EQ(actual.has_value(), expected.has_value()) << text;
    if (!expected) return;
    EXPECT_EQ(*actual, *expected) << text;
    EXPECT_EQ(actual->dump(), expected->dump()) << text;
    const auto kinds = [](const Json& value) {
        std::string out;
        std::function<void(const Json&)> walk = [&](const Json& v) {
            out += std::to_string(int(v.type()));
            for (const auto& child : v)
                if (v.is_structured()) walk(child);
        };
        walk(value);
        return out;
    };
    EXPECT_EQ(kinds(*actual), kinds(*expected)) << text;
}

TEST(DocumentReaderTest, readsEveryTextAsTheJsonLibraryDoes) {
    const std::string cases[] = {
        // the stored shapes
        R"([{"id":"gs1hnx62o00","unit":"u1","price":2500000,"down":500000.5,"date":"2024-03-05","dealer":null}])",
        R"({"business":"Acme","decimals":2,"flag":true})",
        R"({"bookings":12,"payments":40})",
        "[]",
        "{}",
        // numbers: the kinds the library keeps
        "[0,-0,-1,1.0,-0.0,1e2,1E-2,-9223372036854775808,9223372036854775807,18446744073709551615]",
        "[18446744073709551616,-9223372036854775809,1e400,123456789012345678901234567890]",
        "[-0 , -0]",
        R"({"a":-0})",
        R"(["-0","2024-01-02"])",
        // repeated members: the last value in the first place
        R"({"a":1,"b":2,"a":3})",
        R"([{"id":"x","id":"y","v":1}])",
        // texts
        R"(["caf\u00e9","\ud83d\ude00","tab\tin","\u0000","\/"])",
        "[\"caf\xc3\xa9\"]",
        // what the library refuses
        "[\"caf\xe9\"]",
        "[\"\\ud800\"]",
        "[\"a\x01\"]",
        "[1,]",
        "[01]",
        "[1] x",
        "",
        "   ",
        "nul",
        // a byte-order mark and blank space
        "\xEF\xBB\xBF[1]",
        " \n[ 1 ,\t2 ]\r\n",
        // nesting: up to the bound, and past it
        std::string(256, '[') + std::string(256, ']'),
        std::string(257, '[') + std::string(257, ']'),
        // a large object: repeats found through the set of names seen
        R"({"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10,"k11":11,"k12":12,"k13":13,"k14":14,"k15":15,"k16":16,"k3":33})",
    };
    for (const std::string& text : cases)
        expectSameReading(text);
}

// A number past a double's range is JSON to the grammar but no value the library can hold; every reader that
// expects a parse error for what it cannot read gets one.
TEST(DocumentReaderTest, numbersPastADoubleAreParseErrors) {
    EXPECT_THROW(parseJson("[1e400]"), Json::parse_error);
    EXPECT_THROW(parseJson(R"({"cursor":-1e400})"), Json::parse_error);
    EXPECT_TRUE(parseJsonOrDiscarded("[1e400]").is_discarded());
}

TEST(DocumentReaderTest, tableRowsKeepTheirIdsOrGetNewOnesInPlace) {
    const std::string text =
        R"([{"id":"a","x":1},5,{"x":2},{"id":7,"x":3},{"id":"","x":4},{"id":"b","id":"c"},{"id":null},[1]])";
    const std::optional<std::vector<Record>> rows = tableRecords(text, "units");
    ASSERT_TRUE(rows);
    QStringList ids;
    for (const Record& record : *rows) {
        ids << record.id;
        EXPECT_EQ(record.tableKey, "units");
        EXPECT_FALSE(record.values.contains("id")) << record.id.toStdString();
    }
    // An empty id: the row has none that can be used, and gets a new one from the load.
    EXPECT_EQ(ids, (QStringList{"a", "", "7", "", "c", ""}));
    EXPECT_EQ((*rows)[0].values, (Json{{"x", 1}}));

    EXPECT_FALSE(tableRecords(R"({"id":"a"})", "units"));
    EXPECT_FALSE(tableRecords("[{", "units"));
}

TEST(DocumentReaderTest, largeTablesReadOnSeveralThreadsKeepTheirOrder) {
    std::string text = "[";
    constexpr int count = 100000;
    for (int i = 0; i < count; ++i) {
        if (i) text += ',';
        text += R"({"id":"r)" + std::to_string(i) + R"(","amount":)" + std::to_string(i) + "}";
    }
    text += ']';
    const std::optional<std::vector<Record>> rows = tableRecords(text, "payments");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), std::size_t(count));
    for (int i = 0; i < count; i += 997) {
        EXPECT_EQ((*rows)[std::size_t(i)].id, QStringLiteral("r%1").arg(i));
        EXPECT_EQ((*rows)[std::size_t(i)].values["amount"], i);
    }
}

} // namespace

namespace {

// The records the JSON library's reading of a table document gives, for rows with a text id.
std::optional<std::vector<Record>> libraryRecords(const std::string& text, const QString& tableKey) {
    const std::optional<Json> rows = libraryReading(text);
    if (!rows || !rows->is_array()) return std::nullopt;
    std::vector<Record> records;
    for (Json row : *rows) {
        if (!row.is_object()) continue;
        const QString id = fromUtf8(row["id"].get<std::string>());
        row.erase("id");
        records.push_back(Record{tableKey, id, std::move(row)});
    }
    return records;
}

// A table document of a few megabytes, so that it is read in pieces; `row` gives the text of row i.
std::string largeTable(const std::function<std::string(int)>& row, int count = 60000) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        if (i) text += ',';
        text += row(i);
    }
    return text += ']';
}

} // namespace

TEST(DocumentReaderTest, largeTablesReadInPiecesGiveWhatTheLibraryGives) {
    const auto plain = [](int i) {
        return R"({"id":"r)" + std::to_string(i) + R"(","amount":)" + std::to_string(i) + R"(,"note":"n"})";
    };
    struct Case {
        const char* what;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"plain rows", largeTable(plain)},
        {"texts holding what looks like a cut between rows",
         largeTable([](int i) { return R"({"id":"r)" + std::to_string(i) + R"(","note":"a},{b},{\"id\":1"})"; })},
        {"rows holding arrays of objects",
         largeTable([](int i) { return R"({"id":"r)" + std::to_string(i) + R"(","parts":[{"a":1},{"id":"x"}]})"; })},
        {"the same id in far apart rows: the last values in the first place", largeTable([](int i) {
             return R"({"id":"r)" + std::to_string(i % 45000) + R"(","v":)" + std::to_string(i) + "}";
         })},
        {"blank space and rows that are not objects", " \n[ " +
                                                          largeTable(
                                                              [](int i) {
                                                                  if (i % 7 == 0) return std::string("5");
                                                                  return R"({"id":"r)" + std::to_string(i) +
                                                                         (i % 2 ? R"("} )" : R"("})");
                                                              },
                                                              100000)
                                                              .substr(1) +
                                                          " \n"},
        {"a signed zero far inside", largeTable([](int i) {
             return R"({"id":"r)" + std::to_string(i) + R"(","v":)" + (i == 59000 ? "-0" : "0") + "}";
         })},
        {"a fault far inside",
         largeTable([&](int i) { return i == 59000 ? std::string(R"({"id":"r",})") : plain(i); })},
        {"not closed", largeTable(plain).substr(0, 1500000)},
    };
    for (const Case& c : cases) {
        ASSERT_GT(c.text.size(), std::size_t(1) << 20) << c.what;
        const std::optional<std::vector<Record>> expected = libraryRecords(c.text, "payments");
        const std::optional<std::vector<Record>> rows = tableRecords(c.text, "payments");
        ASSERT_EQ(rows.has_value(), expected.has_value()) << c.what;
        if (!expected) continue;
        // Duplicates are the table's to merge: the rows come in document order.
        EXPECT_TRUE(*rows == *expected) << c.what;
        const auto parts = tableRecordParts(c.text, "payments");
        ASSERT_TRUE(parts);
        std::size_t total = 0;
        for (const auto& part : *parts)
            total += part.size();
        EXPECT_EQ(total, expected->size()) << c.what;
    }
    EXPECT_GT(tableRecordParts(cases[0].text, "payments")->size(), 1u) << "a large table is read in pieces";
    // A signed zero is the JSON library's kind of number (equality alone takes every zero for the same).
    const auto signedZero = tableRecords(cases[5].text, "payments");
    EXPECT_EQ((*signedZero)[59000].values["v"].type(),
              (*libraryRecords(cases[5].text, "payments"))[59000].values["v"].type());
    EXPECT_EQ((*signedZero)[1].values["v"].type(), Json::value_t::number_unsigned);
}
