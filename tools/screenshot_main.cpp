// Starts the real window offscreen with a size, theme and language (optionally with the sample data, on a given
// navigation entry, with a report or the sync password dialog open) and writes a PNG of it. Works on a temporary data
// folder and an in-memory secure store, so it never touches the user's own data.
#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include "brackwell/definition.h"
#include "morvane_core/app_controller.h"
#include "morvane_core/detached_task.h"
#include "morvane_core/platform.h"
#include "morvane_core/sync_engine.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/navigation_shell.h"
#include "morvane_core/ui/root_view.h"
#include "morvane_core/ui/screen_hooks.h"
#include "morvane_core/ui/settings_screen.h"
#include "morvane_core/ui/sync_card.h"
#include "morvane_core/ui/system_theme.h"
#include "morvane_records/backup.h"
#include "morvane_records/ui/record_list_row.h"
#include "morvane_records/ui/record_list_screen.h"
#include "morvane_records/ui/record_screens.h"
#include "morvane_records/ui/reports_screen.h"

namespace {

// Keeps secrets in a hash for the length of the run. The values are public so that main can put
// keys in directly before the controller exists.
class MemoryStore : public morvane::SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        // Tells a missing key from one stored with an empty value, which value() alone would not.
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

// Runs a nested event loop, so timers, layouts, painting and resumed coroutines go on during the
// wait; a plain sleep would stop them.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Polls about every 10 ms, so the predicate is called repeatedly and should have no side effects.
// With ms = 30 there are at most three waits and then a last check, whose answer is returned. The
// limit counts nominal waits, so slow event handling can stretch it.
template <typename Predicate> bool waitUntil(Predicate done, int ms) {
    for (int waited = 0; waited < ms && !done(); waited += 10)
        settle(10);
    return done();
}

// Takes the step by value so that the closure lives in this coroutine's frame: a lambda coroutine
// reads its captures through the closure even after it has been suspended. An exception from the
// step skips the flag.
QCoro::Task<void> run(std::function<QCoro::Task<void>()> step, bool& finished) {
    co_await step();
    finished = true;
}

// Lets main run a coroutine step as if it were a plain call, by turning the event loop until the
// step has finished or failed. A failure is logged and ends the wait as well, so main carries on
// and still takes a picture.
void await(std::function<QCoro::Task<void>()> step) {
    bool finished = false;
    const morvane::FailureHandler stop = [&finished](const QString& message) {
        qWarning("screenshot: a step failed: %s", qPrintable(message));
        finished = true;
    };
    morvane::runDetached(run(std::move(step), finished), stop, "a screenshot step");
    waitUntil([&] { return finished; }, 30000);
}

// The window with an open dialog drawn over it on a scrim, as the desktop shows a window-modal dialog.
QImage grabWithDialog(QWidget& window, QWidget* dialog) {
    // A grab covers the window and its child widgets but not other top-level windows, which is why
    // the dialog has to be painted in separately.
    QImage image = window.grab().toImage();
    if (!dialog) return image;
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(0, 0, 0, 82));
    const QPixmap front = dialog->grab();
    // The size without the device pixel ratio: a pixmap of 800x600 pixels at ratio 2 is 400x300
    // here. In a 1280x720 window it is drawn at x = 440 and y = 140, centred across with a third
    // of the spare height above it.
    const QSize size = front.deviceIndependentSize().toSize();
    painter.drawPixmap(QRect(QPoint((window.width() - size.width()) / 2, (window.height() - size.height()) / 3), size),
                       front);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    // Read when QApplication is constructed, so it must be set before that.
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
    const QCommandLineOption settings(QStringLiteral("settings"), QStringLiteral("Open the settings entry."));
    const QCommandLineOption scrollTo(QStringLiteral("scroll"), QStringLiteral("Scroll the open page down by pixels."),
                                      QStringLiteral("pixels"), QStringLiteral("0"));
    const QCommandLineOption syncOn(
        QStringLiteral("sync-on"), QStringLiteral("Sync set up, last synced at 09:05 (or failing with --sync-error)."));
    const QCommandLineOption syncError(QStringLiteral("sync-error"), QStringLiteral("The last sync pass failed."));
    const QCommandLineOption syncDialog(
        QStringLiteral("sync-dialog"),
        QStringLiteral("Open the sync password dialog (turn on, or new with --sync-on)."));
    const QCommandLineOption report(QStringLiteral("report"),
                                    QStringLiteral("Open the report of this index from the reports entry."),
                                    QStringLiteral("index"));
    const QCommandLineOption damaged(
        QStringLiteral("damaged"),
        QStringLiteral("Start with a damaged bookings document, in the language of --lang, to show what is said."));
    parser.addOptions({size, theme, language, sample, page, drawer, detail, update, settings, scrollTo, syncOn,
                       syncError, syncDialog, report, damaged});
    parser.process(app);
    // showHelp ends the process, so the code below can rely on a first positional argument.
    if (parser.positionalArguments().isEmpty()) parser.showHelp(1);

    QTemporaryDir folder;
    morvane::Platform& platform = morvane::platform();
    const QString support = folder.path();
    // The platform is set up before the controller is created, so that its loading and saving use
    // the temporary folder. The lambda holds its own copy of the path.
    platform.applicationSupportFolder = [support]() -> std::optional<QString> { return support; };
    platform.preferredLocales = [] { return QStringList{QStringLiteral("en")}; };
    // The sync set-up below casts this pointer back to MemoryStore, so the type here and the cast
    // must change together.
    platform.secureStore = std::make_shared<MemoryStore>();
    if (parser.isSet(damaged)) {
        // The start chooses the language before it tells what it could not read.
        const QString code = parser.value(language);
        platform.preferredLocales = [code] { return QStringList{code}; };
        QDir().mkpath(support + QStringLiteral("/larkmoor"));
        QFile file(support + QStringLiteral("/larkmoor/bookings.json.json"));
        // One whole record followed by one cut off in the middle, so the text as a whole is not
        // valid JSON.
        if (file.open(QIODevice::WriteOnly)) file.write(R"([{"id":"b1","number":"BK-0001"},{"id":)");
    }
    // Any value other than "dark" gives the light theme.
    morvane::SystemTheme::instance().setDark(parser.value(theme) == QLatin1String("dark"));

    // Each dimension falls back by itself: "800x600" is taken as it is, "800" gives 800x720 and
    // "abc" gives 1280x720.
    const QStringList dims = parser.value(size).split(QLatin1Char('x'));
    const int width = dims.value(0).toInt() > 0 ? dims.value(0).toInt() : 1280;
    const int height = dims.value(1).toInt() > 0 ? dims.value(1).toInt() : 720;

    if (parser.isSet(update)) {
        const QString version = parser.value(update);
        // Answers with the version from the command line, whatever it is asked about, so this hook
        // makes no request.
        morvane::screenHooks().latestVersion = [version](QString) -> QCoro::Task<std::optional<QString>> {
            co_return version;
        };
    }

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Larkmoor"));
    morvane::installRecordScreens();
    morvane::installSettingsScreen({morvane::runBackupAction, morvane::runRestoreAction});
    if (parser.isSet(syncOn)) {
        // A set-up as the engine leaves it after a pass, without asking any service: no pass runs at this start.
        morvane::Json state = {
            {"on", true},     {"v", "x"},
            {"cursor", 0},    {"shadow", morvane::Json::object()},
            {"joined", true}, {"last", QDateTime(QDate::currentDate(), QTime(9, 5)).toMSecsSinceEpoch()}};
        if (parser.isSet(syncError)) state["error"] = "No connection. Sync will try again later.";
        QDir().mkpath(support + QStringLiteral("/larkmoor"));
        QFile file(support + QStringLiteral("/larkmoor/sync-state.json.json"));
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray::fromStdString(state.dump()));
        // Flushes the buffered text to disk before loadSyncState reads the state; the file object
        // itself lives until the end of this block.
        file.close();
        auto* store = static_cast<MemoryStore*>(platform.secureStore.get());
        // Two different fixed 32-byte values, each stored as 44 characters of base64.
        store->values.insert(QStringLiteral("qk.sync.enc.v1"), QString::fromLatin1(QByteArray(32, 'k').toBase64()));
        store->values.insert(QStringLiteral("qk.sync.mac.v1"), QString::fromLatin1(QByteArray(32, 'm').toBase64()));
        // A loopback address, so a request to the service would stay on this machine.
        platform.addresses.syncService = QStringLiteral("http://127.0.0.1:9");
    }
    // Owned by the application object. The window is declared later and so destroyed earlier,
    // which takes the root view down before the controller it refers to.
    auto* controller = new morvane::AppController(brackwell::appDefinition(), {}, &app);
    if (parser.isSet(syncOn)) {
        // Loads the documents and then the sync state, each awaited to its end, in place of the
        // full start used in the other branch.
        await([controller]() -> QCoro::Task<void> { co_await controller->loadDocuments(); });
        await([controller]() -> QCoro::Task<void> { co_await controller->syncEngine().loadSyncState(); });
    } else {
        // Not awaited: the window is built while loading goes on, and the wait for isLoaded below
        // catches up with it.
        morvane::runDetached(controller->startAppController(), {}, "the start");
    }
    auto* root = new morvane::RootView(*controller, &window);
    window.setCentralWidget(root);
    morvane::setGlobalTranslator(morvane::translateHook);
    window.resize(width, height);
    window.show();
    // After ten seconds the program continues even if loading has not finished.
    waitUntil([&] { return controller->isLoaded(); }, 10000);
    const QString code = parser.value(language);
    // Comes after loading because the start chooses a language too and could otherwise replace
    // this one. The sample data is added after the language is in place.
    await([code]() -> QCoro::Task<void> { co_await morvane::setLanguage(code); });
    if (parser.isSet(sample)) await([controller]() -> QCoro::Task<void> { co_await controller->addSampleData(); });
    if (auto* shell = root->shell()) {
        // Settings is the last entry and Reports the one before it.
        const int last = int(shell->navigationDestinations().size()) - 1;
        // Settings takes precedence over a report, and a report over the page number. With 8
        // destinations Settings is index 7 and Reports index 6. A page value that is not a number
        // reads as 0, the dashboard.
        shell->selectDestination(parser.isSet(settings) ? last
                                 : parser.isSet(report) ? last - 1
                                                        : parser.value(page).toInt());
        if (parser.isSet(drawer)) shell->openDrawer();
    }
    // Gives the chosen page time to build and lay itself out before its widgets are looked up.
    settle(300);
    if (parser.isSet(detail)) {
        // Without a list on the chosen page, or with an empty one, the option has no effect and
        // the page is captured as it is.
        auto* list = window.findChild<morvane::RecordListScreen*>();
        if (list && !list->shownIds().empty())
            morvane::openRecordDetail(list, *controller, list->table.key, list->shownIds().front());
    }
    if (parser.isSet(report)) {
        auto* reports = window.findChild<morvane::ReportsScreen*>();
        // The unsigned cast turns a negative index into a huge one, so the single comparison below
        // rejects both ends: -1 opens nothing. Text that is not a number reads as 0 and opens the
        // first report.
        const auto index = std::size_t(parser.value(report).toInt());
        if (reports && index < reports->cards().size()) reports->openReport(reports->cards()[index]->report);
    }
    settle(200);
    if (const int pixels = parser.value(scrollTo).toInt(); pixels > 0) {
        // Moves each visible scroll area, not just the outermost; areas on hidden pages keep their
        // position. The scroll bar limits the value to its range, so a large number goes to the
        // bottom.
        for (auto* area : root->findChildren<QScrollArea*>())
            if (area->isVisible() && area->verticalScrollBar()) area->verticalScrollBar()->setValue(pixels);
        settle(100);
    }
    QWidget* dialog = nullptr;
    if (parser.isSet(syncDialog)) {
        if (auto* card = window.findChild<morvane::SyncCard*>()) {
            // Run detached because the dialog must still be open when the picture is taken. With
            // sync already on, the argument is true and the dialog asks for a new password.
            morvane::runDetached(card->openSyncSetup(card->controller.isSyncOn()), {}, "the sync set-up");
            settle(200);
            dialog = window.findChild<morvane::SyncPasswordDialog*>();
            if (dialog) {
                // The dialog needs its final size before it is grabbed, as that size also decides
                // where it is drawn.
                dialog->adjustSize();
                settle(100);
            }
        }
    }
    const QString out = parser.positionalArguments().first();
    // Qt picks the image format from the file name's extension. An unknown extension or a path
    // that cannot be written makes save return false, which gives exit code 1.
    if (!grabWithDialog(window, dialog).save(out)) return 1;
    return 0;
}
