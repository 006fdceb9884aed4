/*
 * Pins the exact text produced for numbers, money amounts and dates, mostly through tables of
 * inputs and expected strings. The money tests build on the number tests: an amount is the
 * currency, a space and the formatted number. A formatter's currency and decimals come either from
 * the test itself or from a database's settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "morvane_core/formatting.h"
#include "morvane_core/record_database.h"
#include "support/qt_printers.h"

using namespace morvane;

namespace {

TEST(FormatNumber, roundsTheExactValueWithHalvesUpAndGroupsThousands) {
    struct Case {
        double number;
        int decimals;
        const char* expected;
    };
    // Rounding works on the value the double really holds: 0.125 is exact, so it is a true half
    // and gives 0.13, while 9.995 is stored a little lower and gives 9.99. Negative halves move
    // away from zero, so -2.5 gives -3.
    const Case cases[] = {
        {0, 2, "0.00"},
        {-0.0, 2, "0.00"},
        {999, 0, "999"},
        {1000, 0, "1,000"},
        {2500000.4, 0, "2,500,000"},
        {-1500, 0, "-1,500"},
        {7654321, 0, "7,654,321"},
        {123456.789, 2, "123,456.79"},
        {0.5, 0, "1"}, // exact halves go up, not to the even neighbour
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {0.125, 2, "0.13"},
        {999999.5, 0, "1,000,000"},
        {9.995, 2, "9.99"}, // held slightly below itself
        {1.005, 2, "1.00"},
        {2.675, 2, "2.67"},
        {0.1 + 0.2, 2, "0.30"},
        {-250.5, 0, "-251"},
        {-0.001, 2, "-0.00"}, // the sign is that of the unrounded value
        {1e21, 0, "1,000,000,000,000,000,000,000"},
        {12.5, 3, "12.500"},
        {std::numeric_limits<double>::quiet_NaN(), 2, "NaN"},
        {-std::numeric_limits<double>::quiet_NaN(), 0, "NaN"},
    };
    // Its own decimals play no part, since each case passes a count.
    const MoneyFormatter formatter;
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(formatter, c.number, c.decimals).toStdString(), c.expected) << c.number;
}

TEST(FormatNumber, takesTheFormattersDecimalsUnlessGiven) {
    const MoneyFormatter twoDecimals{"Rs", 2};
    EXPECT_EQ(formatNumber(twoDecimals, 1500), "1,500.00");
    // An explicit 0 is a real choice and overrides the formatter's 2; it doesn't count as "not
    // given".
    EXPECT_EQ(formatNumber(twoDecimals, 1500, 0), "1,500");
}

TEST(FormatMoney, putsTheCurrencyBeforeTheRoundedAmount) {
    EXPECT_EQ(formatMoney({"Rs", 2}, 1500), "Rs 1,500.00");
    EXPECT_EQ(formatMoney({"Rs", 0}, 1500), "Rs 1,500");
    EXPECT_EQ(formatMoney({"Rs", 0}, -250.5), "Rs -251");
    EXPECT_EQ(formatMoney({"USD", 0}, 1500), "USD 1,500");
    // The space stays even when the currency is empty.
    EXPECT_EQ(formatMoney({"", 0}, 5), " 5");
}

TEST(MoneyFormatters, followTheSettingsWhileThePrintedOnesStayWhole) {
    struct Case {
        const char* settings;
        const char* currency;
        int screenDecimals;
    };
    // Decimals of 2 count only as a number, whether written 2 or 2.0; the text "2" and the number
    // 3 both fall back to 0. For the currency, null falls back to "Rs", but an empty text is kept
    // and the number 5 becomes "5".
    const Case cases[] = {
        {R"({})", "Rs", 0},
        {R"({"decimals": 2})", "Rs", 2},
        {R"({"decimals": 2.0})", "Rs", 2},
        {R"({"decimals": "2"})", "Rs", 0},
        {R"({"decimals": 3})", "Rs", 0},
        {R"({"currency": "USD"})", "USD", 0},
        {R"({"currency": ""})", "", 0},
        {R"({"currency": 5})", "5", 0},
        {R"({"currency": null})", "Rs", 0},
    };
    for (const auto& c : cases) {
        // A new database for each case, so no setting carries over from the one before.
        RecordDatabase database;
        database.settings = Json::parse(c.settings);
        const MoneyFormatter screen = moneyFormatter(database);
        const MoneyFormatter printed = wholeMoneyFormatter(database);
        EXPECT_EQ(screen.currency.toStdString(), c.currency) << c.settings;
        EXPECT_EQ(screen.decimals, c.screenDecimals) << c.settings;
        EXPECT_EQ(printed.currency, screen.currency) << c.settings;
        EXPECT_EQ(printed.decimals, 0) << c.settings;
    }
}

// No date and an invalid QDate both give an empty text.
TEST(FormatDate, writesDayMonthAbbreviationAndYear) {
    EXPECT_EQ(formatDate(QDate(2025, 1, 1)), "01 Jan 2025");
    EXPECT_EQ(formatDate(QDate(2024, 3, 5)), "05 Mar 2024");
    EXPECT_EQ(formatDate(QDate(2024, 12, 31)), "31 Dec 2024");
    EXPECT_EQ(formatDate(std::nullopt), "");
    EXPECT_EQ(formatDate(QDate()), "");
}

} // namespace
