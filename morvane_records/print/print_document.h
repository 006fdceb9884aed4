#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "morvane_records/print/print_document_model.h"

namespace morvane {

class AppController;
class RecordDatabase;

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
