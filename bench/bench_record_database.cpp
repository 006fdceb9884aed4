// Loading and saving one table document close to the 8 MiB limit, and the look-up of child records by a field
// value, each against the plain algorithm doing the same work in the same run: the plain load reads, parses and
// puts every record in a table; the plain save dumps, writes a temporary file, flushes it to the device, renames it
// and syncs the folder. Sizes: a units document of 8,000,000 bytes (about 48,000 records); a payments table of
// 60,000 records pointing at 20,000 bookings, searched 60,000 times. Medians of 5 repetitions.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>

#include <qcoro/qcorotask.h>

#include "bench/run_folder.h"
#include "morvane_core/app_controller.h"
#include "morvane_core/platform.h"

using namespace morvane;

namespace {

// The units document is filled up to this many bytes, just below the limit of one document.
constexpr std::size_t documentBytes = 8000000;
constexpr int tableRecords = 60000;
constexpr int bookingCount = 20000;
constexpr int lookupCalls = 60000;
// The plain scan reads the whole table per call; this many calls give its time per call in a few seconds.
constexpr int plainScanCalls = 200;

const QString& supportFolder() {
    static const QString folder = bench::runSubfolder(QStringLiteral("record-database"));
    return folder;
}

AppDefinition& definition() {
    static AppDefinition value = [] {
        AppDefinition d;
        d.slug = "larkmoor";
        TableDefinition units;
        units.key = "units";
        d.tables.push_back(units);
        return d;
    }();
    return value;
}

Record unitRecord(RecordDatabase& db, int i) {
    Json values = Json::object();
    values["project"] = "p" + std::to_string(i % 40);
    values["label"] = "Plot " + std::to_string(i);
    values["size"] = 120.5 + i % 17;
    values["price"] = 2500000 + i;
    values["hold"] = i % 5 ? "Open for sale" : "On hold";
    values["note"] = "Corner plot facing the park, near the main gate";
    return Record{"units", db.newRecordIdAt(1704067200000000LL + i), std::move(values)};
}

std::size_t documentRecords = 0;

// A controller whose data folder holds the units document.
AppController& loadedController() {
    static AppController* controller = [] {
        platform().applicationSupportFolder = []() -> std::optional<QString> { return supportFolder(); };
        auto* c = new AppController(definition());
        for (std::size_t bytes = 2; bytes < documentBytes; ++documentRecords) {
            const Record record = unitRecord(c->database, static_cast<int>(documentRecords));
            bytes += toJson(record).dump().size() + 1;
            c->database.putRecord(record);
        }
        QCoro::waitFor(c->saveChangedDocuments());
        return c;
    }();
    return *controller;
}

QString unitsPath() { return loadedController().store.documentPath("units.json"); }

void BM_LoadTableDocument(benchmark::State& state) {
    AppController& controller = loadedController();
    state.counters["bytes"] = static_cast<double>(QFile(unitsPath()).size());
    state.counters["records"] = static_cast<double>(documentRecords);
    for (auto _ : state) {
        QCoro::waitFor(controller.loadDocuments());
        if (controller.database.table("units").size() != documentRecords) state.SkipWithError("load lost records");
    }
}

// Plain: read the file, parse it and put every record in a table, as the load does.
void BM_LoadTableDocumentPlain(benchmark::State& state) {
    const QString path = unitsPath();
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        Json rows = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
        RecordDatabase db;
        for (Json& row : rows) {
            const QString id = fromUtf8(row["id"].get<std::string>());
            row.erase("id");
            db.table("units").put(Record{"units", id, std::move(row)});
        }
        if (db.table("units").size() != documentRecords) state.SkipWithError("the plain load lost records");
    }
}

void BM_SaveTableDocument(benchmark::State& state) {
    AppController& controller = loadedController();
    for (auto _ : state) {
        controller.database.changed.add("units");
        QCoro::waitFor(controller.saveChangedDocuments());
    }
}

// Plain: dump the rows, write them to a temporary file, flush it to the device, rename it over the document and
// sync the folder, as a save that survives a power cut must.
void BM_SaveTableDocumentPlain(benchmark::State& state) {
    AppController& controller = loadedController();
    const QByteArray folder = QFile::encodeName(supportFolder());
    const QByteArray path = folder + "/plain.json", temporary = folder + "/plain.json.tmp";
    for (auto _ : state) {
        Json rows = Json::array();
        controller.database.table("units").forEach([&](const Record& record) { rows.push_back(toJson(record)); });
        const std::string text = rows.dump();
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool written =
            fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
        const bool renamed =
            written && ::rename(temporary.constData(), path.constData()) == 0 && ::fsync(folderFd) == 0;
        if (folderFd >= 0) ::close(folderFd);
        if (!renamed) state.SkipWithError("the plain save failed");
    }
}

RecordDatabase& paymentsDatabase() {
    static RecordDatabase db = [] {
        RecordDatabase d;
        for (int i = 0; i < tableRecords; ++i) {
            Json values = Json::object();
            values["booking"] = "b" + std::to_string(i % bookingCount);
            values["date"] = "2024-01-01";
            values["amount"] = 25000.0;
            d.putRecord(Record{"payments", "r" + QString::number(i), std::move(values)});
        }
        return d;
    }();
    return db;
}

std::vector<Json> bookingIds() {
    std::vector<Json> ids;
    for (int i = 0; i < bookingCount; ++i)
        ids.emplace_back("b" + std::to_string(i));
    return ids;
}

void setTimePerCall(benchmark::State& state, int calls) {
    state.counters["time_per_call"] =
        benchmark::Counter(calls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RecordsWhere(benchmark::State& state) {
    RecordDatabase& db = paymentsDatabase();
    const std::vector<Json> ids = bookingIds();
    const Record first = *db.table("payments").find("r0");
    for (auto _ : state) {
        db.putRecord(first); // a change, so that every run pays for building the index once
        std::size_t found = 0;
        for (int i = 0; i < lookupCalls; ++i)
            found += db.recordsWhere("payments", "booking", ids[i % bookingCount]).size();
        if (found != static_cast<std::size_t>(lookupCalls) * tableRecords / bookingCount)
            state.SkipWithError("wrong number of records");
    }
    setTimePerCall(state, lookupCalls);
}

// Plain: every call walks the whole table and compares the field.
void BM_RecordsWherePlainScan(benchmark::State& state) {
    RecordDatabase& db = paymentsDatabase();
    const std::vector<Json> ids = bookingIds();
    for (auto _ : state) {
        std::size_t found = 0;
        for (int i = 0; i < plainScanCalls; ++i) {
            std::vector<Record> result;
            const Json& wanted = ids[i % bookingCount];
            db.table("payments").forEach([&](const Record& record) {
                const auto it = record.values.find("booking");
                if (it != record.values.end() && *it == wanted) result.push_back(record);
            });
            found += result.size();
        }
        benchmark::DoNotOptimize(found);
    }
    setTimePerCall(state, plainScanCalls);
}

BENCHMARK(BM_LoadTableDocument)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadTableDocumentPlain)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SaveTableDocument)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SaveTableDocumentPlain)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RecordsWhere)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RecordsWherePlainScan)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps each run's figures so that the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name != "median" || run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            const auto perCall = run.counters.find("time_per_call");
            perCallSeconds[name] = perCall != run.counters.end() ? perCall->second.value : 0;
            realSeconds[name] = run.GetAdjustedRealTime() / 1e3; // reported in milliseconds
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const {
        const auto ratio = [&](const char* what, const std::map<std::string, double>& figures, const char* ours,
                               const char* plain) {
            const auto a = figures.find(ours);
            const auto b = figures.find(plain);
            if (a == figures.end() || b == figures.end() || b->second <= 0) return;
            std::printf("%-58s %12.4g\n", what, a->second / b->second);
        };
        std::printf("\nratios of the medians (time of ours / time of the plain algorithm)\n");
        ratio("load of the units document / plain read, parse and put", realSeconds, "BM_LoadTableDocument",
              "BM_LoadTableDocumentPlain");
        ratio("save of the units document / plain dump and durable write", realSeconds, "BM_SaveTableDocument",
              "BM_SaveTableDocumentPlain");
        ratio("recordsWhere per call / plain scan per call", perCallSeconds, "BM_RecordsWhere",
              "BM_RecordsWherePlainScan");
        const auto indexed = realSeconds.find("BM_RecordsWhere");
        const auto scan = perCallSeconds.find("BM_RecordsWherePlainScan");
        if (indexed != realSeconds.end() && scan != perCallSeconds.end())
            std::printf("%d calls: recordsWhere %.3f s, plain scan (from its time per call) %.1f s\n", lookupCalls,
                        indexed->second, scan->second * lookupCalls);
    }

private:
    std::map<std::string, double> perCallSeconds;
    std::map<std::string, double> realSeconds;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
