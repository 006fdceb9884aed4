// The two costs of sync that a user waits for, each against the plain algorithm in the same run: the key
// derivation (60,000 iterations, 64 bytes) as our sliced loop (with and without its 1 ms pauses) against
// OpenSSL's own PBKDF2, and the change detection of a pass over 20,000 records (entries as compact JSON and a
// SHA-1 per entry, compared with the shadow) against encoding the same records as JSON alone.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <openssl/evp.h>

#include "morvane_core/app_controller.h"
#include "morvane_core/platform.h"
#include "morvane_core/sync_crypto.h"
#include "morvane_core/sync_engine.h"
#include "support/run_task.h"

using namespace morvane;

namespace {

constexpr int recordCount = 20000;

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

AppController& controller() {
    static QTemporaryDir folder;
    static AppController* app = [] {
        platform().applicationSupportFolder = []() -> std::optional<QString> { return folder.path(); };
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

void derivationSliced(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(testing::runTask(SyncEngine::deriveSyncKeys("correct horse", QByteArray(16, 's'))));
}

void derivationUnsliced(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            testing::runTask(pbkdf2HmacSha256("correct horse", QByteArray(16, 's'), 60000, 64, 1 << 30)));
}

void derivationPlainOpenSsl(benchmark::State& state) {
    unsigned char out[64];
    const QByteArray salt(16, 's');
    for (auto _ : state) {
        PKCS5_PBKDF2_HMAC("correct horse", 13, reinterpret_cast<const unsigned char*>(salt.constData()), 16, 60000,
                          EVP_sha256(), 64, out);
        benchmark::DoNotOptimize(out);
    }
}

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

BENCHMARK(derivationSliced)->Unit(benchmark::kMillisecond);
BENCHMARK(derivationUnsliced)->Unit(benchmark::kMillisecond);
BENCHMARK(derivationPlainOpenSsl)->Unit(benchmark::kMillisecond);
BENCHMARK(changeDetection)->Unit(benchmark::kMillisecond);
BENCHMARK(jsonEncodingOnly)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
