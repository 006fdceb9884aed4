#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "morvane_records/print/document_fonts.h"
#include "morvane_records/print/pdf_layout.h"
#include "morvane_records/print/print_document_model.h"

namespace morvane {

class AppController;
class RecordDatabase;

// From the settings keys "business", "address", "phone" and "footer"; a missing key gives "".
DocumentHeader documentHeader(const RecordDatabase& database);

// Title, a blank and the number, trimmed: a report (no number) prints under its title alone.
QString printJobName(const PrintDocument& document);

// The families of the PDF's regular and bold text: the font set's, then the machine's fonts of the other scripts;
// the writer's standard fonts without a font set.
pdf::Theme documentTheme(const std::optional<DocumentFontSet>& fonts);

// The bytes of one complete A4 PDF file. Without the font assets the document comes out in standard fonts.
QCoro::Task<QByteArray> buildPdfBytes(PrintDocument document, DocumentHeader header);

// Builds the PDF once and hands it to the platform's print service, which answers every page format with these
// same A4 bytes. Completes when the print service returns; a cancelled print dialog is not a failure.
QCoro::Task<void> printDocument(AppController& controller, PrintDocument document);

} // namespace morvane
