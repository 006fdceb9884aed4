// Starts the real window offscreen with a size, theme and language (optionally with the sample data and on a
// given navigation entry) and writes a PNG of it. Works on a temporary data folder and an in-memory secure store,
// so it never touches the user's own data.
#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include "brackwell/definition.h"
#include "morvane_core/app_controller.h"
#include "morvane_core/detached_task.h"
#include "morvane_core/platform.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/navigation_shell.h"
#include "morvane_core/ui/root_view.h"
#include "morvane_core/ui/screen_hooks.h"
#include "morvane_core/ui/system_theme.h"
#include "morvane_records/ui/record_list_row.h"
#include "morvane_records/ui/record_list_screen.h"
#include "morvane_records/ui/record_screens.h"

namespace {

class MemoryStore : public morvane::SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (!values.contains(key)) co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        values.remove(key);
        co_return;
    }
    QHash<QString, QString> values;
};

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename Predicate> bool waitUntil(Predicate done, int ms) {
    for (int waited = 0; waited < ms && !done(); waited += 10)
        settle(10);
    return done();
}

QCoro::Task<void> run(std::function<QCoro::Task<void>()> step, bool& finished) {
    co_await step();
    finished = true;
}

void await(std::function<QCoro::Task<void>()> step) {
    bool finished = false;
    const morvane::FailureHandler stop = [&finished](const QString& message) {
        qWarning("screenshot: a step failed: %s", qPrintable(message));
        finished = true;
    };
    morvane::runDetached(run(std::move(step), finished), stop, "a screenshot step");
    waitUntil([&] { return finished; }, 30000);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("out"), QStringLiteral("The PNG file to write."));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Window size, WIDTHxHEIGHT."),
                                  QStringLiteral("size"), QStringLiteral("1280x720"));
    const QCommandLineOption theme(QStringLiteral("theme"), QStringLiteral("light or dark."), QStringLiteral("theme"),
                                   QStringLiteral("light"));
    const QCommandLineOption language(QStringLiteral("lang"), QStringLiteral("Language code."), QStringLiteral("code"),
                                      QStringLiteral("en"));
    const QCommandLineOption sample(QStringLiteral("sample"), QStringLiteral("Fill the sample data."));
    const QCommandLineOption page(QStringLiteral("page"), QStringLiteral("Navigation entry to show (0 = dashboard)."),
                                  QStringLiteral("index"), QStringLiteral("0"));
    const QCommandLineOption drawer(QStringLiteral("drawer"), QStringLiteral("Open the navigation drawer."));
    const QCommandLineOption detail(QStringLiteral("open-first"), QStringLiteral("Tap the first row of the list."));
    const QCommandLineOption update(QStringLiteral("update"), QStringLiteral("Offer this newer version in the header."),
                                    QStringLiteral("version"));
    parser.addOptions({size, theme, language, sample, page, drawer, detail, update});
    parser.process(app);
    if (parser.positionalArguments().isEmpty()) parser.showHelp(1);

    QTemporaryDir folder;
    morvane::Platform& platform = morvane::platform();
    const QString support = folder.path();
    platform.applicationSupportFolder = [support]() -> std::optional<QString> { return support; };
    platform.preferredLocales = [] { return QStringList{QStringLiteral("en")}; };
    platform.secureStore = std::make_shared<MemoryStore>();
    morvane::SystemTheme::instance().setDark(parser.value(theme) == QLatin1String("dark"));

    const QStringList dims = parser.value(size).split(QLatin1Char('x'));
    const int width = dims.value(0).toInt() > 0 ? dims.value(0).toInt() : 1280;
    const int height = dims.value(1).toInt() > 0 ? dims.value(1).toInt() : 720;

    if (parser.isSet(update)) {
        const QString version = parser.value(update);
        morvane::screenHooks().latestVersion = [version](QString) -> QCoro::Task<std::optional<QString>> {
            co_return version;
        };
    }

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Larkmoor"));
    morvane::installRecordScreens();
    auto* controller = new morvane::AppController(brackwell::appDefinition(), {}, &app);
    morvane::runDetached(controller->startAppController(), {}, "the start");
    auto* root = new morvane::RootView(*controller, &window);
    window.setCentralWidget(root);
    morvane::setGlobalTranslator(morvane::translateHook);
    window.resize(width, height);
    window.show();
    waitUntil([&] { return controller->isLoaded(); }, 10000);
    const QString code = parser.value(language);
    await([code]() -> QCoro::Task<void> { co_await morvane::setLanguage(code); });
    if (parser.isSet(sample)) await([controller]() -> QCoro::Task<void> { co_await controller->addSampleData(); });
    if (auto* shell = root->shell()) {
        shell->selectDestination(parser.value(page).toInt());
        if (parser.isSet(drawer)) shell->openDrawer();
    }
    settle(300);
    if (parser.isSet(detail)) {
        auto* list = window.findChild<morvane::RecordListScreen*>();
        if (list && !list->shownIds().empty())
            morvane::openRecordDetail(list, *controller, list->table.key, list->shownIds().front());
    }
    settle(200);
    const QString out = parser.positionalArguments().first();
    if (!window.grab().save(out)) return 1;
    return 0;
}
