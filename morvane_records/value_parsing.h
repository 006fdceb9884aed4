#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace morvane {

enum class DateOrder { automatic };

// A number out of text with currency, blanks, separators, decimal comma or accounting parentheses; NaN otherwise.
double parseImportNumber(const QString& text);
std::optional<QDate> parseImportDate(DateOrder order, const QString& text);

} // namespace morvane
