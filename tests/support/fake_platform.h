#pragma once

#include <QMap>
#include <QTemporaryDir>
#include <memory>

#include "morvane_core/platform.h"

namespace morvane::testing {

// An in-memory secure store; can be told to fail every call.
class FakeSecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QMap<QString, QString> values;
    bool failing = false;
};

// Installs fakes for every service, a fresh temporary application-support folder, English locales, light mode,
// the system clock and the build's addresses. Called by the test main before each test program and by fixtures;
// tests may replace single services.
void installFakePlatform();
// Sets the platform clock to noon of `date` (local time), running on from there with the real clock, so that
// `today()` gives that date while record ids and revisions still advance. Nothing puts the system clock back:
// installFakePlatform does.
void setTestToday(const QDate& date);
// The temporary application-support folder of the current fake platform.
QString fakeSupportFolder();
// A fresh temporary application-support folder (the previous one is removed).
QString resetFakeSupportFolder();
std::shared_ptr<FakeSecureStore> fakeSecureStore();

} // namespace morvane::testing
