#pragma once

#include <QString>

#include "morvane_core/json.h"

namespace morvane {

// One record of one table. `values` is a JSON object: field key to value, in insertion order.
struct Record {
    QString tableKey;
    QString id;
    Json values = Json::object();

    bool operator==(const Record&) const = default;
};

} // namespace morvane
