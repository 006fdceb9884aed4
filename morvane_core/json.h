#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <string>

namespace morvane {

// Member order matters everywhere (records, documents, sync bodies, backups), so every JSON value is ordered.
using Json = nlohmann::ordered_json;
// A record value: text, number (whole or floating-point), boolean, or null for "nothing".
using Value = Json;

// The one place where text crosses between QString and the UTF-8 strings that JSON values hold.
inline std::string toUtf8(const QString& text) { return text.toStdString(); }
inline QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

} // namespace morvane
