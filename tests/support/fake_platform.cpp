/*
 * Points the platform at an in-memory secure store and a temporary folder, and clears the services
 * that have no fake here. installFakePlatform must run first, since fakeSecureStore gives null
 * before it; running it again starts over with an empty folder and store.
 */
#include "support/fake_platform.h"

#include <QDateTime>
#include <stdexcept>

namespace morvane::testing {

QCoro::Task<std::optional<QString>> FakeSecureStore::read(QString key) {
    // Thrown inside the coroutine, so the caller meets it on awaiting the task.
    if (failing) throw std::runtime_error("secure store unavailable");
    if (!values.contains(key)) co_return std::nullopt;
    co_return values.value(key);
}

QCoro::Task<void> FakeSecureStore::write(QString key, QString value) {
    if (failing) throw std::runtime_error("secure store unavailable");
    values.insert(key, value);
    co_return;
}

QCoro::Task<void> FakeSecureStore::remove(QString key) {
    if (failing) throw std::runtime_error("secure store unavailable");
    values.remove(key);
    co_return;
}

namespace {
std::unique_ptr<QTemporaryDir> supportDir;
std::shared_ptr<FakeSecureStore> secureStoreInstance;
} // namespace

QString resetFakeSupportFolder() {
    // The old folder is deleted when its QTemporaryDir is replaced, so paths taken before a reset
    // no longer exist.
    supportDir = std::make_unique<QTemporaryDir>();
    return supportDir->path();
}

QString fakeSupportFolder() {
    if (!supportDir) resetFakeSupportFolder();
    return supportDir->path();
}

std::shared_ptr<FakeSecureStore> fakeSecureStore() { return secureStoreInstance; }

void installFakePlatform() {
    resetFakeSupportFolder();
    secureStoreInstance = std::make_shared<FakeSecureStore>();
    Platform& p = platform();
    p.secureStore = secureStoreInstance;
    p.printService = nullptr;
    p.urlLauncher = nullptr;
    p.fileDialogs = nullptr;
    p.datePicker = nullptr;
    // Asks anew on each call, so a later reset is followed.
    p.applicationSupportFolder = []() -> std::optional<QString> { return fakeSupportFolder(); };
    p.preferredLocales = [] { return QStringList{QStringLiteral("en-US")}; };
    p.systemDarkMode = [] { return false; };
    p.clock = systemClockMicros;
    p.addresses = buildServiceAddresses();
    p.translationFolder = QStringLiteral(":/assets/l10n");
}

void setTestToday(const QDate& date) {
    // The clock keeps running from local noon on the given day: 3 seconds after this call it reads
    // 12:00:03. Times are in microseconds, hence the factor of 1000.
    const std::int64_t start = systemClockMicros();
    const std::int64_t noon = QDateTime(date, QTime(12, 0)).toMSecsSinceEpoch() * 1000;
    platform().clock = [start, noon] { return noon + (systemClockMicros() - start); };
}

} // namespace morvane::testing
