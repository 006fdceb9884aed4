#pragma once

#include <QFrame>

#include "morvane_records/report_cells.h"
#include "morvane_records/schema.h"

namespace morvane {

class AppController;

// A report table on screen: "Nothing to show yet." without rows, else a card with the table (sideways scrolling
// when wide), numeric columns right-aligned and the totals row in bold.
class ReportTableView : public QFrame {
    Q_OBJECT
public:
    ReportTableView(AppController& controller, ReportTable table, QWidget* parent = nullptr);
};

} // namespace morvane
