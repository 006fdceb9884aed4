// The two costs of sync that a user waits for, each against the plain algorithm in the same run: the key
// derivation (60,000 iterations, 64 bytes) as our sliced loop (with and without its 1 ms pauses) against
// OpenSSL's own PBKDF2, its key checked equal to OpenSSL's and the longest freeze of the window while it runs (a
// 1 ms timer on the UI thread, bench/ui_probe.h); and the change detection of a pass over 20,000 records (entries
// as compact JSON and a SHA-1 per entry, compared with the shadow) against encoding the same records as JSON
// alone. Medians of 5 repetitions.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <openssl/evp.h>

#include "bench/dashboard_outputs.h"
#include "bench/run_folder.h"
#include "bench/ui_probe.h"

#include "morvane_core/app_controller.h"
#include "morvane_core/platform.h"
#include "morvane_core/sync_crypto.h"
#include "morvane_core/sync_engine.h"
#include "support/run_task.h"

using namespace morvane;

namespace {

// With this count and the modulus 5000 in controller(), each booking gets four payments: records
// 7, 5007, 10007 and 15007 share booking b7.
constexpr int recordCount = 20000;

// Built once on the first call. The one table needs only its key here, and that key must match the
// "payments" used for the records and in jsonEncodingOnly.
AppDefinition& definition() {
    static AppDefinition value = [] {
        AppDefinition d;
        d.slug = "larkmoor";
        TableDefinition payments;
        payments.key = "payments";
        d.tables = {payments};
        return d;
    }();
    return value;
}

// The first call fills the database in memory and later calls return the same controller, so both
// record benchmarks work on identical data.
AppController& controller() {
    static const QString folder = bench::runSubfolder(QStringLiteral("sync"));
    static AppController* app = [] {
        // The lambda needs no capture because folder has static storage, which also keeps the
        // string alive for later calls.
        platform().applicationSupportFolder = []() -> std::optional<QString> { return folder; };
        // Held by a plain pointer that nothing here deletes, so its destructor does not run after
        // main's QCoreApplication is gone.
        auto* c = new AppController(definition());
        for (int i = 0; i < recordCount; ++i)
            c->database.putRecord(Record{"payments", QString::number(i),
                                         Json{{"booking", "b" + std::to_string(i % 5000)},
                                              {"amount", 12500.5 + i},
                                              {"date", "2024-03-05"},
                                              {"method", "Bank transfer"},
                                              {"number", "RV-" + std::to_string(i)}}});
        return c;
    }();
    return *app;
}

// openSslKeys() passes this length as the literal 16 and derivationUnsliced builds an equal array
// of its own, so all three must change together.
const QByteArray salt(16, 's');

QByteArray openSslKeys() {
    unsigned char out[64];
    // 13 is the byte length of the password, without the terminating zero. The password, salt,
    // iteration count and output length must match what deriveSyncKeys uses, or the key comparison
    // fails.
    PKCS5_PBKDF2_HMAC("correct horse", 13, reinterpret_cast<const unsigned char*>(salt.constData()), 16, 60000,
                      EVP_sha256(), 64, out);
    return QByteArray(reinterpret_cast<const char*>(out), 64);
}

// Gets one entry per loop iteration, including the trial runs the benchmark library makes to
// choose its iteration count, so it can hold more than five values.
std::vector<double> slicedFreezes;
// Once one derivation differs this stays false, so a later match cannot hide it.
bool slicedKeysEqual = true;

void derivationSliced(benchmark::State& state) {
    // Computed before the loop, so OpenSSL's own time is not counted in the sliced figure.
    const QByteArray expected = openSslKeys();
    for (auto _ : state) {
        bench::UiProbe probe;
        probe.start();
        const QByteArray keys = testing::runTask(SyncEngine::deriveSyncKeys("correct horse", salt));
        slicedFreezes.push_back(probe.stop().longestGapMs);
        slicedKeysEqual = slicedKeysEqual && keys == expected;
    }
}

// Takes the same inputs as openSslKeys(), so the two timings compare like with like. The key is
// dropped here; main derives it once more to check it.
void derivationUnsliced(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            testing::runTask(pbkdf2HmacSha256("correct horse", QByteArray(16, 's'), 60000, 64, 1 << 30)));
}

void derivationPlainOpenSsl(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(openSslKeys());
}

// The shadow is made from the digests of the very entries compared later, so no key counts as
// changed and the loop times a pass that has nothing to push. The entries are built again in every
// iteration because encoding them is part of the cost.
void changeDetection(benchmark::State& state) {
    SyncDataSource source(controller());
    const SyncEntries first = source.currentEntries();
    ShadowMap shadow;
    for (const auto& [key, text] : first.items())
        shadow.set(key, toUtf8(SyncEngine::contentDigest(text)));
    for (auto _ : state) {
        const SyncEntries entries = source.currentEntries();
        benchmark::DoNotOptimize(changedSyncKeys(entries, shadow));
    }
}

// The baseline for changeDetection: the same records dumped to JSON, with no digest and no
// comparison. Summing the sizes and handing the total to DoNotOptimize keeps the compiler from
// dropping the work.
void jsonEncodingOnly(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t bytes = 0;
        controller().database.table("payments").forEach([&](const Record& record) {
            bytes += record.values.dump().size();
        });
        benchmark::DoNotOptimize(bytes);
    }
}

} // namespace

BENCHMARK(derivationSliced)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(derivationUnsliced)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(derivationPlainOpenSsl)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(changeDetection)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(jsonEncodingOnly)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Removes the library's own flags from argc and argv.
    benchmark::Initialize(&argc, argv);
    bench::checkUiProbe();
    benchmark::RunSpecifiedBenchmarks();
    // Stays empty when a benchmark filter leaves out derivationSliced; the goal is then not
    // printed.
    if (!slicedFreezes.empty()) {
        const double freeze = bench::median(slicedFreezes);
        const QByteArray keys = testing::runTask(pbkdf2HmacSha256("correct horse", salt, 60000, 64, 1 << 30));
        // Covers both forms of our loop: every sliced key seen during the benchmark and the one
        // unsliced key derived just above.
        const bool equal = slicedKeysEqual && keys == openSslKeys();
        std::vector<double> plain;
        // Timed by hand because the benchmark results are not kept for use here. The call does not
        // return to the event loop, so its whole duration counts as the freeze.
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer clock;
            clock.start();
            benchmark::DoNotOptimize(openSslKeys());
            plain.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        char plainText[160];
        std::snprintf(plainText, sizeof plainText, "OpenSSL's PBKDF2 in one call, a freeze of %.0f ms; keys %s",
                      bench::median(plain), equal ? "equal to OpenSSL's" : "DIFFER from OpenSSL's");
        // A fast run with a wrong key still misses the goal: 12 ms with differing keys fails, and
        // so does 50 ms with equal ones.
        bench::printGoal("key derivation, sliced: longest freeze", freeze, "ms", "< 50", freeze < 50 && equal,
                         plainText);
    }
    benchmark::Shutdown();
    return 0;
}
