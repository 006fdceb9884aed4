/*
 * Gets a file from the open dialog and turns its bytes into an import table. The picking
 * coroutines end in one that refuses by the announced size before it reads the content. The reader
 * works from bytes and a name alone, checks the size again and chooses the workbook or the
 * delimited-text route; both build the table with the same function.
 */
#include "morvane_records/import/import_file.h"

#include "morvane_core/platform.h"
#include "morvane_records/import/delimited_text.h"
#include "morvane_records/import/import_error.h"
#include "morvane_records/schema.h"

namespace morvane {

namespace {

ImportError tooLargeError() { return ImportError(QStringLiteral("The file is larger than 15 MB.")); }

} // namespace

QString failureText(const std::exception& error) {
    if (const auto* importError = dynamic_cast<const ImportError*>(&error)) return importError->message;
    if (const auto* userError = dynamic_cast<const UserError*>(&error)) return userError->message;
    return QString::fromUtf8(error.what());
}

QCoro::Task<std::optional<PickedFile>> pickFile(QStringList extensions) {
    const std::function<void()> refuse = [] { throw tooLargeError(); };
    co_return co_await pickFile(std::move(extensions), maxPickedFileBytes, refuse);
}

QCoro::Task<std::optional<PickedFile>> pickFile(QStringList extensions, qint64 maxBytes, std::function<void()> refuse) {
    std::optional<PickedFileSource> source = co_await platform().fileDialogs->openFile(extensions);
    if (!source) co_return std::nullopt;
    std::optional<qint64> size;
    try {
        if (source->size) size = co_await source->size();
    } catch (...) {
        // A size that cannot be asked for skips the check; the reader bounds the content later.
        size.reset();
    }
    // `refuse` has to throw: if it returned, the file would be read all the same.
    if (size && *size > maxBytes) refuse();
    QByteArray bytes = co_await source->readAll();
    co_return PickedFile{source->name, std::move(bytes)};
}

QCoro::Task<std::optional<PickedFile>> pickImportFile() {
    QStringList extensions;
    extensions << QStringLiteral("csv") << QStringLiteral("tsv") << QStringLiteral("txt") << QStringLiteral("xlsx");
    co_return co_await pickFile(std::move(extensions));
}

ImportTable readXlsxRows(const QByteArray& bytes) {
    // The reader stops as soon as the sheet passes the limit, so an oversized sheet never fills memory.
    return buildImportTable(XlsxWorkbookReader(bytes, maxSheetRows));
}

ImportTable ImportFileReader(const QByteArray& bytes, const QString& name) {
    if (bytes.isEmpty()) throw ImportError(QStringLiteral("The file is empty."));
    // Needed even after the dialog, since a file whose size could not be asked for arrives here
    // unchecked.
    if (bytes.size() > maxPickedFileBytes) throw tooLargeError();
    const QString lower = name.toLower();
    const bool zipSignature = bytes.size() >= 5 && bytes[0] == 'P' && bytes[1] == 'K';
    // Tested before the .xls refusal, so a file named .xls whose bytes start with PK is read as a
    // workbook. A .csv name gives way to those bytes as well.
    if (lower.endsWith(QStringLiteral(".xlsx")) || lower.endsWith(QStringLiteral(".xlsm")) || zipSignature)
        return readXlsxRows(bytes);
    if (lower.endsWith(QStringLiteral(".xls")))
        throw ImportError(QStringLiteral("Old .xls files are not supported. Save the file as .xlsx or .csv."));
    // Every other name, even one without an extension, is read as delimited text.
    return buildImportTable(DelimitedTextParser(decodeImportText(bytes)));
}

} // namespace morvane
