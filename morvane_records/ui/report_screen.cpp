/*
 * Shows one report as a page with a description, a table, and print and export buttons in the
 * title bar. The constructor builds the fixed widgets and ends in refresh, which sets the texts
 * and icons, runs the report's builder on the database and swaps in a new table view. Printing and
 * exporting then work on the table left by the last refresh, each as a detached task.
 */
#include "morvane_records/ui/report_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "morvane_core/app_controller.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/icons.h"
#include "morvane_core/ui/message_bar.h"
#include "morvane_core/ui/theme.h"
#include "morvane_records/csv_export.h"
#include "morvane_records/report_print.h"
#include "morvane_records/ui/report_table_view.h"

namespace morvane {

namespace {

// The print and the export keep their own copy of the table: a refresh may replace the screen's while they wait.
QCoro::Task<void> printTable(AppController& controller, const ReportDefinition& report, ReportTable table) {
    // Only the table is copied: the controller and the report are references and must outlive the
    // wait.
    co_await printReport(controller, report, table);
}

QCoro::Task<void> exportTable(const ReportDefinition& report, ReportTable table) {
    co_await exportReportCsv(report, table);
}

} // namespace

ReportScreen::ReportScreen(AppController& appController, const ReportDefinition& shown, QWidget* parent)
    : TitledPage(QString(), parent), controller(appController), report(shown) {
    setObjectName(QStringLiteral("reportScreen"));
    // The title bar's row ends in the report's two actions.
    if (auto* header = findChild<QWidget*>(QStringLiteral("pageHeader")))
        if (auto* row = qobject_cast<QHBoxLayout*>(header->layout())) {
            for (QToolButton** button : {&printButton, &exportButton}) {
                *button = new QToolButton(header);
                (*button)->setIconSize(QSize(24, 24));
                row->addWidget(*button);
            }
        }
    printButton->setObjectName(QStringLiteral("printReportButton"));
    exportButton->setObjectName(QStringLiteral("exportReportButton"));
    connect(printButton, &QToolButton::clicked, this, &ReportScreen::print);
    connect(exportButton, &QToolButton::clicked, this, &ReportScreen::exportCsv);

    body()->setContentsMargins(0, 0, 0, 0);
    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("reportScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("scrollContent"));
    column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, 32);
    column->setSpacing(16);
    description = new QLabel(content);
    description->setObjectName(QStringLiteral("reportDescription"));
    description->setWordWrap(true);
    setMuted(description);
    column->addWidget(description);
    // The stretch takes up spare height, so a short report stays at the top; refresh puts the
    // table view at index 1, between the description and this stretch.
    column->addStretch(1);
    scroll->setWidget(content);
    body()->addWidget(scroll);
    scrollWithKeys(scroll);
    // Has to come last, as it uses the buttons, the scroll area, the description and the column.
    refresh();
}

void ReportScreen::refresh() {
    TitledPage::refresh();
    // Read before the table view is swapped, so the reader's place can be set again at the end;
    // the scroll bar limits the value to its range if the new table is shorter.
    const int scrolled = scroll->verticalScrollBar()->value();
    const ColorScheme& scheme = currentTheme().scheme;
    setTitle(translateText(report.title));
    printButton->setIcon(materialIcon(QStringLiteral("print"), scheme.onSurface));
    printButton->setToolTip(translateText(QStringLiteral("Print or save PDF")));
    exportButton->setIcon(materialIcon(QStringLiteral("file_download"), scheme.onSurface));
    exportButton->setToolTip(translateText(QStringLiteral("Export CSV")));
    description->setText(translateText(report.description));
    description->setVisible(!report.description.isEmpty());

    // A report without a builder gets an empty table.
    table = report.builder ? report.builder(controller.database) : ReportTable{};
    auto* fresh = new ReportTableView(controller, table, description->parentWidget());
    if (tableView) {
        column->replaceWidget(tableView, fresh);
        // Deletion waits for the event loop, so the old view is not destroyed while one of its own
        // events is still being handled.
        tableView->deleteLater();
    } else {
        column->insertWidget(1, fresh);
    }
    tableView = fresh;
    scroll->verticalScrollBar()->setValue(scrolled);
}

void ReportScreen::print() {
    runDetached(printTable(controller, report, table), messageBarFor(this), "a report print");
}

void ReportScreen::exportCsv() { runDetached(exportTable(report, table), messageBarFor(this), "a report export"); }

} // namespace morvane
