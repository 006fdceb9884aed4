#pragma once

#include <QDate>
#include <QString>
#include <optional>

#include "morvane_core/json.h"
#include "morvane_records/schema.h"

namespace morvane {

class AppController;
class RecordDatabase;

struct MoneyFormatter {
    QString currency = QStringLiteral("Rs");
    int decimals = 0;
};

// For screens: the settings' currency (else "Rs") and 2 decimals when the setting "decimals" is the number 2.
MoneyFormatter moneyFormatter(AppController& controller);
MoneyFormatter moneyFormatter(const RecordDatabase& database);
// For the printed documents: whole amounts always.
MoneyFormatter wholeMoneyFormatter(const RecordDatabase& database);

QString formatNumber(const MoneyFormatter& formatter, double number, std::optional<int> decimals = std::nullopt);
QString formatMoney(const MoneyFormatter& formatter, double number);
QString formatDate(const std::optional<QDate>& date);
// The same texts appended to `out`, for texts made of many parts.
void appendNumber(QString& out, const MoneyFormatter& formatter, double number, std::optional<int> decimals);
void appendMoney(QString& out, const MoneyFormatter& formatter, double number);
void appendDate(QString& out, const std::optional<QDate>& date);
// A value of a record or a computed cell: nothing, a date, a text/boolean (translated) or a number.
QString formatValue(AppController& controller, const Json& value, bool money);
QString formatValue(AppController& controller, const std::optional<QDate>& date);
// A computed cell of a list column, report or section.
QString formatValue(AppController& controller, const Cell& value, bool money);

} // namespace morvane
