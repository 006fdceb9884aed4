#include <QApplication>
#include <QMainWindow>
#include <QPointer>

#include "brackwell/definition.h"
#include "morvane_core/app_controller.h"
#include "morvane_core/app_host.h"
#include "morvane_core/platform.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/file_dialogs.h"
#include "morvane_core/ui/message_bar.h"
#include "morvane_core/ui/root_view.h"
#include "morvane_core/ui/screen_hooks.h"
#include "morvane_core/ui/system_theme.h"
#include "morvane_core/update_check.h"
#include "morvane_records/ui/field_dialog_hook.h"

// Features that arrive with their own work plug into the screens here as they land.
#if __has_include("morvane_records/csv_export.h")
#include "morvane_records/csv_export.h"
#define LARKMOOR_HAS_CSV_EXPORT 1
#endif
#if __has_include("morvane_records/import/import_rows.h")
#include "morvane_records/import/import_rows.h"
#define LARKMOOR_HAS_IMPORT 1
#endif

namespace {

void installScreenHooks() {
    morvane::ScreenHooks& hooks = morvane::screenHooks();
    hooks.latestVersion = [](QString slug) { return morvane::latestVersion(std::move(slug)); };
    hooks.installerAddress = [] { return morvane::installerAddress().toString(); };
    hooks.currentVersion = morvane::currentVersion;
#ifdef LARKMOOR_HAS_CSV_EXPORT
    hooks.exportTableCsv = [](QWidget* from, morvane::AppController& controller,
                              const morvane::TableDefinition& table) -> QCoro::Task<void> {
        QPointer<QWidget> screen(from);
        // A file that could not be written must not pass for a saved export.
        try {
            co_await morvane::exportTableCsv(controller, table);
        } catch (const morvane::UserError& error) {
            if (screen) morvane::showMessageBar(screen, error.message);
        }
    };
#endif
#ifdef LARKMOOR_HAS_IMPORT
    hooks.runImportAction = [](QWidget* from, morvane::AppController& controller,
                               const morvane::TableDefinition& table) -> QCoro::Task<void> {
        QPointer<QWidget> screen(from);
        co_await morvane::runImportAction(controller, table, [screen](const QString& text) {
            if (screen) morvane::showMessageBar(screen, text);
        });
    };
#endif
}

} // namespace

// The application code's entry point: the program has created the engine (QApplication) and the main window and
// registered its services. Awaits nothing: the documents load while the first frames are drawn.
extern "C" __attribute__((visibility("default"))) int larkmoor_app_main(AppHost* host) {
    if (!host || !host->window || !qApp) return 1;
    auto* window = qobject_cast<QMainWindow*>(host->window);
    if (!window) return 1;

    // The platform services first, so that paths, the secure store and links work before anything runs.
    morvane::Platform& platform = morvane::platform();
    if (host->secureStore) platform.secureStore = host->secureStore;
    if (host->printService) platform.printService = host->printService;
    if (host->urlLauncher) platform.urlLauncher = host->urlLauncher;
    if (!platform.fileDialogs) platform.fileDialogs = std::make_shared<morvane::QtFileDialogs>();
    morvane::SystemTheme::instance().watchDesktop();

    const morvane::AppDefinition& definition = brackwell::appDefinition();
    // Lives for the whole process, as the window does.
    auto* controller = new morvane::AppController(definition, qApp);
    controller->startAppController();

    installScreenHooks();
    auto* root = new morvane::RootView(*controller, window);
    window->setCentralWidget(root);

    morvane::fieldDialogHook() = morvane::showFieldDialogHook();
    morvane::setGlobalTranslator(morvane::translateHook);
    return 0;
}
