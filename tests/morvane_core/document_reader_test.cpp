#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <string>

#include "morvane_core/document_reader.h"

using namespace morvane;

namespace {

// What the JSON library alone gives: the reading every stored document has had so far.
std::optional<Json> libraryReading(const std::string& text) {
    try {
        Json value = parseJsonOrDiscarded(text);
        if (value.is_discarded()) return std::nullopt;
        return value;
    } catch (const Json::out_of_range&) { // 1e400
        return std::nullopt;
    }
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
