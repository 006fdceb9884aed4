#pragma once

#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "morvane_core/record.h"
#include "morvane_core/update_check.h"

class QWidget;

namespace morvane {

class AppController;
class Page;
struct TableDefinition;

// The screens that the shell and the lists open but that live with the records engine or with their own features
// (dashboard, lists, detail, form, reports, settings, import and export, the update check). The entry point
// installs them at start, as the test fixtures do; until then the shell shows a titled page in its place, and an
// action without an entry does nothing. The core reaches those screens only through here.
struct ScreenHooks {
    // The shell's first entry; `select` moves the shell to the entry of that index.
    std::function<Page*(AppController&, std::function<void(int)> select)> dashboardScreen;
    // The list of a table with a navigation entry.
    std::function<Page*(AppController&, const TableDefinition&)> recordListScreen;
    // The page pushed when a record row is tapped; it finds the record again by id whenever it refreshes.
    std::function<Page*(AppController&, const QString& tableKey, const QString& id)> recordDetail;
    // Opens the record form for `record` (pushed above `from`).
    std::function<QCoro::Task<bool>(QWidget* from, AppController&, Record record)> openRecordForm;
    // Bodies of the shell's fixed entries.
    std::function<Page*(AppController&)> reportsScreen;
    std::function<Page*(AppController&)> settingsScreen;
    // The list screen's "More" menu.
    std::function<QCoro::Task<void>(QWidget* from, AppController&, const TableDefinition&)> exportTableCsv;
    std::function<QCoro::Task<void>(QWidget* from, AppController&, const TableDefinition&)> runImportAction;
    // The newer version for a product, fetched once per process; nothing when there is none or the check failed.
    std::function<QCoro::Task<std::optional<QString>>(QString slug)> latestVersion;
    std::function<QString(const QString& slug)> installerAddress;
    QString currentVersion = morvane::currentVersion;
};

ScreenHooks& screenHooks();

// A body screen of the shell with a heading, standing in for a screen whose feature is not installed.
Page* placeholderScreen(const QString& title);

// A pushed page with a title and a short line, standing in for a screen whose feature is not installed.
Page* placeholderPage(const QString& title);

// The detail page of a record: the installed one, else an untitled page.
Page* recordDetailPage(AppController& controller, const QString& tableKey, const QString& id);

} // namespace morvane
