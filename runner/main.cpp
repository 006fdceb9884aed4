#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include "morvane_core/app_host.h"
#include "runner/plugins/print_service_plugin.h"
#include "runner/plugins/secure_storage_plugin.h"
#include "runner/plugins/url_launcher_plugin.h"

int main(int argc, char** argv) {
    // The engine gets the command line as it came; the application code reads none of it.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Larkmoor"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Larkmoor"));
    window.setGeometry(10, 10, 1280, 720);

    AppHost host;
    host.window = &window;
    host.secureStore = runner::makeSecureStoragePlugin();
    host.urlLauncher = runner::makeUrlLauncherPlugin();
    host.printService = runner::makePrintService(&window);

    QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so")));
    auto entry = reinterpret_cast<AppMainFunction>(library.resolve(appMainSymbol));
    if (!entry) {
        QMessageBox::critical(nullptr, QStringLiteral("Larkmoor"),
                              QStringLiteral("The application could not be loaded: %1").arg(library.errorString()));
        return 1;
    }
    if (entry(&host) != 0) return 1;
    // Shown once the first frame has been laid out, so the window never flashes empty.
    QTimer::singleShot(0, &window, [&window] { window.show(); });
    return application.exec();
}
