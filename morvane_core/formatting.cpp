#include "morvane_core/formatting.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "morvane_core/app_controller.h"
#include "morvane_core/record_database.h"
#include "morvane_core/translation.h"

namespace morvane {

namespace {

MoneyFormatter formatterFromSettings(const Json& settings, bool followDecimals) {
    MoneyFormatter formatter;
    if (settings.is_object()) {
        const auto currency = settings.find("currency");
        if (currency != settings.end() && !currency->is_null()) formatter.currency = textForm(*currency);
        if (followDecimals) {
            const auto decimals = settings.find("decimals");
            if (decimals != settings.end() && decimals->is_number() && decimals->get<double>() == 2)
                formatter.decimals = 2;
        }
    }
    return formatter;
}

std::string printFixed(double value, int decimals) {
    const int size = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    std::string text(std::size_t(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    text.resize(std::size_t(size));
    return text;
}

// True when `value` lies exactly halfway between two neighbours of `decimals` decimals. With the value
// written as odd * 2^e, that happens exactly when e is -(decimals + 1).
bool isExactHalf(double value, int decimals) {
    if (value == 0) return false;
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);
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
    if (i < 0) text.insert(text.begin(), '1');
    return text;
}

std::string groupThousands(const std::string& digits) {
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    const std::size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    grouped += digits.substr(0, first);
    for (std::size_t i = first; i < digits.size(); i += 3) {
        grouped += ',';
        grouped += digits.substr(i, 3);
    }
    return grouped;
}

} // namespace

MoneyFormatter moneyFormatter(AppController& controller) { return moneyFormatter(controller.database); }

MoneyFormatter moneyFormatter(const RecordDatabase& database) { return formatterFromSettings(database.settings, true); }

MoneyFormatter wholeMoneyFormatter(const RecordDatabase& database) {
    return formatterFromSettings(database.settings, false);
}

QString formatNumber(const MoneyFormatter& formatter, double number, std::optional<int> decimals) {
    const int d = std::max(0, decimals.value_or(formatter.decimals));
    if (std::isnan(number)) return QStringLiteral("NaN");
    const bool negative = number < 0;
    const double magnitude = std::fabs(number);
    if (std::isinf(magnitude)) return negative ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");

    const std::string fixed = fixedHalfUp(magnitude, d);
    const auto point = fixed.find('.');
    std::string text = negative ? "-" : "";
    text += groupThousands(fixed.substr(0, point));
    if (d > 0 && point != std::string::npos) text += fixed.substr(point);
    return QString::fromStdString(text);
}

QString formatMoney(const MoneyFormatter& formatter, double number) {
    return formatter.currency + u' ' + formatNumber(formatter, number, formatter.decimals);
}

QString formatDate(const std::optional<QDate>& date) {
    if (!date || !date->isValid()) return {};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QStringLiteral("%1 %2 %3")
        .arg(date->day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(months[date->month() - 1]))
        .arg(date->year());
}

QString formatValue(AppController& controller, const Json& value, bool money) {
    if (value.is_null() || value.is_discarded()) return {};
    if (!value.is_number()) return translateText(textForm(value));
    const double number = value.get<double>();
    if (money) return formatMoney(moneyFormatter(controller), number);
    return formatNumber(moneyFormatter(controller), number, std::fmod(number, 1.0) == 0 ? 0 : 2);
}

QString formatValue(AppController& controller, const std::optional<QDate>& date) {
    (void)controller;
    return formatDate(date);
}

QString formatValue(AppController& controller, const Cell& value, bool money) {
    if (const auto* number = std::get_if<double>(&value)) return formatValue(controller, Json(*number), money);
    if (const auto* count = std::get_if<long long>(&value)) return formatValue(controller, Json(*count), money);
    if (const auto* text = std::get_if<QString>(&value)) return translateText(*text);
    if (const auto* date = std::get_if<QDate>(&value)) return formatDate(*date);
    return {};
}

} // namespace morvane
