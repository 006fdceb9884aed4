// Kills the program at every step of a restore or a save and checks what the next start finds: nothing lost,
// nothing mixed. Each trial is a child process (this program with --child) that prepares nothing itself: the
// parent writes the old documents, the child opens the same data folder, starts the restore or the save and is
// killed with SIGKILL at the chosen step of the document store; the parent then loads the folder as the program
// does at start and compares. Run by tools/kill-trial, never by the ordinary tests.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include <qcoro/qcorotask.h>

#include "brackwell/definition.h"
#include "morvane_core/app_controller.h"
#include "morvane_core/document_store.h"
#include "morvane_core/platform.h"
#include "morvane_records/backup.h"

namespace {

using morvane::AppController;
using morvane::Json;
using morvane::Record;

// Waits for a task in a nested loop, failing loudly: a trial that cannot run its operation says so.
template <typename T> T await(QCoro::Task<T> task) {
    std::exception_ptr error;
    bool done = false;
    std::optional<T> result;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            result = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    const auto running = run;
    auto started = running();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

void await(QCoro::Task<void> task) {
    auto wrapped = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    await(wrapped(std::move(task)));
}

void useFolder(const QString& support) {
    morvane::Platform& p = morvane::platform();
    p.applicationSupportFolder = [support]() -> std::optional<QString> { return support; };
    p.secureStore = nullptr;
}

// Two complete data sets that differ in every document, A on disk before, B what the operation writes.
void fill(AppController& controller, const char* tag, int size) {
    morvane::RecordDatabase& db = controller.database;
    db.settings = {{"business", std::string("Estates ") + tag}};
    db.changed.add(morvane::settingsDocumentName);
    for (const morvane::TableDefinition& table : controller.definition.tables) {
        for (int i = 0; i < size; ++i) {
            Record record{table.key, table.key + QString::number(i), {{"trial", tag}, {"n", i}}};
            if (table.numberPrefix)
                record.values["number"] = morvane::toUtf8(db.nextNumber(table.key, *table.numberPrefix));
            db.putRecord(record);
        }
    }
}

// Every document as the start reads it, by its name.
QMap<QString, QString> documentsOnDisk(AppController& controller) {
    QMap<QString, QString> found;
    for (const morvane::TableDefinition& table : controller.definition.tables) {
        Json rows = Json::array();
        controller.database.table(table.key).forEach([&](const Record& r) { rows.push_back(morvane::toJson(r)); });
        found.insert(table.key, morvane::fromUtf8(rows.dump()));
    }
    Json counters = Json::object();
    for (const auto& [key, value] : controller.database.counters)
        counters[morvane::toUtf8(key)] = value;
    found.insert(morvane::countersDocumentName, morvane::fromUtf8(counters.dump()));
    found.insert(morvane::settingsDocumentName, morvane::fromUtf8(controller.database.settings.dump()));
    return found;
}

QMap<QString, QString> dataSet(const QString& support, const char* tag, int size) {
    QTemporaryDir scratch;
    useFolder(scratch.path());
    AppController controller(brackwell::appDefinition());
    fill(controller, tag, size);
    const QMap<QString, QString> documents = documentsOnDisk(controller);
    useFolder(support);
    return documents;
}

// The child: opens the folder, counts the store's steps and dies at the chosen one.
int runChild(const QString& mode, const QString& support, int killAt, const QString& backupFile) {
    useFolder(support);
    AppController controller(brackwell::appDefinition());
    await(controller.loadDocuments());
    int steps = 0;
    morvane::DocumentStore::setStepObserver([&](const QString&) {
        if (++steps == killAt) ::kill(::getpid(), SIGKILL);
    });
    if (mode == QLatin1String("restore")) {
        QFile file(backupFile);
        if (!file.open(QIODevice::ReadOnly)) return 3;
        await(morvane::restoreBackup(controller, QString::fromUtf8(file.readAll())));
    } else {
        // Every document changes: each table gets the B records in place of the A ones.
        controller.database = morvane::RecordDatabase();
        fill(controller, "B", 3);
        await(controller.saveChangedDocuments());
    }
    std::printf("%d\n", steps);
    return 0;
}

struct Tally {
    // `partly`: a save killed between two documents, each of them whole, some old and some new.
    int trials = 0, killed = 0, old = 0, fresh = 0, partly = 0, mixed = 0, leftovers = 0;
};

int runTrials(const QString& mode, int runs) {
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir work;
    const QString backupFile = work.filePath(QStringLiteral("backup.json"));
    const QString support = work.filePath(QStringLiteral("support"));
    QDir().mkpath(support);

    // The B data set, as a backup file for the restore.
    {
        useFolder(work.filePath(QStringLiteral("scratch")));
        AppController source(brackwell::appDefinition());
        fill(source, "B", 3);
        QFile file(backupFile);
        file.open(QIODevice::WriteOnly);
        file.write(morvane::buildBackupDocument(source).toUtf8());
    }
    const QMap<QString, QString> before = dataSet(support, "A", 2);
    const QMap<QString, QString> after = dataSet(support, "B", 3);

    const auto prepare = [&] {
        QDir(support).removeRecursively();
        QDir().mkpath(support);
        useFolder(support);
        AppController controller(brackwell::appDefinition());
        fill(controller, "A", 2);
        await(controller.saveChangedDocuments());
    };
    const auto child = [&](int killAt, QString* output) {
        QProcess process;
        process.start(self, {QStringLiteral("--child"), mode, support, QString::number(killAt), backupFile});
        process.waitForFinished(60000);
        if (output) *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        return process.exitStatus() == QProcess::CrashExit;
    };

    // A run without a kill counts the steps of the whole operation.
    prepare();
    QString counted;
    child(0, &counted);
    const int steps = counted.toInt();
    {
        useFolder(support);
        AppController reader(brackwell::appDefinition());
        await(reader.loadDocuments());
        if (steps <= 0 || documentsOnDisk(reader) != after) {
            std::fprintf(stderr, "kill-trial: the %s without a kill did not give the new documents (%s)\n",
                         qPrintable(mode), qPrintable(counted));
            return 2;
        }
    }

    Tally tally;
    for (int trial = 0; trial < runs; ++trial) {
        const int killAt = 1 + trial % steps;
        prepare();
        ++tally.trials;
        if (child(killAt, nullptr)) ++tally.killed;

        useFolder(support);
        AppController reader(brackwell::appDefinition());
        await(reader.loadDocuments());
        const QMap<QString, QString> found = documentsOnDisk(reader);
        const QStringList stray =
            QDir(support + QStringLiteral("/larkmoor"))
                .entryList({QStringLiteral("*.tmp"), QStringLiteral("*.new"), QStringLiteral("documents.journal")},
                           QDir::Files);
        if (!stray.isEmpty() || !reader.unreadableDocuments().empty()) ++tally.leftovers;

        if (mode == QLatin1String("restore")) {
            // All or nothing across every document.
            if (found == before) {
                ++tally.old;
            } else if (found == after) {
                ++tally.fresh;
            } else {
                ++tally.mixed;
                std::fprintf(stderr, "kill-trial: restore killed at step %d left a mixed folder\n", killAt);
            }
        } else {
            // Each document whole, old or new: nothing torn, nothing lost.
            bool whole = true;
            for (auto it = found.cbegin(); it != found.cend(); ++it)
                whole = whole && (it.value() == before.value(it.key()) || it.value() == after.value(it.key()));
            if (!whole) {
                ++tally.mixed;
                std::fprintf(stderr, "kill-trial: save killed at step %d left a torn document\n", killAt);
            } else if (found == before) {
                ++tally.old;
            } else if (found == after) {
                ++tally.fresh;
            } else {
                ++tally.partly;
            }
        }
    }
    if (mode == QLatin1String("restore"))
        std::printf("restore: %d steps; %d trials, %d killed; afterwards %d all old, %d all new, %d mixed, "
                    "%d with leftovers\n",
                    steps, tally.trials, tally.killed, tally.old, tally.fresh, tally.mixed, tally.leftovers);
    else
        std::printf("save: %d steps; %d trials, %d killed; afterwards %d all old, %d all new, %d with whole "
                    "documents of both, %d torn, %d with leftovers\n",
                    steps, tally.trials, tally.killed, tally.old, tally.fresh, tally.partly, tally.mixed,
                    tally.leftovers);
    return tally.mixed == 0 && tally.leftovers == 0 && tally.killed == tally.trials ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args[1] == QLatin1String("--child"))
        return runChild(args[2], args[3], args[4].toInt(), args[5]);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kills restores and saves at every step and checks the folder."));
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("runs"), QStringLiteral("Trials per operation."), QStringLiteral("n"), QStringLiteral("300")});
    parser.addPositionalArgument(QStringLiteral("operation"), QStringLiteral("restore, save or both (default)."));
    parser.process(app);
    const int runs = parser.value(QStringLiteral("runs")).toInt();
    const QString which = parser.positionalArguments().value(0, QStringLiteral("both"));
    int failed = 0;
    for (const QString& mode : {QStringLiteral("restore"), QStringLiteral("save")})
        if (which == QLatin1String("both") || which == mode) failed |= runTrials(mode, runs);
    return failed;
}
