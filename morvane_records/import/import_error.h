#pragma once

#include <QString>
#include <stdexcept>

namespace morvane {

// A file that cannot be imported. The message is fixed English text, shown as it is.
class ImportError : public std::runtime_error {
public:
    explicit ImportError(const QString& text) : std::runtime_error(text.toStdString()), message(text) {}
    QString message;
};

} // namespace morvane

namespace morvane {

inline ImportError tooManyRowsError() { return ImportError(QStringLiteral("The file has more than 200000 rows.")); }

} // namespace morvane
