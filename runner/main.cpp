#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include "morvane_core/app_host.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Larkmoor"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Larkmoor"));
    window.setGeometry(10, 10, 1280, 720);

    AppHost host;
    host.window = &window;

    QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so")));
    auto entry = reinterpret_cast<AppMainFunction>(library.resolve(appMainSymbol));
    if (!entry) {
        QMessageBox::critical(nullptr, QStringLiteral("Larkmoor"),
                              QStringLiteral("The application could not be loaded: %1").arg(library.errorString()));
        return 1;
    }
    if (entry(&host) != 0) return 1;
    // Shown after the first frame has been laid out, so the window never flashes empty.
    QTimer::singleShot(0, &window, [&window] { window.show(); });
    return application.exec();
}
