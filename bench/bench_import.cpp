// Import speed and memory, each against a reference in the same run (medians):
// - inflating with our decoder, with zlib and (as a yardstick only) with libdeflate: worksheet XML compressed at
//   levels 1, 6 and 9, plain text, C++ sources, an already-compressed file, stored blocks and random bytes, 16 MiB
//   of output each, in this process and in fresh processes (where the output's pages are still to be faulted in);
//   every output is compared with the original byte for byte;
// - reading a sheet of 115,000 rows of 8 columns of shared strings and numbers into an ImportTable, against
//   Debian's openpyxl in read-only mode on the same file, and the largest sheet the limits accept (200,000 rows, in
//   a sheet part just under 32 MiB) for its peak memory; each in a fresh process that reports its own time and
//   peak, with the cell texts of both readers compared;
// - importing a 200,000-row CSV into a table (reading, conversion and storing; the final save is refused by the
//   store's 8 MiB document limit, which fails fast before anything is written).
// After the usual report, every goal is printed beside its figure and the reference's.
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>
#ifdef HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include "bench/run_folder.h"
#include "bench/ui_probe.h"
#include "morvane_core/app_controller.h"
#include "morvane_core/platform.h"
#include "morvane_records/import/import_file.h"
#include "morvane_records/import/import_rows.h"
#include "morvane_records/import/inflate.h"
#include "support/files_fixture.h"
#include "support/run_task.h"
#include "support/zip_builder.h"

// Generates its inputs from fixed seeds, registers the benchmarks at run time, and judges the
// medians against the goals when they have finished. The executable is also its own child: the
// fresh-process benchmarks start it again with a flag that main handles before it builds any
// application object, and read the child's own figures from its standard output. Generated inputs
// are kept in function-local statics or in the scratch folder, so repetitions share them. Times
// reach GoalReporter through the library's runs, while sheet peaks, row counts and checksums reach
// it through the global sheetRuns. The benchmark names tie the two together and must match what
// the reporter looks up.
extern char** environ;

using namespace morvane;

namespace {

// Every original in inflateCases has exactly this length. printInflateGoal relies on that, as it
// works out MB/s from this constant and not from the case.
constexpr qsizetype inflateOutputSize = 16 * 1048576;

// Rows of a worksheet as spreadsheet programs write them: references, shared strings, numbers, dates.
QByteArray worksheetXml(qsizetype size) {
    // The fixed seed gives the same bytes in every run, so figures of different runs are for the
    // same input.
    QRandomGenerator random(42);
    QByteArray data;
    // The loop tests the size only between rows, so the last row may run past it. The spare 1024
    // bytes hold that row, which is far shorter, without another allocation.
    data.reserve(size + 1024);
    data += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet><sheetData>";
    for (int row = 1; data.size() < size; ++row) {
        const QByteArray r = QByteArray::number(row);
        data += "<row r=\"" + r + "\" spans=\"1:6\">";
        data += "<c r=\"A" + r + "\" t=\"s\"><v>" + QByteArray::number(random.bounded(5000)) + "</v></c>";
        data += "<c r=\"B" + r + "\" t=\"s\"><v>" + QByteArray::number(random.bounded(300)) + "</v></c>";
        data += "<c r=\"C" + r + "\" s=\"3\"><v>" + QByteArray::number(random.bounded(100000, 9000000)) + "</v></c>";
        data += "<c r=\"D" + r + "\" s=\"5\"><v>" + QByteArray::number(44000 + random.bounded(2000)) + "</v></c>";
        // Eighths print in full with the default six significant digits: 999 / 8.0 gives 124.875.
        data += "<c r=\"E" + r + "\"><v>" + QByteArray::number(random.bounded(1000) / 8.0) + "</v></c>";
        data += "<c r=\"F" + r + "\" t=\"inlineStr\"><is><t>Plot " + QByteArray::number(random.bounded(900)) +
                "</t></is></c></row>";
    }
    // This usually cuts the XML in the middle of a row. That does no harm here, because the data
    // is only compressed and compared, never parsed.
    data.resize(size);
    return data;
}

// Prose-like text: words of a made-up vocabulary, the common ones often, in sentences and paragraphs.
QByteArray plainText(qsizetype size, quint32 seed = 3) {
    QRandomGenerator random(seed);
    std::vector<QByteArray> words;
    const char* syllables[] = {"ka", "lo", "min", "der", "sa",  "tor", "ve",  "an", "ri",  "pel",
                               "us", "no", "gra", "te",  "bil", "om",  "che", "st", "ful", "ing"};
    for (int i = 0; i < 3000; ++i) {
        QByteArray word;
        // The first 200 words get one or two syllables, the others one to four. Since low indexes
        // are drawn far more often below, the common words are also the short ones.
        const int parts = 1 + random.bounded(i < 200 ? 2 : 4);
        for (int p = 0; p < parts; ++p)
            word += syllables[random.bounded(20)];
        words.push_back(word);
    }
    QByteArray text;
    text.reserve(size + 256);
    int inSentence = 0;
    while (text.size() < size) {
        // Roughly Zipf: small indexes far more often.
        const double u = random.generateDouble();
        // Squaring u pushes the exponent towards 0. With u = 0.5 the power is 3000^0.25, about
        // 7.4, which gives index 6, so half of all draws fall on the first seven words; u = 0.9
        // gives an index of about 650.
        const std::size_t index = std::size_t(std::pow(3000.0, u * u)) - 1;
        QByteArray word = words[std::min<std::size_t>(index, words.size() - 1)];
        // The word is a copy, so the capital letter does not get into the vocabulary.
        if (inSentence == 0) word[0] = char(std::toupper(word[0]));
        text += word;
        ++inSentence;
        // A sentence has at least seven words; from the seventh on, each word ends it with a
        // chance of one in ten.
        if (inSentence > 6 && random.bounded(10) == 0) {
            text += random.bounded(6) == 0 ? "?" : ".";
            inSentence = 0;
            text += random.bounded(8) == 0 ? "\n\n" : " ";
        } else {
            text += random.bounded(12) == 0 ? ", " : " ";
        }
    }
    text.resize(size);
    return text;
}

// This program's own sources, repeated up to the size.
QByteArray cppSources(qsizetype size) {
    // The compiler sets __FILE__, so the sources are found only where they lay when this was
    // built. If nothing can be read there, the fallback below takes over.
    const QString root = QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + "/..";
    QByteArray all;
    for (const char* folder : {"morvane_core", "morvane_records", "brackwell", "runner", "tests", "bench", "fuzz"}) {
        QDirIterator it(root + "/" + folder, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files.append(it.next());
        // The directory iterator promises no order. Sorting makes the joined text, and so the
        // compressed stream, the same for the same set of files.
        files.sort();
        for (const QString& path : files) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) all += file.readAll();
        }
    }
    // Besides keeping the case usable without the sources, this keeps the loop below from running
    // forever, since appending an empty array would never reach the size.
    if (all.isEmpty()) all = plainText(1048576, 9);
    QByteArray data;
    data.reserve(size);
    while (data.size() < size)
        data += all;
    data.resize(size);
    return data;
}

// One input in both forms. The compressed form is raw DEFLATE without a zlib header or checksum,
// which is why inflateZlib opens its stream with negative window bits.
struct InflateCase {
    const char* name;
    QByteArray original;
    QByteArray compressed;
};

// Built on the first call and kept until the process ends. The child modes never call this, so a
// fresh process neither spends time on these inputs nor counts them in its peak memory.
const std::vector<InflateCase>& inflateCases() {
    static const std::vector<InflateCase> cases = [] {
        std::vector<InflateCase> built;
        const QByteArray xml = worksheetXml(inflateOutputSize);
        for (int level : {1, 6, 9})
            built.push_back({level == 1   ? "xml-1"
                             : level == 6 ? "xml-6"
                                          : "xml-9",
                             xml, morvane::testing::zlibDeflateRaw(xml, level)});
        const QByteArray text = plainText(inflateOutputSize);
        built.push_back({"text-6", text, morvane::testing::zlibDeflateRaw(text, 6)});
        const QByteArray sources = cppSources(inflateOutputSize);
        built.push_back({"cpp-6", sources, morvane::testing::zlibDeflateRaw(sources, 6)});
        // A file that is compressed already (as a picture or an archive inside a package would be).
        QByteArray packed =
            morvane::testing::zlibDeflateRaw(plainText(3 * inflateOutputSize, 5) + worksheetXml(inflateOutputSize), 9);
        // The stream made from 64 MiB of text and XML is set to the common length. What follows
        // treats it as opaque bytes, so it need not be a complete stream any more.
        packed.resize(inflateOutputSize);
        built.push_back({"compressed-6", packed, morvane::testing::zlibDeflateRaw(packed, 6)});
        // Stored blocks only, as a writer that does not compress makes them, and random bytes, which level 6 stores.
        built.push_back({"stored-0", xml, morvane::testing::zlibDeflateRaw(xml, 0)});
        QByteArray random(inflateOutputSize, Qt::Uninitialized);
        // fillRange counts in 32-bit words, so the length must be a multiple of four: 16,777,216
        // bytes are 4,194,304 words.
        QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
        built.push_back({"random-6", random, morvane::testing::zlibDeflateRaw(random, 6)});
        return built;
    }();
    return cases;
}

const InflateCase& inflateCase(const std::string& name) {
    for (const InflateCase& c : inflateCases())
        if (name == c.name) return c;
    // The names come from the same list when the benchmarks are registered, so a name without a
    // case is a programming mistake and ends the whole run.
    std::fprintf(stderr, "no inflate case %s\n", name.c_str());
    std::exit(2);
}

// Each decoder produces the whole output in fresh memory of the declared size, as the archive reader does.
QByteArray inflateOurs(const QByteArray& compressed, qsizetype declared) {
    // The output memory is obtained inside the decoder function here and in the two functions
    // below, so each timing includes the cost of getting it.
    CappedByteSink sink;
    sink.reserve(std::size_t(declared));
    InflateDecoder decoder(compressed.constData(), std::size_t(compressed.size()), sink);
    decoder.inflateAll();
    return sink.takeBytes();
}

QByteArray inflateZlib(const QByteArray& compressed, qsizetype declared) {
    QByteArray out(declared, Qt::Uninitialized);
    z_stream stream{};
    // Minus 15 asks zlib for raw DEFLATE with a 32 KiB window; a positive value would make it
    // expect a zlib header and refuse these streams.
    inflateInit2(&stream, -15);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    // The buffer has room for the whole output, so one call with Z_FINISH is enough. The result
    // code is not looked at: the array is cut to what was really written, and the callers compare
    // it with the original.
    inflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    inflateEnd(&stream);
    return out;
}

#ifdef HAVE_LIBDEFLATE
QByteArray inflateLibdeflate(const QByteArray& compressed, qsizetype declared) {
    QByteArray out(declared, Qt::Uninitialized);
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    // Stays 0 when decoding fails, so the caller gets an empty array, which cannot equal the
    // original.
    std::size_t actual = 0;
    if (libdeflate_deflate_decompress(decompressor, compressed.constData(), std::size_t(compressed.size()), out.data(),
                                      std::size_t(out.size()), &actual) != LIBDEFLATE_SUCCESS)
        actual = 0;
    libdeflate_free_decompressor(decompressor);
    out.resize(qsizetype(actual));
    return out;
}
#endif

using Decoder = QByteArray (*)(const QByteArray&, qsizetype);

// The keys end up as the last part of the benchmark names, and printInflateGoal looks for exactly
// "ours", "zlib" and "libdeflate". Without HAVE_LIBDEFLATE the third is not registered, and its
// lookup reports that it did not run.
const std::map<std::string, Decoder>& decoders() {
    static const std::map<std::string, Decoder> all = {
        {"ours", inflateOurs},
        {"zlib", inflateZlib},
#ifdef HAVE_LIBDEFLATE
        {"libdeflate", inflateLibdeflate},
#endif
    };
    return all;
}

void BM_Inflate(benchmark::State& state, std::string caseName, std::string decoderName) {
    const InflateCase& c = inflateCase(caseName);
    const Decoder decode = decoders().at(decoderName);
    // One decoding is checked before the loop starts, so the comparison costs no measured time and
    // a wrong decoder shows an error instead of a speed.
    if (decode(c.compressed, c.original.size()) != c.original) {
        state.SkipWithError("output differs from the original");
        return;
    }
    for (auto _ : state) {
        QByteArray out = decode(c.compressed, c.original.size());
        // Marks the output as used, so the compiler cannot drop work whose result nothing reads.
        benchmark::DoNotOptimize(out.data());
    }
    // Counts output bytes, not compressed ones, so the rates of cases that compress differently
    // can be compared.
    state.SetBytesProcessed(state.iterations() * c.original.size());
}

const QString& scratch() {
    static const QString folder = bench::runSubfolder(QStringLiteral("import"));
    return folder;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Runs a program and gives what it printed; empty when it failed.
std::string runProgram(const std::vector<std::string>& arguments) {
    // The program's standard output is led into a pipe and read to its end, while its standard
    // error still goes to ours. The first argument must be a path, because posix_spawn does not
    // search PATH.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // The argument array must end with a null pointer. The other entries point into the strings of
    // the caller's vector, which outlives the spawn.
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the write end has to be closed before reading. While it is open the pipe never
    // reports its end, and the loop below would wait forever after the child has exited.
    close(pipeEnds[1]);
    std::string output;
    char chunk[4096];
    // Reading comes before waitpid, because a child that prints more than the pipe holds would
    // block on writing while we blocked on waiting for it.
    for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
        output.append(chunk, std::size_t(n));
    close(pipeEnds[0]);
    // Checked only after both pipe ends are closed, so a failed start leaks no descriptor; there
    // is also no child to wait for then.
    if (spawned != 0) return {};
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal or with a code other than 0 gives an empty string even if it
    // printed something. Callers therefore need a single test for failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? output : std::string();
}

std::string selfPath() {
    char path[4096];
    // readlink does not end the text with a null character, so the string is built from the
    // returned length.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

// In a fresh process: reads the compressed and the original file, times one decoding, checks it.
int inflateChild(const std::string& decoderName, const QString& compressedPath, const QString& originalPath) {
    // Both files are in memory before the clock starts, so the time holds no file reading. The
    // decoder's output buffer is still the first of its size in this process.
    const QByteArray compressed = readFile(compressedPath);
    const QByteArray original = readFile(originalPath);
    const Decoder decode = decoders().at(decoderName);
    const auto start = std::chrono::steady_clock::now();
    const QByteArray out = decode(compressed, original.size());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The comparison runs after the clock has stopped. Exit code 1 reaches BM_InflateFresh as
    // empty output, which it reports as an error.
    if (out != original) return 1;
    std::printf("%.9f\n", seconds);
    return 0;
}

void BM_InflateFresh(benchmark::State& state, std::string caseName, std::string decoderName) {
    const InflateCase& c = inflateCase(caseName);
    const QString compressedPath = scratch() + "/" + QString::fromStdString(caseName) + ".deflate";
    const QString originalPath = scratch() + "/" + QString::fromStdString(caseName) + ".original";
    // The first decoder to run a case writes both files, and later decoders and repetitions reuse
    // them. Only the compressed file is tested for, as the two are written together.
    if (!QFile::exists(compressedPath)) {
        writeFile(compressedPath, c.compressed);
        writeFile(originalPath, c.original);
    }
    for (auto _ : state) {
        const std::string output = runProgram(
            {selfPath(), "--inflate-child", decoderName, compressedPath.toStdString(), originalPath.toStdString()});
        if (output.empty()) {
            state.SkipWithError("the fresh process failed or its output differs from the original");
            return;
        }
        // The child's own figure replaces the time around the loop body, so starting the process,
        // reading its files and checking its output are left out. This takes effect only because
        // the benchmark is registered with UseManualTime.
        state.SetIterationTime(std::stod(output));
    }
    state.SetBytesProcessed(state.iterations() * c.original.size());
}

// Sheets of 8 columns, the header row included. Columns A and B hold shared strings, the others whole numbers. The
// largest has 200,000 rows, the row limit: without cell references they fit the 32 MiB part limit, and padding
// between rows brings the part just under it. The speed is compared with openpyxl on 115,000 rows.
constexpr int largestSheetRows = 200000;
constexpr int comparedSheetRows = 115000;

// Makes the workbook for a row count once per process and afterwards gives its path from the map.
// Callers ask for it before their timed loop.
QString workbookPath(int sheetRows) {
    static std::map<int, QString> made;
    if (const auto found = made.find(sheetRows); found != made.end()) return found->second;
    const QString path = [sheetRows] {
        const QString file = scratch() + "/sheet-" + QString::number(sheetRows) + ".xlsx";
        QByteArray sst = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
        for (int i = 0; i < 100; ++i)
            sst += "<si><t>Text " + QByteArray::number(i) + " of the sheet</t></si>";
        // These follow the 100 cell texts, so the headings have the indexes 100 to 107. The header
        // row below refers to them as 100 + column, and adding texts above would shift them.
        for (char column = 'A'; column <= 'H'; ++column)
            sst += QByteArray("<si><t>Column ") + column + "</t></si>";
        sst += "</sst>";
        QByteArray rows;
        rows.reserve(33554432);
        QRandomGenerator random(7);
        rows += "<row>";
        for (int column = 0; column < 8; ++column)
            rows += "<c t=\"s\"><v>" + QByteArray::number(100 + column) + "</v></c>";
        rows += "</row>";
        // Starts at 2 because the header is row 1. A sheet of 115,000 rows thus has 114,999 data
        // rows, which is the count BM_ReadSheet expects back.
        for (int row = 2; row <= sheetRows; ++row) {
            rows += "<row>";
            for (int column = 0; column < 8; ++column) {
                if (column < 2)
                    rows += "<c t=\"s\"><v>" + QByteArray::number(random.bounded(100)) + "</v></c>";
                else
                    rows += "<c><v>" + QByteArray::number(random.bounded(1000)) + "</v></c>";
            }
            rows += "</row>";
        }
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
                                "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
        const QByteArray tail = "</sheetData></worksheet>";
        // Only the largest sheet is padded. Head, rows, padding and tail then come to 33,554,432 -
        // 1,024 = 33,553,408 bytes, whatever the random numbers' widths. A negative result means
        // the rows alone are too long.
        const qsizetype room =
            sheetRows == largestSheetRows ? 33554432 - 1024 - head.size() - tail.size() - rows.size() : 0;
        if (room < 0) {
            std::fprintf(stderr, "largest sheet: rows do not fit the part limit\n");
            std::exit(2);
        }
        // The padding goes in one block after the last row, where line feeds are only white space
        // between elements and add no cells.
        const QByteArray sheet = head + rows + QByteArray(room, '\n') + tail;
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
        // The parts refer to each other by name: the package relationships lead to the workbook,
        // and its sheet's r:id must equal the Id in the workbook's own relationships, whose target
        // is relative to the xl folder.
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
        writeFile(file, bytes);
        std::fprintf(stderr, "sheet: %d rows of 8 columns, part %.2f MiB, file %.1f MiB\n", sheetRows,
                     double(sheet.size()) / 1048576, double(bytes.size()) / 1048576);
        return file;
    }();
    made[sheetRows] = path;
    return path;
}

// Both readers report: seconds, peak MiB, data rows, and a CRC-32 of the data rows' cells (joined by 0x1F, each
// row ended by a line feed).
struct SheetRun {
    double seconds = 0;
    double peak = 0;
    long rows = 0;
    unsigned long crc = 0;
};

std::optional<SheetRun> parseSheetRun(const std::string& output) {
    SheetRun run;
    // Output of a failed child is empty and yields no fields, so it ends here as nullopt. The
    // order of the four fields must match the printf in sheetChild and the print in the openpyxl
    // script.
    if (std::sscanf(output.c_str(), "%lf %lf %ld %lu", &run.seconds, &run.peak, &run.rows, &run.crc) != 4)
        return std::nullopt;
    return run;
}

int sheetChild(const QString& path) {
    // The time covers reading the file and building the whole table. The checksum is worked out
    // after the clock has stopped.
    const auto start = std::chrono::steady_clock::now();
    const ImportTable table = readXlsxRows(readFile(path));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    uLong crc = crc32(0, nullptr, 0);
    for (const ImportRow& row : table.rows) {
        QByteArray line;
        // Runs over the header's columns and not over the row's own cells, so each line has the
        // same number of separators: seven for eight columns.
        for (int column = 0; column < table.headerKeys.size(); ++column) {
            if (column > 0) line += '\x1f';
            line += row.cell(column).toUtf8();
        }
        line += '\n';
        crc = crc32(crc, reinterpret_cast<const Bytef*>(line.constData()), uInt(line.size()));
    }
    std::printf("%.6f %.1f %ld %lu\n", seconds, bench::peakMiB(), long(table.rows.size()), crc);
    return 0;
}

// The row counter starts at -1, so the header brings it to 0 and is skipped, and the final value
// is the number of data rows. The clock runs through the loop because read-only mode parses the
// rows as they are iterated. VmHWM is given in kB, hence the division by 1024 for MiB.
const char* const openpyxlScript = R"(
import sys, time, zlib, openpyxl
start = time.monotonic()
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
crc = 0
rows = -1
for values in wb.worksheets[0].iter_rows(values_only=True):
    rows += 1
    if rows == 0:
        continue
    line = "\x1f".join("" if v is None else str(v) for v in values) + "\n"
    crc = zlib.crc32(line.encode("utf-8"), crc)
seconds = time.monotonic() - start
peak = 0.0
with open("/proc/self/status") as status:
    for line in status:
        if line.startswith("VmHWM:"):
            peak = int(line.split()[1]) / 1024
print("%.6f %.1f %d %d" % (seconds, peak, rows, crc))
)";

// Carries what the library's medians lack: the checksum, the row count and the peak. Each
// repetition that succeeds overwrites the entry, so it holds the last such run.
std::map<std::string, SheetRun> sheetRuns;

// Used for registering the benchmark, as the key in sheetRuns and for finding the median. All
// three must agree, so the name is put together only here.
std::string sheetName(int sheetRows, bool openpyxl) {
    return "BM_ReadSheet/" + std::to_string(sheetRows) + (openpyxl ? "/openpyxl" : "/ours");
}

void BM_ReadSheet(benchmark::State& state, const std::string& name, int sheetRows, bool openpyxl) {
    const std::string path = workbookPath(sheetRows).toStdString();
    SheetRun last;
    for (auto _ : state) {
        const std::string output = openpyxl ? runProgram({"/usr/bin/python3", "-c", openpyxlScript, path})
                                            : runProgram({selfPath(), "--sheet-child", path});
        const auto run = parseSheetRun(output);
        // Comparing the row count keeps a reader that stops early from passing as a fast one.
        if (!run || run->rows != sheetRows - 1) {
            state.SkipWithError("the reader failed or read another number of rows");
            return;
        }
        last = *run;
        state.SetIterationTime(run->seconds);
        state.counters["peak_MiB"] = run->peak;
    }
    sheetRuns[name] = last;
}

// The price is quoted because it contains a comma. 100 + i % 900 always has three digits, so the
// grouping stays regular: i = 905 gives "Rs 1,105.50".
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
    // Whoever asks the platform for the application support folder from here on gets the scratch
    // folder, so the benchmark does not touch the user's own.
    platform().applicationSupportFolder = []() -> std::optional<QString> { return scratch(); };
    std::size_t stored = 0;
    for (auto _ : state) {
        // Every iteration starts from a new application with no bookings of the previous one. The
        // project put in here has the name that each CSV row gives in its Project column.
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
        // Read after the exception has been caught, so the counter in the report shows how many
        // records reached the table although the save was refused.
        stored = app->controller->database.table("bookings").size();
        // Taking down an application with this many records is not part of an import, so it is
        // kept out of the time.
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
    }
    state.counters["stored"] = double(stored);
    state.SetItemsProcessed(state.iterations() * 200000);
}

void registerBenchmarks() {
    // Walking the cases here generates and compresses all the inputs before the first benchmark
    // starts, even when a filter selects only others.
    for (const InflateCase& c : inflateCases())
        for (const auto& [decoderName, decode] : decoders())
            benchmark::RegisterBenchmark(("BM_Inflate/" + std::string(c.name) + "/" + decoderName).c_str(), BM_Inflate,
                                         std::string(c.name), decoderName)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMillisecond);
    // One iteration per repetition means one new process per figure, so the median is taken over
    // seven processes. The warm runs above leave the number of iterations to the library.
    for (const InflateCase& c : inflateCases())
        for (const auto& [decoderName, decode] : decoders())
            benchmark::RegisterBenchmark(("BM_InflateFresh/" + std::string(c.name) + "/" + decoderName).c_str(),
                                         BM_InflateFresh, std::string(c.name), decoderName)
                ->UseManualTime()
                ->Iterations(1)
                ->Repetitions(7)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMillisecond);
    // openpyxl reads only the smaller sheet. The goal for the largest one is a fixed memory limit
    // and needs no reference to be judged.
    for (const auto& [sheetRows, openpyxl] : {std::pair{comparedSheetRows, false}, std::pair{comparedSheetRows, true},
                                              std::pair{largestSheetRows, false}}) {
        const std::string name = sheetName(sheetRows, openpyxl);
        benchmark::RegisterBenchmark(name.c_str(), BM_ReadSheet, name, sheetRows, openpyxl)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    }
    // Has no repetitions and so no median; it appears in the usual report only, and GoalReporter
    // prints no goal for it.
    benchmark::RegisterBenchmark("BM_ImportCsv200000Rows", BM_ImportCsv200000Rows)
        ->Iterations(2)
        ->Unit(benchmark::kMillisecond);
}

// Keeps the medians and prints every goal beside its figure after the usual report.
class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Picks the medians out of the aggregates and passes everything on, so the usual table is
        // unchanged. function_name is the name as registered, without the suffixes the library
        // adds for iterations, repetitions or manual time; the lookups depend on that.
        for (const Run& run : runs)
            if (run.aggregate_name == "median") medians[run.run_name.function_name] = run;
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\ngoals, medians of the same run\n");
        for (const char* kind : {"BM_Inflate", "BM_InflateFresh"})
            for (const InflateCase& c : inflateCases())
                printInflateGoal(kind, c.name);
        printSheetGoals();
    }

private:
    // Seconds of the median run, or a negative number when the benchmark did not run.
    double seconds(const std::string& name) {
        const auto found = medians.find(name);
        if (found == medians.end() || found->second.error_occurred) return -1;
        // The adjusted time is in the unit the benchmark was registered with. All those looked up
        // here use milliseconds, so 25 becomes 0.025 s; registering one with another unit would
        // make its goal wrong.
        return found->second.GetAdjustedRealTime() / 1000.0; // milliseconds
    }
    void printInflateGoal(const std::string& kind, const std::string& caseName) {
        const std::string prefix = kind + "/" + caseName + "/";
        const double ours = seconds(prefix + "ours");
        const double zlib = seconds(prefix + "zlib");
        const double libdeflate = seconds(prefix + "libdeflate");
        const std::string goal = "inflate " + caseName + (kind == "BM_InflateFresh" ? ", fresh process" : ", warm");
        // Both times are needed for the verdict. libdeflate is optional and only changes the
        // reference text.
        if (ours <= 0 || zlib <= 0) {
            std::printf("%-56s did not run\n", goal.c_str());
            return;
        }
        // Decimal megabytes: 16 MiB are 16.78 MB. If ours takes 0.025 s and zlib 0.050 s, this
        // prints 671 MB/s against 336 MB/s and "2.00x zlib", and the goal is met.
        const double mb = double(inflateOutputSize) / 1e6;
        char reference[160];
        if (libdeflate > 0)
            std::snprintf(reference, sizeof reference, "zlib %.0f MB/s (ours %.2fx zlib); libdeflate %.0f MB/s",
                          mb / zlib, zlib / ours, mb / libdeflate);
        else
            std::snprintf(reference, sizeof reference, "zlib %.0f MB/s (ours %.2fx zlib)", mb / zlib, zlib / ours);
        bench::printGoal(goal.c_str(), mb / ours, "MB/s", ">= zlib", ours <= zlib, reference);
    }
    void printSheetGoals() {
        const auto largest = sheetRuns.find(sheetName(largestSheetRows, false));
        const auto ours = sheetRuns.find(sheetName(comparedSheetRows, false));
        const auto openpyxl = sheetRuns.find(sheetName(comparedSheetRows, true));
        char plain[160];
        // Judged even when openpyxl did not run; its peak is then shown as -1.0.
        if (largest != sheetRuns.end()) {
            std::snprintf(plain, sizeof plain, "openpyxl read-only peaks at %.1f MiB on %d rows",
                          openpyxl != sheetRuns.end() ? openpyxl->second.peak : -1.0, comparedSheetRows);
            bench::printGoal("largest sheet 200,000 x 8: peak memory", largest->second.peak, "MiB", "< 150",
                             largest->second.peak < 150, plain);
        } else {
            std::printf("%-56s did not run\n", "largest sheet 200,000 x 8: peak memory");
        }
        if (ours == sheetRuns.end() || openpyxl == sheetRuns.end()) {
            std::printf("%-56s did not run\n", "XLSX to rows, 115,000 x 8: >= 15x openpyxl read-only");
            return;
        }
        const double oursSeconds = seconds(sheetName(comparedSheetRows, false));
        const double theirs = seconds(sheetName(comparedSheetRows, true));
        // The same checksum and row count show that both readers produced the same cell texts. The
        // speed goal below fails without this, however fast our reader was.
        const bool same = openpyxl->second.crc == ours->second.crc && openpyxl->second.rows == ours->second.rows;
        std::snprintf(plain, sizeof plain, "openpyxl read-only %.0f ms; ours %.0f ms; cells %s", theirs * 1000,
                      oursSeconds * 1000, same ? "equal" : "DIFFER");
        // The ratio is their time over ours, so larger is better: 6 s against 0.3 s gives 20x,
        // which meets the goal if the cells are equal.
        bench::printGoal("XLSX to rows, 115,000 x 8: times openpyxl's speed", theirs / oursSeconds, "x", ">= 15",
                         theirs / oursSeconds >= 15 && same, plain);
    }

    std::map<std::string, Run> medians;
};

} // namespace

int main(int argc, char** argv) {
    // The fresh processes of the benchmarks: no application object, nothing but the work measured.
    if (argc == 5 && std::strcmp(argv[1], "--inflate-child") == 0)
        return inflateChild(argv[2], QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    // The exact argument count keeps ordinary benchmark options from being taken for a child call.
    // Returning here also means that no inputs are generated in the child.
    if (argc == 3 && std::strcmp(argv[1], "--sheet-child") == 0) return sheetChild(QString::fromLocal8Bit(argv[2]));
    // For profiling a read on its own.
    if (argc == 3 && std::strcmp(argv[1], "--write-largest") == 0)
        return QFile::copy(workbookPath(largestSheetRows), QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerBenchmarks();
    GoalReporter reporter;
    // Passing our reporter replaces the default one. The library calls its Finalize after the last
    // benchmark, and that is when the goals are printed.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
