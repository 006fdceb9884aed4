#include "morvane_records/ui/record_screens.h"

#include <QPointer>

#include "morvane_core/app_controller.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/message_bar.h"
#include "morvane_core/ui/screen_hooks.h"
#include "morvane_core/ui/work_progress_dialog.h"
#include "morvane_records/csv_export.h"
#include "morvane_records/import/import_rows.h"
#include "morvane_records/ui/dashboard_screen.h"
#include "morvane_records/ui/record_detail_screen.h"
#include "morvane_records/ui/record_form_screen.h"
#include "morvane_records/ui/record_list_screen.h"
#include "morvane_records/ui/reports_screen.h"

namespace morvane {

namespace {

QCoro::Task<void> exportFromList(QWidget* from, AppController& controller, const TableDefinition& table) {
    QPointer<QWidget> screen(from);
    // A file that could not be written must not pass for a saved export.
    const ShowLongWork shown = progressDialogOn(from);
    try {
        co_await exportTableCsv(controller, table, shown);
    } catch (const UserError& error) {
        if (screen) showMessageBar(screen, error.message);
    }
}

QCoro::Task<void> importIntoList(QWidget* from, AppController& controller, const TableDefinition& table) {
    QPointer<QWidget> screen(from);
    const ShowMessage show = [screen](const QString& text) {
        if (screen) showMessageBar(screen, text);
    };
    const ShowLongWork shown = progressDialogOn(from);
    co_await runImportAction(controller, table, show, shown);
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
        return new RecordDetailScreen(controller, tableKey, id);
    };
    hooks.openRecordForm = [](QWidget* from, AppController& controller, Record record) {
        return openRecordForm(from, controller, std::move(record));
    };
    hooks.reportsScreen = [](AppController& controller) -> Page* { return new ReportsScreen(controller); };
    hooks.exportTableCsv = exportFromList;
    hooks.runImportAction = importIntoList;
}

} // namespace morvane
