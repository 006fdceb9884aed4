// The engine of the Windows program: Qt. It starts the QApplication, loads the application code from the data
// folder and hands the runner the native window of the application's root window, which the runner embeds in its
// own. Built only against Qt for Windows (BRACKWELL_WITH_QT).
#include <QtGlobal>

#ifdef Q_OS_WIN

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <qt_windows.h>

#include <utility>

#include "engine.h"
#include "monitor_dpi.h"
#include "morvane_core/app_host.h"
#include "native_plugins.h"
#include "runner/plugins/print_service_plugin.h"
#include "runner/plugins/secure_storage_plugin.h"
#include "runner/plugins/url_launcher_plugin.h"

struct runner::PluginRegistrar {
    AppHost* host = nullptr;
    QWidget* window = nullptr;
};

namespace runner {

namespace {

// QApplication keeps referring to its argument count and values while it lives.
struct ApplicationArguments {
    explicit ApplicationArguments(const std::vector<std::string>& entryPointArguments) {
        texts.push_back("brackwell");
        texts.insert(texts.end(), entryPointArguments.begin(), entryPointArguments.end());
        for (std::string& text : texts)
            values.push_back(text.data());
        values.push_back(nullptr);
        count = int(texts.size());
    }
    std::vector<std::string> texts;
    std::vector<char*> values;
    int count = 0;
};

class QtViewController : public ViewController, EngineInstance, EngineView {
public:
    QtViewController(int width, int height, const EngineProject& project)
        : arguments(project.entryPointArguments),
          application(std::make_unique<QApplication>(arguments.count, arguments.values.data())) {
        QApplication::setApplicationName(QStringLiteral("Larkmoor"));
        // The project's paths are relative to the program's folder, whatever the working folder is.
        const QString appPath = QDir(QCoreApplication::applicationDirPath())
                                    .filePath(QDir::fromNativeSeparators(QString::fromStdWString(project.appPath)));
        library.setFileName(appPath);
        entry = reinterpret_cast<AppMainFunction>(library.resolve(appMainSymbol));
        if (!entry) {
            QMessageBox::critical(nullptr, QStringLiteral("Larkmoor"),
                                  QStringLiteral("The application could not be loaded: %1").arg(library.errorString()));
            return;
        }

        window = new QMainWindow;
        window->setWindowTitle(QStringLiteral("Larkmoor"));
        // A child of the runner's window: no frame of its own.
        window->setWindowFlags(Qt::FramelessWindowHint);
        nativeView = reinterpret_cast<HWND>(window->winId());
        const qreal ratio = window->devicePixelRatioF();
        window->resize(QSize(qRound(width / ratio), qRound(height / ratio)));
        host.window = window;
        for (const char* name : {secureStoragePluginName, printingPluginName, urlLauncherPluginName})
            registrars.push_back({name, PluginRegistrar{&host, window}});

        // The application starts on the first turn of the message loop: by then the runner has registered the
        // plugins and embedded the view.
        QTimer::singleShot(0, window.data(), [this] { startApplication(); });
    }

    ~QtViewController() override {
        delete window.data();
        container.reset();
        // The application's objects hang off the QApplication and go with it, while their code is still loaded.
        application.reset();
    }

    EngineInstance* engine() override { return entry ? this : nullptr; }
    EngineView* view() override { return nativeView ? this : nullptr; }

    void forceRedraw() override {
        if (window) window->update();
        scheduleFrame();
    }

    std::optional<LRESULT> handleTopLevelWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) override {
        // Broadcasts reach top-level windows only. Passed on to Qt's own window, they reach Qt's theme handling
        // and the application's native event filters (the light or dark setting among them).
        if (nativeView && (message == WM_SETTINGCHANGE || message == WM_THEMECHANGED))
            SendMessageW(nativeView, message, wParam, lParam);
        return std::nullopt;
    }

    PluginRegistrar* registrarForPlugin(const char* name) override {
        for (auto& [known, registrar] : registrars)
            if (known == name) return &registrar;
        return nullptr;
    }

    void setNextFrameCallback(std::function<void()> callback) override {
        nextFrame = std::move(callback);
        scheduleFrame();
    }

    void reloadSystemFonts() override {
        if (nativeView) SendMessageW(nativeView, WM_FONTCHANGE, 0, 0);
    }

    HWND nativeWindow() const override { return nativeView; }

private:
    void startApplication() {
        if (!window) return;
        // Tell Qt that its window now lives inside the runner's, so that it places and sizes it as a child.
        if (HWND parent = GetParent(nativeView)) {
            container.reset(QWindow::fromWinId(WId(parent)));
            window->windowHandle()->setParent(container.get());
        }
        window->show();
        if (entry(&host) != 0) {
            QMessageBox::critical(nullptr, QStringLiteral("Larkmoor"),
                                  QStringLiteral("The application could not be started."));
            PostQuitMessage(1);
            return;
        }
        running = true;
        scheduleFrame();
    }

    // The runner's window is hidden until the first frame, so nothing is painted yet: the frame counts as drawn
    // once the application has built and laid out its widgets, which the events queued so far do.
    void scheduleFrame() {
        if (!running || !nextFrame || frameScheduled) return;
        frameScheduled = true;
        QTimer::singleShot(0, window.data(), [this] {
            frameScheduled = false;
            if (auto callback = std::exchange(nextFrame, nullptr)) callback();
        });
    }

    ApplicationArguments arguments;
    std::unique_ptr<QApplication> application;
    QLibrary library;
    AppMainFunction entry = nullptr;
    AppHost host;
    QPointer<QMainWindow> window;
    std::unique_ptr<QWindow> container; // stands for the runner's window in Qt's window hierarchy
    HWND nativeView = nullptr;
    std::vector<std::pair<std::string, PluginRegistrar>> registrars;
    std::function<void()> nextFrame;
    bool running = false;
    bool frameScheduled = false;
};

class QtEngineLibrary : public EngineLibrary {
public:
    std::unique_ptr<ViewController> createViewController(int width, int height, const EngineProject& project) override {
        return std::make_unique<QtViewController>(width, height, project);
    }
    UINT dpiForMonitor(HMONITOR monitor) override { return effectiveMonitorDpi(monitor); }
    // Qt writes through the C run-time's streams, which the runner has reopened on the console.
    void resyncOutputStreams() override {}
};

} // namespace

EngineLibrary& engineLibrary() {
    static QtEngineLibrary library;
    return library;
}

void registerSecureStoragePlugin(PluginRegistrar* registrar) {
    if (registrar) registrar->host->secureStore = makeSecureStoragePlugin();
}

void registerPrintingPlugin(PluginRegistrar* registrar) {
    if (registrar) registrar->host->printService = makePrintService(registrar->window);
}

void registerUrlLauncherPlugin(PluginRegistrar* registrar) {
    if (registrar) registrar->host->urlLauncher = makeUrlLauncherPlugin();
}

} // namespace runner

#endif // Q_OS_WIN
