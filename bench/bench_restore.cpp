// Restoring a backup, each time in a fresh process into an empty data folder, as the "Restore backup" action does
// it (the file read and parsed on worker threads, the documents written on the save thread): the peak memory
// (VmHWM) and the longest gap of a 1 ms timer on the UI thread, from the file's reading to the restored database
// in place. Backups: the decade business (bench/large_business.h: 50,000 bookings, 500,000 receipts, 92 MB),
// the same at a tenth, an empty installation, and 1 million and 5.2 million empty records ({}), which also give
// what one record costs in memory. Medians of five runs (and the worst).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "brackwell/definition.h"
#include "large_business.h"
#include "morvane_core/app_controller.h"
#include "morvane_core/platform.h"
#include "morvane_core/worker_thread.h"
#include "morvane_records/backup.h"
#include "morvane_records/backup_reader.h"

using namespace morvane;

namespace {

const QDate benchToday(2026, 6, 15);
constexpr int runs = 5;

// VmHWM is the kernel's high-water mark, which never falls during a process's life, so each
// measurement needs its own process. The line gives kB: the six characters of the label are cut
// off and the first word is divided by 1024, so "VmHWM: 204800 kB" gives 200. Without such a line
// the result is 0.
double peakMiB() {
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
    return 0;
}

void useFolder(const QString& support) {
    // Captured by value, because the function stays in platform() after this call has returned.
    platform().applicationSupportFolder = [support]() -> std::optional<QString> { return support; };
    // The clock stands still at noon of benchToday; milliseconds times 1000 give microseconds.
    platform().clock = [] { return QDateTime(benchToday, QTime(12, 0)).toMSecsSinceEpoch() * 1000; };
}

// Loads the data folder of `support` and writes its backup to `file`; gives the number of records.
std::size_t writeBackupOf(const QString& support, const QString& file) {
    useFolder(support);
    AppController controller(brackwell::appDefinition());
    QCoro::waitFor(controller.loadDocuments());
    std::size_t records = 0;
    for (const TableDefinition& table : controller.definition.tables)
        records += controller.database.table(table.key).size();
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(backupBytes(controller));
    return records;
}

// `count` records of the text `record` in one table.
void writeRecords(const QString& file, std::size_t count, const std::string& record = "{}") {
    std::string text = R"({"format":"morvane-larkmoor-backup","version":1,"settings":{},"counters":{},)"
                       R"("tables":{"payments":[)";
    // Room for each record and its comma, plus 8 bytes for the closing brackets: 5,200,000 records
    // of "{}" take 15.6 MB without the string growing on the way.
    text.reserve(text.size() + count * (record.size() + 1) + 8);
    for (std::size_t i = 0; i < count; ++i) {
        if (i) text += ',';
        text += record;
    }
    // Closes the payments array, the tables object and the document. With a count of 0 the array
    // is empty and the text is still valid JSON.
    text += "]}}";
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(text.data(), qint64(text.size()));
}

// `file` is taken by value so that the coroutine's frame owns it across suspensions; `controller`
// is only referred to and must outlive the task. A UserError becomes the outcome text, while other
// exceptions go on to the awaiting coroutine.
QCoro::Task<QString> restoreFile(AppController& controller, QString file) {
    try {
        std::function<QByteArray()> read = [file] {
            QFile input(file);
            input.open(QIODevice::ReadOnly);
            return input.readAll();
        };
        QCoro::Task<QByteArray> reading = onWorkerThread(std::move(read));
        QByteArray bytes = co_await std::move(reading);
        // Moved, because a copy would share the buffer and leave this frame holding the whole file
        // until the restore ends, which would count in the peak.
        co_await restoreBackupBytes(controller, std::move(bytes));
        co_return QStringLiteral("restored");
    } catch (const UserError& error) {
        co_return QStringLiteral("refused: ") + error.message;
    }
}

// In a fresh process: restores `file` into the empty folder `support`; prints the peak, the longest gap, the
// time and the records restored.
int restoreChild(const QString& file, const QString& support) {
    useFolder(support);
    AppController controller(brackwell::appDefinition());
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    // Each tick measures the time since the one before: ticks at 10, 11 and 48 ms give a longest
    // gap of 37 ms. An idle thread still shows about 1 ms, the timer's own interval.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    bool done = false;
    QString outcome;
    // The coroutine reaches its captures through this closure object, so the lambda has to stay a
    // named local that lives until `done` is set.
    const auto run = [&]() -> QCoro::Task<void> {
        outcome = co_await restoreFile(controller, file);
        done = true;
    };
    // Clock and timer start before the task, because a QCoro task runs at once up to its first
    // suspension and that stretch has to count.
    clock.start();
    probe.start();
    QCoro::Task<void> task = run();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    // Taken before the records are counted, so counting adds nothing to the time. The stretch
    // since the last tick is included, or a block right at the end would go unseen.
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    std::size_t records = 0;
    qint64 values = 0;
    for (const TableDefinition& table : controller.definition.tables)
        controller.database.table(table.key).forEach([&](const Record& record) {
            ++records;
            values += backupValueCount(record.values);
        });
    // measure() splits this line at spaces, so the order matters and the outcome, which may
    // contain spaces itself, comes last.
    std::printf("%.1f %.1f %.0f %zu %lld %s\n", peakMiB(), double(longest) / 1e6, double(now) / 1e6, records,
                (long long)values, outcome.toUtf8().constData());
    return 0;
}

// Sorts its own copy. Five values give the third smallest; an even number would give the upper of
// the middle two. The list must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void measure(const char* name, const QString& file, const QString& scratch) {
    std::vector<double> peaks, gaps, times;
    QString records, outcome;
    for (int run = 0; run < runs; ++run) {
        const QString support = scratch + "/restore-" + QString::number(run);
        QDir(support).removeRecursively();
        QDir().mkpath(support);
        QProcess child;
        // Starts this same program again; main() recognises the flag and runs restoreChild()
        // instead of the whole benchmark.
        child.start(QCoreApplication::applicationFilePath(), {"--restore-child", file, support});
        child.waitForFinished(600000);
        const QStringList fields = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(' ');
        QDir(support).removeRecursively();
        // A child that ended without printing its line leaves fewer than six fields; the row is
        // then given up, even if earlier runs succeeded.
        if (fields.size() < 6) {
            std::printf("%-34s the child failed\n", name);
            return;
        }
        peaks.push_back(fields[0].toDouble());
        gaps.push_back(fields[1].toDouble());
        times.push_back(fields[2].toDouble());
        // Records and outcome are those of the last run, while the figures cover all of them.
        records = fields[3] + "/" + fields[4];
        outcome = fields.mid(5).join(' ');
    }
    std::printf("%-34s %10.1f %8.1f %10.1f %8.1f %9.0f %18s  %s\n", name, median(peaks),
                *std::max_element(peaks.begin(), peaks.end()), median(gaps),
                *std::max_element(gaps.begin(), gaps.end()), median(times), records.toUtf8().constData(),
                outcome.left(60).toUtf8().constData());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // Tested before any backup is made, or the child would build them all itself and their memory
    // would count in its peak.
    if (arguments.size() == 4 && arguments[1] == "--restore-child") return restoreChild(arguments[2], arguments[3]);

    QTemporaryDir scratch;
    const QString decade = scratch.path() + "/decade.json", tenth = scratch.path() + "/tenth.json",
                  empty = scratch.path() + "/empty.json", million = scratch.path() + "/million.json",
                  many = scratch.path() + "/many.json";
    bench::writeLargeBusiness(scratch.path() + "/decade/larkmoor", benchToday);
    const std::size_t decadeRecords = writeBackupOf(scratch.path() + "/decade", decade);
    bench::LargeBusinessSize small;
    small.projects = 10, small.units = 5500, small.clients = 4000, small.dealers = 40, small.bookings = 5000,
    small.receipts = 50000, small.transfers = 250;
    bench::writeLargeBusiness(scratch.path() + "/tenth/larkmoor", benchToday, small);
    writeBackupOf(scratch.path() + "/tenth", tenth);
    // No business is written to this folder, so the controller finds nothing to load.
    writeBackupOf(scratch.path() + "/none", empty);
    writeRecords(million, 1000000);
    writeRecords(many, 5200000);
    const QString texts = scratch.path() + "/texts.json", numbers = scratch.path() + "/numbers.json";
    // Each record is 4,011 bytes with its key and quotes, about 80 MB in all.
    writeRecords(texts, 20000, R"({"note":")" + std::string(4000, 'x') + R"("})");
    // Builds {"0":1,"1":1, and so on up to "399". The keys differ, so no value replaces another,
    // and 20,000 records hold 8,000,000 numbers.
    std::string manyNumbers = "{";
    for (int i = 0; i < 400; ++i)
        manyNumbers += (i ? ",\"" : "\"") + std::to_string(i) + "\":1";
    writeRecords(numbers, 20000, manyNumbers + "}");
    std::printf("decade business: %zu records, %.1f MB backup\n", decadeRecords,
                double(QFileInfo(decade).size()) / 1e6);
    // The column widths match those of the row printed in measure().
    std::printf("%-34s %10s %8s %10s %8s %9s %18s  %s\n", "backup (restored in a fresh process)", "VmHWM MiB", "worst",
                "gap ms", "worst", "time ms", "records/values", "outcome");
    measure("empty installation", empty, scratch.path());
    measure("decade business at a tenth", tenth, scratch.path());
    measure("decade business", decade, scratch.path());
    measure("1,000,000 empty records", million, scratch.path());
    measure("5,200,000 empty records", many, scratch.path());
    measure("20,000 records of a 4,000-byte text", texts, scratch.path());
    measure("20,000 records of 400 numbers", numbers, scratch.path());
    return 0;
}
