/*
 * Reads numbers and dates out of imported text, answering NaN or an empty optional when the text
 * does not fit. A number is stripped to digits, signs and separators, its separators are reduced
 * to one decimal point, and only text of the right shape is converted. A date is tried as
 * year-month-day with dashes, then as day and month in figures, then year first with other
 * separators or with a month name; the first figure pattern that matches decides, even if its date
 * turns out impossible.
 */
#include "morvane_records/value_parsing.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace morvane {

namespace {

// NaN is unequal even to itself, so results have to be tested with std::isnan, not with ==.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Reads plain ASCII decimal text ("12", "-1.5", ".5", "3.") that the caller has already checked.
double readDecimal(const QString& text) {
    std::string ascii = text.toStdString();
    std::size_t start = 0;
    // std::from_chars takes a leading minus but no plus.
    if (!ascii.empty() && ascii[0] == '+') start = 1;
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data() + start, ascii.data() + ascii.size(), value);
    if (error != std::errc() || end != ascii.data() + ascii.size()) return notANumber;
    return value;
}

bool isKept(QChar c) { return (c >= u'0' && c <= u'9') || c == u'.' || c == u',' || c == u'+' || c == u'-'; }

// The decimal separator is whichever of "," and "." comes last; a lone comma is decimal only before at most two
// digits ("1,50"), so "1,250" stays a thousands separator.
QString normaliseSeparators(QString text) {
    const bool hasComma = text.contains(u',');
    const bool hasPoint = text.contains(u'.');
    if (hasComma && hasPoint) {
        if (text.lastIndexOf(u',') < text.lastIndexOf(u'.')) {
            text.remove(u',');
        } else {
            // "1.234,56" becomes "1234,56" and then "1234.56". Only the first comma is replaced; a
            // second one stays and fails the caller's shape check.
            text.remove(u'.');
            text.replace(text.indexOf(u','), 1, u'.');
        }
    } else if (hasComma) {
        const QStringList parts = text.split(u',');
        if (parts.size() == 2 && parts[1].size() <= 2)
            text = parts[0] + u'.' + parts[1];
        else
            text.remove(u',');
    }
    return text;
}

std::optional<QDate> validDate(int year, int month, int day) {
    // The range check lets only four-digit years through; QDate then rules out days the month
    // lacks, such as 30 February.
    if (year < 1000 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid()) return std::nullopt;
    return date;
}

int group(const QRegularExpressionMatch& match, int n) { return match.captured(n).toInt(); }

std::optional<QDate> parseTextualDate(const QString& text) {
    static const QRegularExpression yearFirst(QStringLiteral(R"(^(\d{4})[/.](\d{1,2})[/.](\d{1,2})(?:[T\s].*)?$)"));
    if (const auto m = yearFirst.match(text); m.hasMatch()) return validDate(group(m, 1), group(m, 2), group(m, 3));

    static const QStringList months = {QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"),
                                       QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"),
                                       QStringLiteral("jul"), QStringLiteral("aug"), QStringLiteral("sep"),
                                       QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    static const QRegularExpression numberToken(QStringLiteral(R"(^(\d{1,4})(?:st|nd|rd|th)?$)"));
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));

    QString lowered = text.toLower();
    lowered.replace(u',', u' ');
    const QStringList tokens = lowered.split(blanks, Qt::SkipEmptyParts);
    std::optional<int> year, month, day;
    for (const QString& token : tokens) {
        // Three letters settle the month, so "Mar", "march" and "Sept" are all understood; the
        // first month found wins.
        if (!month && token.size() >= 3) {
            const qsizetype index = months.indexOf(token.left(3));
            if (index >= 0) {
                month = int(index) + 1;
                continue;
            }
        }
        const auto m = numberToken.match(token);
        if (!m.hasMatch()) continue;
        const QString digits = m.captured(1);
        const int value = digits.toInt();
        // Four digits make a year, fewer a day: "March 5th, 2024" gives month 3, day 5, year 2024.
        // In "5 Mar 24" the 24 is passed over because the day is taken, and without a year there
        // is no date.
        if (digits.size() == 4) {
            if (!year) year = value;
        } else if (value >= 1 && value <= 31 && !day) {
            day = value;
        }
    }
    if (!year || !month || !day) return std::nullopt;
    return validDate(*year, *month, *day);
}

} // namespace

double parseImportNumber(const QString& input) {
    const QString text = input.trimmed();
    if (text.isEmpty()) return notANumber;
    static const QRegularExpression wrapping(QStringLiteral(R"(^\(.*\)$)"));
    // Noted before the filter below drops the parentheses.
    const bool wrapped = wrapping.match(text).hasMatch();

    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text)
        if (isKept(c)) kept.append(c);
    if (kept.isEmpty()) return notANumber;

    kept = normaliseSeparators(kept);
    static const QRegularExpression shape(QStringLiteral(R"(^[+\-]?(\d+\.?\d*|\.\d+)$)"));
    // Signs inside the text survive the filter, so "10-20" is turned away here.
    if (!shape.match(kept).hasMatch()) return notANumber;
    const double value = readDecimal(kept);
    if (std::isnan(value) || std::isinf(value)) return notANumber;
    // Parentheses mean negative whatever the sign inside: "(1,250.00)" gives -1250, and "(-5)"
    // gives -5, not 5.
    return wrapped ? -std::fabs(value) : value;
}

std::optional<QDate> parseImportDate(DateOrder order, const QString& input) {
    (void)order; // only the automatic order exists
    const QString text = input.trimmed();
    if (text.isEmpty()) return std::nullopt;

    static const QRegularExpression isoDate(QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})(?:[T\s].*)?$)"));
    if (const auto m = isoDate.match(text); m.hasMatch()) return validDate(group(m, 1), group(m, 2), group(m, 3));

    static const QRegularExpression numeric(QStringLiteral(R"(^(\d{1,2})[/\-.](\d{1,2})[/\-.](\d{2,4})(?:\s.*)?$)"));
    if (const auto m = numeric.match(text); m.hasMatch()) {
        const int a = group(m, 1);
        const int b = group(m, 2);
        int year = group(m, 3);
        // Two-digit years belong to this century: 24 becomes 2024, 99 becomes 2099.
        if (year < 100) year += 2000;
        // Day first, unless only the month-first reading makes sense (03/25/2024).
        if (b > 12 && a <= 12) return validDate(year, a, b);
        // "05/03/2024" is 5 March. With both figures above 12, as in "25/13/2024", the month is 13
        // and validDate() gives nothing.
        return validDate(year, b, a);
    }
    return parseTextualDate(text);
}

} // namespace morvane
