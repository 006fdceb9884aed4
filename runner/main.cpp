#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "morvane_core/app_host.h"
#include "runner/plugins/print_service_plugin.h"
#include "runner/plugins/secure_storage_plugin.h"
#include "runner/plugins/url_launcher_plugin.h"

namespace {

// What the program says when it finds no display to open its window on.
constexpr const char* noDisplayMessage =
    "Larkmoor needs a desktop session: no display could be opened (neither X11 nor Wayland). Start it from a "
    "desktop, or set DISPLAY or WAYLAND_DISPLAY.\n";

QtMessageHandler qtMessages = nullptr;

// Qt ends the process with abort() when no window system can be reached; the program says why and ends with an
// exit code instead of a crash.
void startupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
        std::fputs(noDisplayMessage, stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (qtMessages) {
        qtMessages(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

} // namespace

int main(int argc, char** argv) {
    qtMessages = qInstallMessageHandler(startupMessages);
    // The engine gets the command line as it came; the application code reads none of it.
    QApplication application(argc, argv);
    qInstallMessageHandler(qtMessages);
    QApplication::setApplicationName(QStringLiteral("Larkmoor"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Larkmoor"));
    // The frame at 10, 10, not the inside: the title bar stays on the screen.
    window.resize(1280, 720);
    window.move(10, 10);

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
