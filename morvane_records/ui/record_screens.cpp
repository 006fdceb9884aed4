/*
 * Fills the shell's screen hooks with functions that build the records pages and with the export
 * and import started from a list. Each page hook creates a new page at every call. The export and
 * import are coroutines that can still be waiting when the widget that started them is gone, so
 * they reach it only through a QPointer.
 */
#include "morvane_records/ui/record_screens.h"

#include <QPointer>

#include "morvane_core/app_controller.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/message_bar.h"
#include "morvane_core/ui/page.h"
#include "morvane_core/ui/screen_hooks.h"
#include "morvane_records/csv_export.h"
#include "morvane_records/import/import_rows.h"
#include "morvane_records/record_values.h"
#include "morvane_records/ui/dashboard_screen.h"
#include "morvane_records/ui/record_list_screen.h"
#include "morvane_records/ui/reports_screen.h"

namespace morvane {

namespace {

// Stands in for the detail screen: titled with the record's title, read again at every refresh.
class RecordPlaceholderPage : public TitledPage {
public:
    // The base starts with an empty title because refresh sets the real one; the call resolves to
    // this class's own refresh and needs the key and id already moved in.
    RecordPlaceholderPage(AppController& appController, QString table, QString recordId)
        : TitledPage(QString()), controller(appController), tableKey(std::move(table)), id(std::move(recordId)) {
        setObjectName(QStringLiteral("recordDetailPage"));
        refresh();
    }
    void refresh() override {
        TitledPage::refresh();
        // The record is looked up by id each time and no pointer is kept, so a record deleted
        // meanwhile gives null and the message instead of its title.
        const Record* record = controller.database.table(tableKey).find(id);
        setTitle(record ? recordTitle(controller, record)
                        : translateText(QStringLiteral("This record no longer exists.")));
    }

private:
    AppController& controller;
    QString tableKey;
    QString id;
};

QCoro::Task<void> exportFromList(QWidget* from, AppController& controller, const TableDefinition& table) {
    QPointer<QWidget> screen(from);
    // A file that could not be written must not pass for a saved export.
    try {
        // Only UserError is turned into a message; any other exception leaves through the task.
        co_await exportTableCsv(controller, table);
    } catch (const UserError& error) {
        if (screen) showMessageBar(screen, error.message);
    }
}

QCoro::Task<void> importIntoList(QWidget* from, AppController& controller, const TableDefinition& table) {
    QPointer<QWidget> screen(from);
    // The callback holds its own QPointer, so a message that arrives after the widget is destroyed
    // is dropped.
    const ShowMessage show = [screen](const QString& text) {
        if (screen) showMessageBar(screen, text);
    };
    co_await runImportAction(controller, table, show);
}

} // namespace

void installRecordScreens() {
    ScreenHooks& hooks = screenHooks();
    hooks.dashboardScreen = [](AppController& controller, std::function<void(int)> select) -> Page* {
        return new DashboardScreen(controller, std::move(select));
    };
    hooks.recordListScreen = [](AppController& controller, const TableDefinition& table) -> Page* {
        return new RecordListScreen(controller, table);
    };
    hooks.recordDetail = [](AppController& controller, const QString& tableKey, const QString& id) -> Page* {
        return new RecordPlaceholderPage(controller, tableKey, id);
    };
    hooks.reportsScreen = [](AppController& controller) -> Page* { return new ReportsScreen(controller); };
    hooks.exportTableCsv = exportFromList;
    hooks.runImportAction = importIntoList;
}

} // namespace morvane
