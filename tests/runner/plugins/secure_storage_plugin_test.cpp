#include <gtest/gtest.h>

#include <QByteArray>
#include <stdexcept>

#include "runner/plugins/secure_storage_plugin.h"
#include "support/run_task.h"

using morvane::testing::runTask;

namespace {

// A desktop without a keyring: no session bus to reach one (and never the real keyring of the machine).
class NoKeyring {
public:
    NoKeyring() : saved(qgetenv("DBUS_SESSION_BUS_ADDRESS")) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/larkmoor-test-bus");
    }
    ~NoKeyring() { qputenv("DBUS_SESSION_BUS_ADDRESS", saved); }

private:
    QByteArray saved;
};

} // namespace

TEST(SecureStoragePlugin, aStoreThatCannotKeepAValueSaysSo) {
    NoKeyring noKeyring;
    const auto store = runner::makeSecureStoragePlugin(QStringLiteral("larkmoor-test"));
    // Before, the write passed for done and the next read gave nothing: the value was lost without a word.
    EXPECT_THROW(runTask(store->write(QStringLiteral("qk.lang.v1"), QStringLiteral("fr"))), std::runtime_error);
    EXPECT_THROW(runTask(store->read(QStringLiteral("qk.lang.v1"))), std::runtime_error);
    EXPECT_THROW(runTask(store->remove(QStringLiteral("qk.lang.v1"))), std::runtime_error);
}
