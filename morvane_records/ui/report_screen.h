#pragma once

#include "morvane_core/ui/page.h"
#include "morvane_records/schema.h"

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace morvane {

class AppController;

// One report, pushed above the reports list: its description and its table, built afresh from the database at
// every refresh, with print and CSV export in the title bar. Both use the table of the latest refresh.
class ReportScreen : public TitledPage {
    Q_OBJECT
public:
    ReportScreen(AppController& controller, const ReportDefinition& report, QWidget* parent = nullptr);
    AppController& controller;
    const ReportDefinition& report;
    const ReportTable& shownTable() const { return table; }
    void refresh() override;
    void print();
    void exportCsv();

private:
    ReportTable table;
    QScrollArea* scroll = nullptr;
    QVBoxLayout* column = nullptr;
    QLabel* description = nullptr;
    QWidget* tableView = nullptr;
    QToolButton* printButton = nullptr;
    QToolButton* exportButton = nullptr;
};

} // namespace morvane
