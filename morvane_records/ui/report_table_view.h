#pragma once

#include <QFrame>
#include <QString>
#include <vector>

#include "morvane_records/schema.h"

namespace morvane {

class AppController;

// True when at least one row reaches the column and holds a number there.
bool isNumericColumn(const std::vector<std::vector<Cell>>& rows, int column);
// The screen text of a computed cell: nothing as empty, dates as 05 Mar 2024, texts translated, numbers with
// the settings' currency when `money`.
QString cellText(AppController& controller, const Cell& cell, bool money);

// A report table on screen: "Nothing to show yet." without rows, else a card with the table (sideways scrolling
// when wide), numeric columns right-aligned and the totals row in bold.
class ReportTableView : public QFrame {
    Q_OBJECT
public:
    ReportTableView(AppController& controller, ReportTable table, QWidget* parent = nullptr);
};

} // namespace morvane
