/*
 * Checks the two readers for imported cells, one for numbers and one for dates, against tables of
 * text and expected value. Unreadable text is expected as NaN from the number reader and as an
 * empty optional from the date reader.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "morvane_records/value_parsing.h"
#include "support/qt_printers.h"

using namespace morvane;

namespace {

struct NumberCase {
    const char* text;
    double expected; // NaN: not a number
};

TEST(ParseImportNumber, readsTheCommonFormsOfNumbersInCells) {
    const double nan = std::nan("");
    // With both marks present the later one is the decimal mark, so 1,250.50 and 1.250,50 both
    // give 1250.5. A lone comma before three digits groups them (1,250 is 1250), before one or two
    // it is a decimal mark. Parentheses negate once, even around a minus sign.
    const NumberCase cases[] = {
        {"Rs 1,250.50", 1250.5},
        {"1.250,50", 1250.5},
        {"1,5", 1.5},
        {"1,50", 1.5},
        {"1,250", 1250},
        {"1,2,3", 123},
        {"1,234,567.25", 1234567.25},
        {"(300)", -300},
        {"(-300)", -300},
        {"-(300)", -300},
        {"( Rs 1,200 )", -1200},
        {"12.5%", 12.5},
        {"  42  ", 42},
        {"+7", 7},
        {"-0.25", -0.25},
        {".5", 0.5},
        {"3.", 3},
        {"2E3", 23}, // letters go before the text is read, so exponents mean nothing
        {"1.5E-3", nan},
        {"abc", nan},
        {"", nan},
        {"   ", nan},
        {"()", nan},
        {"1.234.567", nan},
        {"1-2", nan},
        {"--5", nan},
        {"+", nan},
        {".", nan},
        {"1e", 1},
        {"٣", nan}, // only ASCII digits count
    };
    for (const auto& c : cases) {
        const double got = parseImportNumber(QString::fromUtf8(c.text));
        // NaN equals nothing, itself included, so these cases need a branch of their own.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(got)) << c.text << " gave " << got;
        else
            EXPECT_DOUBLE_EQ(got, c.expected) << c.text;
    }
}

TEST(ParseImportNumber, anInfiniteReadingIsNotANumber) {
    // Four hundred nines exceed the largest double, about 1.8e308, and would read as infinity. A
    // one with 300 zeros still fits.
    EXPECT_TRUE(std::isnan(parseImportNumber(QString(400, u'9'))));
    EXPECT_DOUBLE_EQ(parseImportNumber(QStringLiteral("1") + QString(300, u'0')), 1e300);
}

struct DateCase {
    const char* text;
    QDate expected; // invalid: nothing
};

TEST(ParseImportDate, readsNumericAndTextualDates) {
    const QDate march5(2024, 3, 5);
    // Slashed dates are read day first unless that gives no valid month: 05/03 is 5 March, but
    // 03/25 is 25 March. Short years such as 24 and 024 mean 2024.
    const DateCase cases[] = {
        {"2024-03-05", march5},
        {"2024-03-05T10:00", march5},
        {"2024-3-5 10:30", march5},
        {" 2024-03-05 ", march5},
        {"05/03/2024", march5},
        {"03/25/2024", QDate(2024, 3, 25)},
        {"25/03/2024", QDate(2024, 3, 25)},
        {"5.3.24", march5},
        {"5-3-024", march5},
        {"05/03/2024 10:30", march5},
        {"2024/3/5", march5},
        {"2024.03.05", march5},
        {"5th March, 2024", march5},
        {"March 5 2024", march5},
        {"05 Mar 2024 10:30", march5},
        {"Tuesday, 5 March 2024", march5},
        {"1st jan 2025", QDate(2025, 1, 1)},
        {"29/02/2024", QDate(2024, 2, 29)},
        {"31/04/2024", {}},
        {"29/02/2023", {}},
        {"2024-02-30", {}},
        {"2024-13-01", {}},
        {"0999-01-01", {}},
        {"13/13/2024", {}},
        {"5/3/999", {}}, // a three-digit year of 100 or more stays below 1000
        {"March 2024", {}},
        {"5 March", {}},
        {"32 March 2024", {}},
        {"2024-03-05x", {}},
        {"hello", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const auto got = parseImportDate(DateOrder::automatic, QString::fromUtf8(c.text));
        // The message dereferences the result, which is fine because it is built only when the
        // expectation fails, that is when a date is present.
        if (!c.expected.isValid())
            EXPECT_FALSE(got.has_value()) << c.text << " gave " << got->toString().toStdString();
        else
            EXPECT_EQ(got, std::optional<QDate>(c.expected)) << c.text;
    }
}

} // namespace
