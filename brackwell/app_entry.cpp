#include <QApplication>
#include <QMainWindow>

#include "brackwell/definition.h"
#include "morvane_core/app_controller.h"
#include "morvane_core/app_host.h"
#include "morvane_core/detached_task.h"
#include "morvane_core/platform.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/file_dialogs.h"
#include "morvane_core/ui/message_bar.h"
#include "morvane_core/ui/root_view.h"
#include "morvane_core/ui/screen_hooks.h"
#include "morvane_core/ui/settings_screen.h"
#include "morvane_core/ui/system_theme.h"
#include "morvane_core/update_check.h"
#include "morvane_records/backup.h"
#include "morvane_records/ui/field_dialog_hook.h"
#include "morvane_records/ui/record_screens.h"

namespace {

void installScreenHooks() {
    morvane::installRecordScreens();
    morvane::installSettingsScreen({morvane::runBackupAction, morvane::runRestoreAction});
    morvane::ScreenHooks& hooks = morvane::screenHooks();
    hooks.latestVersion = [](QString slug) { return morvane::latestVersion(std::move(slug)); };
    hooks.installerAddress = [](const QString& slug) { return morvane::installerAddress(slug).toString(); };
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
    auto* controller = new morvane::AppController(definition, {}, qApp);
    morvane::runDetached(controller->startAppController(), {}, "the start");

    installScreenHooks();
    auto* root = new morvane::RootView(*controller, window);
    window->setCentralWidget(root);

    morvane::fieldDialogHook() = morvane::showFieldDialogHook();
    morvane::setGlobalTranslator(morvane::translateHook);
    return 0;
}
