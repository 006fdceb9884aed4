// Any bytes as the journal that a crash left in the data folder: recovery never fails, never renames or removes
// a file outside the data folder, and leaves no journal or staged file behind.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "morvane_core/document_store.h"
#include "morvane_core/platform.h"

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) __builtin_trap();
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_journal";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir support;
    if (!support.isValid()) __builtin_trap();
    morvane::platform().applicationSupportFolder = []() -> std::optional<QString> { return support.path(); };

    // A document beside the data folder, with a staged file of its own, that no journal may reach.
    const QString outside = support.filePath(QStringLiteral("outside.json"));
    writeFile(outside, "outside");
    writeFile(outside + QStringLiteral(".new"), "staged outside");

    morvane::DocumentStore store(QStringLiteral("larkmoor"));
    const QString folder = store.dataFolder();
    writeFile(store.documentPath(QStringLiteral("units")), "[]");
    writeFile(store.documentPath(QStringLiteral("units")) + QStringLiteral(".new"), "[{\"id\":\"a\"}]");
    writeFile(folder + QStringLiteral("/documents.journal"),
              QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    store.recoverInterruptedWrites();

    if (readFile(outside) != "outside" || readFile(outside + QStringLiteral(".new")) != "staged outside")
        __builtin_trap();
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& fileName : left) {
        if (fileName == QStringLiteral("documents.journal") || fileName.endsWith(QStringLiteral(".json.new")))
            __builtin_trap();
    }
    QDir(folder).removeRecursively();
    return 0;
}
