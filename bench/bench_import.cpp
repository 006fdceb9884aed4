// Import speed, each against a reference in the same run:
// - inflating XML-like data with our decoder and with zlib's inflate (MB/s of output and the ratio);
// - reading the largest sheet the archive limits accept (a sheet part just under 32 MiB: 100,000 rows of 8 columns
//   with shared strings) into an ImportTable, against Debian's openpyxl in read-only mode on the same file, with the
//   peak memory of both (each read runs in a child process of its own);
// - importing a 200,000-row CSV into a table (reading, conversion and storing; the final save is refused by the
//   store's 8 MiB document limit, which fails fast before anything is written).
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "morvane_core/app_controller.h"
#include "morvane_core/platform.h"
#include "morvane_records/import/import_file.h"
#include "morvane_records/import/import_rows.h"
#include "morvane_records/import/inflate.h"
#include "support/files_fixture.h"
#include "support/run_task.h"
#include "support/zip_builder.h"

using namespace morvane;

namespace {

QByteArray xmlLikeData(qsizetype size) {
    QRandomGenerator random(42);
    QByteArray data;
    data.reserve(size + 256);
    int row = 1;
    while (data.size() < size) {
        data += "<row r=\"" + QByteArray::number(row) + "\">";
        for (char column = 'A'; column <= 'H'; ++column) {
            data += "<c r=\"";
            data += column;
            data += QByteArray::number(row) + "\" t=\"s\"><v>" + QByteArray::number(random.bounded(5000)) + "</v></c>";
        }
        data += "</row>";
        ++row;
    }
    data.resize(size);
    return data;
}

const QByteArray& inflateInput() {
    static const QByteArray data = xmlLikeData(16 * 1048576);
    return data;
}

const QByteArray& inflateCompressed() {
    static const QByteArray compressed = morvane::testing::zlibDeflateRaw(inflateInput(), 6);
    return compressed;
}

void BM_InflateOurs(benchmark::State& state) {
    const QByteArray& compressed = inflateCompressed();
    for (auto _ : state) {
        // As the archive does with the entry's declared size.
        CappedByteSink sink;
        sink.reserve(std::size_t(inflateInput().size()));
        InflateDecoder decoder(compressed.constData(), std::size_t(compressed.size()), sink);
        decoder.inflateAll();
        benchmark::DoNotOptimize(sink.size());
    }
    state.SetBytesProcessed(state.iterations() * inflateInput().size());
}

void BM_InflateZlib(benchmark::State& state) {
    const QByteArray& compressed = inflateCompressed();
    QByteArray out(inflateInput().size(), Qt::Uninitialized);
    for (auto _ : state) {
        z_stream stream{};
        inflateInit2(&stream, -15);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
        stream.avail_in = uInt(compressed.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        inflate(&stream, Z_FINISH);
        inflateEnd(&stream);
        benchmark::DoNotOptimize(stream.total_out);
    }
    state.SetBytesProcessed(state.iterations() * inflateInput().size());
}

// 100,000 rows of 8 shared-string cells; the sheet part stays just under 32 MiB.
QString largestWorkbookPath() {
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.path() + "/largest.xlsx";
        QByteArray sst = "<sst>";
        for (int i = 0; i < 20000; ++i)
            sst += "<si><t>Text " + QByteArray::number(i) + " of the sheet</t></si>";
        sst += "</sst>";
        QByteArray sheet;
        sheet.reserve(34 * 1048576);
        QRandomGenerator random(7);
        int row = 1;
        for (; row <= 100000; ++row) {
            sheet += "<row r=\"" + QByteArray::number(row) + "\" spans=\"1:8\">";
            for (char column = 'A'; column <= 'H'; ++column) {
                sheet += "<c r=\"";
                sheet += column;
                sheet +=
                    QByteArray::number(row) + "\" t=\"s\"><v>" + QByteArray::number(random.bounded(20000)) + "</v></c>";
            }
            sheet += "</row>";
        }
        // Padding inside the last row's markup brings the part close to the limit.
        const qsizetype room = 33554432 - 1024 - sheet.size() - 200;
        if (room > 0) sheet.insert(sheet.lastIndexOf("</row>"), QByteArray(room, ' '));
        sheet = "<worksheet><sheetData>" + sheet + "</sheetData></worksheet>";
        // Content types and package relationships as spreadsheet programs need them, so openpyxl opens it too.
        const QByteArray types =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
            "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
            "<Override PartName=\"/xl/sharedStrings.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
            "</Types>";
        const QByteArray packageRels =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
            "Target=\"xl/workbook.xml\"/></Relationships>";
        const QByteArray main = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
        const QByteArray relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        sst = "<sst " + main + sst.mid(4);
        sheet = "<worksheet " + main + sheet.mid(10);
        std::map<QString, QByteArray> parts = {
            {"[Content_Types].xml", types},
            {"_rels/.rels", packageRels},
            {"xl/workbook.xml", "<workbook " + main + " xmlns:r=\"" + relNs +
                                    "\"><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
             "Id=\"rId1\" Type=\"" +
                 relNs + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
            {"xl/sharedStrings.xml", sst},
            {"xl/worksheets/sheet1.xml", sheet},
        };
        const QByteArray bytes = morvane::testing::buildXlsx(parts);
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        std::fprintf(stderr, "largest sheet: part %.1f MiB, file %.1f MiB\n", double(sheet.size()) / 1048576,
                     double(bytes.size()) / 1048576);
        return file;
    }();
    return path;
}

struct ChildRun {
    double seconds = 0;
    long peakKiB = 0;
    int status = -1;
};

// Runs `work` in a child process and gives its time and its peak resident memory.
template <typename Work> ChildRun inChild(Work work) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) _exit(work());
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    ChildRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    run.status = status;
    return run;
}

void BM_ReadLargestSheet(benchmark::State& state) {
    const QString path = largestWorkbookPath();
    ChildRun run;
    for (auto _ : state) {
        run = inChild([&] {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            const ImportTable table = readXlsxRows(file.readAll());
            return table.rows.size() == 99999 ? 0 : 1;
        });
        state.SetIterationTime(run.seconds);
    }
    state.counters["peak_MiB"] = double(run.peakKiB) / 1024;
    state.counters["ok"] = run.status == 0;
}

void BM_ReadLargestSheetOpenpyxl(benchmark::State& state) {
    const QByteArray path = largestWorkbookPath().toLocal8Bit();
    ChildRun run;
    for (auto _ : state) {
        run = inChild([&] {
            const char* script = "import sys, openpyxl\n"
                                 "wb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
                                 "n = sum(1 for _ in wb.worksheets[0].iter_rows(values_only=True))\n"
                                 "sys.exit(0 if n == 100000 else 1)\n";
            execl("/usr/bin/python3", "python3", "-c", script, path.constData(), static_cast<char*>(nullptr));
            return 127;
        });
        state.SetIterationTime(run.seconds);
    }
    state.counters["peak_MiB"] = double(run.peakKiB) / 1024;
    state.counters["ok"] = run.status == 0;
}

const QByteArray& csvOf200000Rows() {
    static const QByteArray csv = [] {
        QByteArray text = "Project,Client Name,Price,Booking Date,Status,Fully paid,Unit No\n";
        for (int i = 0; i < 200000; ++i)
            text += "Acme Tower,Client " + QByteArray::number(i) + ",\"Rs 1," + QByteArray::number(100 + i % 900) +
                    ".50\",05/03/2024,Active,yes,A-" + QByteArray::number(i) + "\n";
        return text;
    }();
    return csv;
}

void BM_ImportCsv200000Rows(benchmark::State& state) {
    const QByteArray& csv = csvOf200000Rows();
    platform().applicationSupportFolder = []() -> std::optional<QString> {
        static QTemporaryDir folder;
        return folder.path();
    };
    std::size_t stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<morvane::testing::FilesApp>();
        app->put("projects", "p1", {{"name", "Acme Tower"}});
        state.ResumeTiming();
        try {
            morvane::testing::runTask(
                importRows(*app->controller, app->table("bookings"), ImportFileReader(csv, "bookings.csv")));
        } catch (const std::exception&) {
            // The store refuses a bookings document of this size; the records are in memory.
        }
        stored = app->controller->database.table("bookings").size();
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
    }
    state.counters["stored"] = double(stored);
    state.SetItemsProcessed(state.iterations() * 200000);
}

BENCHMARK(BM_InflateOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLargestSheet)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLargestSheetOpenpyxl)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCsv200000Rows)->Iterations(2)->Unit(benchmark::kMillisecond);

// Prints each benchmark's ratio to its reference after the usual report.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto ratio = [&](const char* what, const std::string& ours, const std::string& reference) {
            if (times.count(ours) && times.count(reference) && times[ours] > 0)
                std::printf("%s: reference time / our time = %.2f\n", what, times[reference] / times[ours]);
        };
        ratio("inflate vs zlib", "BM_InflateOurs", "BM_InflateZlib");
        ratio("largest sheet vs openpyxl read-only", "BM_ReadLargestSheet/iterations:3/manual_time",
              "BM_ReadLargestSheetOpenpyxl/iterations:1/manual_time");
    }

private:
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
