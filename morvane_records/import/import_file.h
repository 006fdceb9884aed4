#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "morvane_records/import/import_table.h"

// Choosing a file and reading it into an ImportTable by the route its name and first bytes decide.
namespace morvane {

// 15 MiB; a file of exactly this size is taken.
constexpr qint64 maxPickedFileBytes = 15728640;
// The rows of an XLSX sheet, the header row counted.
constexpr qsizetype maxSheetRows = 200000;

// Shows a text in the asking screen's message bar for 4 seconds.
using ShowMessage = std::function<void(const QString&)>;

// The text a file action shows for a failure: the message of an ImportError or UserError, else the error's text.
QString failureText(const std::exception& error);

struct PickedFile {
    QString name;
    QByteArray bytes;
};

// The open-file dialog for one file of the given extensions (without the dot; empty allows every file). Nothing
// when cancelled; a file known to be larger than 15 MiB raises ImportError "The file is larger than 15 MB.".
QCoro::Task<std::optional<PickedFile>> pickFile(QStringList extensions);
// The same with another bound: for a file known to be larger than `maxBytes`, `refuse` throws its error.
QCoro::Task<std::optional<PickedFile>> pickFile(QStringList extensions, qint64 maxBytes, std::function<void()> refuse);
// The import's file choice: CSV, TSV, TXT and XLSX files.
QCoro::Task<std::optional<PickedFile>> pickImportFile();

// Raises ImportError with the message of the first problem found.
ImportTable ImportFileReader(const QByteArray& bytes, const QString& name);
ImportTable readXlsxRows(const QByteArray& bytes);

} // namespace morvane
