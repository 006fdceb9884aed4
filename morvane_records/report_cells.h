#pragma once

#include <QString>
#include <vector>

#include "morvane_records/schema.h"

namespace morvane {

class AppController;

// True when at least one row reaches the column and holds a number there.
bool isNumericColumn(const std::vector<std::vector<Cell>>& rows, int column);
// The shown text of a computed cell, on screen and on paper alike: nothing as empty, dates as 05 Mar 2024, texts
// translated, numbers with the settings' currency when `money`.
QString cellText(AppController& controller, const Cell& cell, bool money);

} // namespace morvane
