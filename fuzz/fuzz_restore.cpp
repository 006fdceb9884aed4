// Any text as a backup file. The data folder is unavailable, so a backup that reads fails at the writing of its
// documents, before the database is replaced; what matters here is that every text is refused without harm.
#include <QCoreApplication>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <exception>

#include "morvane_core/app_controller.h"
#include "morvane_core/platform.h"
#include "morvane_records/backup.h"

namespace {

morvane::AppDefinition definition() {
    morvane::AppDefinition app;
    app.slug = "larkmoor";
    app.displayName = "Larkmoor";
    for (const char* key : {"projects", "bookings", "clients"}) {
        morvane::TableDefinition table;
        table.key = key;
        table.pluralTitle = key;
        morvane::FieldDefinition name;
        name.key = "name";
        name.label = "Name";
        table.fields.push_back(name);
        app.tables.push_back(table);
    }
    return app;
}

QCoro::Task<void> restoreQuietly(morvane::AppController& controller, QString text) {
    try {
        co_await morvane::restoreBackup(controller, std::move(text));
    } catch (const std::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_restore";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const morvane::AppDefinition appDefinition = definition();
    morvane::platform().applicationSupportFolder = []() -> std::optional<QString> { return std::nullopt; };

    morvane::AppController controller(appDefinition);
    QCoro::waitFor(restoreQuietly(controller, QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size))));
    return 0;
}
