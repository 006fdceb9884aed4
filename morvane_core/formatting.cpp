/*
 * Turns numbers, money, dates and record values into the texts shown to the user. The append
 * functions do the work and the format functions call them on an empty string, so both give the
 * same text. A formatter is built from the settings on each request, so a changed setting shows in
 * the next text made. Digits are rounded and grouped on the magnitude alone, and the sign is put
 * in front separately.
 */
#include "morvane_core/formatting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "morvane_core/app_controller.h"
#include "morvane_core/record_database.h"
#include "morvane_core/translation.h"

namespace morvane {

namespace {

// Settings that are no object, and a currency that is absent or null, leave the formatter's
// defaults standing.
MoneyFormatter formatterFromSettings(const Json& settings, bool followDecimals) {
    MoneyFormatter formatter;
    if (settings.is_object()) {
        const auto currency = settings.find("currency");
        if (currency != settings.end() && !currency->is_null()) formatter.currency = textForm(*currency);
        if (followDecimals) {
            // Just the number 2 switches decimals on: 2.0 passes as well, while 3 or the text "2"
            // leaves the default.
            const auto decimals = settings.find("decimals");
            if (decimals != settings.end() && decimals->is_number() && decimals->get<double>() == 2)
                formatter.decimals = 2;
        }
    }
    return formatter;
}

std::string printFixed(double value, int decimals) {
    // Most amounts fit the buffer on the stack; a larger one is printed again at its size.
    char buffer[64];
    const int size = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    // snprintf returns the length the whole text needs without its terminator, so 63 still fits
    // the buffer while 64 means the text was cut.
    if (size < int(sizeof buffer)) return std::string(buffer, std::size_t(size));
    // One place more for the terminator, which the resize below takes off again.
    std::string text(std::size_t(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    text.resize(std::size_t(size));
    return text;
}

// True when `value` lies exactly halfway between two neighbours of `decimals` decimals. With the value
// written as odd * 2^e, that happens exactly when e is -(decimals + 1).
bool isExactHalf(double value, int decimals) {
    // Zero has no set bit, so the loop below would never end for it.
    if (value == 0) return false;
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);
    // The fraction lies in [0.5, 1) for a positive value, so scaling by 2^53 gives a whole number
    // holding every bit of the double. 2.5 ends as 5 * 2^-1, an exact half at 0 decimals; 0.125
    // ends as 1 * 2^-3, one at 2 decimals.
    auto mantissa = std::uint64_t(std::ldexp(fraction, 53));
    exponent -= 53;
    while ((mantissa & 1) == 0) {
        mantissa >>= 1;
        ++exponent;
    }
    return exponent == -(decimals + 1);
}

// Fixed-point text of a non-negative finite value, rounded by its exact binary value with halves going up.
// printf rounds exactly too, but sends halves to the even neighbour, so halves are done here.
std::string fixedHalfUp(double value, int decimals) {
    if (!isExactHalf(value, decimals)) return printFixed(value, decimals);
    std::string text = printFixed(value, decimals + 1); // exact: the value has decimals + 1 decimals
    text.pop_back();                                    // the final "5"
    if (!text.empty() && text.back() == '.') text.pop_back();
    // Adds one to the last digit and carries through nines, stepping over the point: 0.125 at 2
    // decimals goes from "0.12" to "0.13".
    int i = int(text.size()) - 1;
    for (; i >= 0; --i) {
        if (text[std::size_t(i)] == '.') continue;
        if (text[std::size_t(i)] == '9') {
            text[std::size_t(i)] = '0';
        } else {
            ++text[std::size_t(i)];
            break;
        }
    }
    // The carry ran off the front, as for 9.5 at 0 decimals, where "9" became "0" and now becomes
    // "10".
    if (i < 0) text.insert(text.begin(), '1');
    return text;
}

} // namespace

MoneyFormatter moneyFormatter(AppController& controller) { return moneyFormatter(controller.database); }

MoneyFormatter moneyFormatter(const RecordDatabase& database) { return formatterFromSettings(database.settings, true); }

MoneyFormatter wholeMoneyFormatter(const RecordDatabase& database) {
    return formatterFromSettings(database.settings, false);
}

void appendNumber(QString& out, const MoneyFormatter& formatter, double number, std::optional<int> decimals) {
    // A negative count is raised to 0, since printf treats a negative precision as none given and
    // would print six decimals.
    const int d = std::max(0, decimals.value_or(formatter.decimals));
    if (std::isnan(number)) {
        out += QLatin1StringView("NaN");
        return;
    }
    // The sign is kept apart because fixedHalfUp takes no negative value; halves therefore go away
    // from zero, and -2.5 at 0 decimals becomes "-3".
    const bool negative = number < 0;
    const double magnitude = std::fabs(number);
    if (std::isinf(magnitude)) {
        out += negative ? QLatin1StringView("-Infinity") : QLatin1StringView("Infinity");
        return;
    }

    const std::string fixed = fixedHalfUp(magnitude, d);
    const auto point = fixed.find('.');
    const std::size_t whole = point == std::string::npos ? fixed.size() : point;
    if (negative) out += u'-';
    // Thousands grouped by commas.
    const std::size_t first = whole % 3 == 0 ? std::min<std::size_t>(3, whole) : whole % 3;
    // The first group has one to three digits, so that the rest divides by three: 1234567 gives
    // "1", then ",234" and ",567".
    out += QLatin1StringView(fixed.data(), qsizetype(first));
    for (std::size_t i = first; i < whole; i += 3) {
        out += u',';
        out += QLatin1StringView(fixed.data() + i, 3);
    }
    if (d > 0 && point != std::string::npos)
        out += QLatin1StringView(fixed.data() + point, qsizetype(fixed.size() - point));
}

void appendMoney(QString& out, const MoneyFormatter& formatter, double number) {
    out += formatter.currency;
    out += u' ';
    // The sign comes after the currency, as in "Rs -1,200".
    appendNumber(out, formatter, number, formatter.decimals);
}

void appendDate(QString& out, const std::optional<QDate>& date) {
    // This check also guards the month lookup below, as an invalid date has month 0 and would
    // index before the table.
    if (!date || !date->isValid()) return;
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[32];
    const int size =
        std::snprintf(text, sizeof text, "%02d %s %d", date->day(), months[date->month() - 1], date->year());
    out += QLatin1StringView(text, size);
}

QString formatNumber(const MoneyFormatter& formatter, double number, std::optional<int> decimals) {
    QString text;
    appendNumber(text, formatter, number, decimals);
    return text;
}

QString formatMoney(const MoneyFormatter& formatter, double number) {
    QString text;
    appendMoney(text, formatter, number);
    return text;
}

QString formatDate(const std::optional<QDate>& date) {
    QString text;
    appendDate(text, date);
    return text;
}

QString formatValue(AppController& controller, const Json& value, bool money) {
    if (value.is_null() || value.is_discarded()) return {};
    if (!value.is_number()) return translateText(textForm(value));
    const double number = value.get<double>();
    if (money) return formatMoney(moneyFormatter(controller), number);
    // Plain numbers ignore the decimals setting: 12 gives "12" and 12.5 gives "12.50".
    return formatNumber(moneyFormatter(controller), number, std::fmod(number, 1.0) == 0 ? 0 : 2);
}

QString formatValue(AppController& controller, const std::optional<QDate>& date) {
    (void)controller;
    return formatDate(date);
}

// Numbers and counts go through the Json overload, so both follow its rules for money and
// decimals; a cell holding none of these four types gives an empty text.
QString formatValue(AppController& controller, const Cell& value, bool money) {
    if (const auto* number = std::get_if<double>(&value)) return formatValue(controller, Json(*number), money);
    if (const auto* count = std::get_if<long long>(&value)) return formatValue(controller, Json(*count), money);
    if (const auto* text = std::get_if<QString>(&value)) return translateText(*text);
    if (const auto* date = std::get_if<QDate>(&value)) return formatDate(*date);
    return {};
}

} // namespace morvane
