#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace morvane {

class AppController;
class RecordDatabase;

struct PrintTable {
    std::optional<QString> title;
    QStringList header;
    QList<QStringList> rows; // each cell already in its text form
    std::optional<QStringList> totals;
    QSet<int> rightAligned;
};

// A printable document, laid out as an A4 PDF with the business letterhead.
struct PrintDocument {
    QString title;
    QString subtitle;
    QString dateText;
    std::vector<std::pair<QString, QString>> infoRows;
    std::vector<PrintTable> tables;
    std::vector<std::pair<QString, QString>> totals;
    QString note;
    QStringList signatures;
};

// The letterhead printed on every document; built from the settings at every print.
struct DocumentHeader {
    QString businessName;
    QString address;
    QString phone;
    QString footerNote;
};

// From the settings keys "business", "address", "phone" and "footer"; a missing key gives "".
DocumentHeader documentHeader(const RecordDatabase& database);

// Title, a blank and the number, trimmed: a report (no number) prints under its title alone.
QString printJobName(const PrintDocument& document);

// The bytes of one complete A4 PDF file. Without the font assets the document comes out in standard fonts.
QCoro::Task<QByteArray> buildPdfBytes(PrintDocument document, DocumentHeader header);

// Builds the PDF once and hands it to the platform's print service, which answers every page format with these
// same A4 bytes. Completes when the print service returns; a cancelled print dialog is not a failure.
QCoro::Task<void> printDocument(AppController& controller, PrintDocument document);

} // namespace morvane
