/*
 * Turns a printable document into the bytes of a PDF and passes them to the platform's print
 * service. printDocument reads the letterhead and the job name first, then awaits buildPdfBytes,
 * which waits for the fonts, sets theme, geometry, header, footer and body, and runs the writer.
 * The letterhead comes from the database settings, so nothing of it is stored in the document
 * itself.
 */
#include "morvane_records/print/print_document.h"

#include <stdexcept>

#include "morvane_core/app_controller.h"
#include "morvane_core/platform.h"
#include "morvane_core/record_database.h"
#include "morvane_core/script_fonts.h"
#include "morvane_core/translation.h"
#include "morvane_records/print/document_fonts.h"
#include "morvane_records/print/document_layout.h"

namespace morvane {
namespace {

// A missing key gives an empty text, and a setting that is not a string still prints, in its text
// form.
QString settingText(const RecordDatabase& database, const char* key) {
    const auto found = database.settings.find(key);
    if (found == database.settings.end()) return {};
    return textForm(*found);
}

} // namespace

pdf::Theme documentTheme(const std::optional<DocumentFontSet>& fonts) {
    if (!fonts) return {};
    pdf::Theme theme;
    theme.regularFamilies = {fonts->regular.family};
    theme.boldFamilies = {fonts->bold.family};
    for (const DocumentFont& fallback : fonts->fallbacks) {
        theme.regularFamilies.append(fallback.family);
        theme.boldFamilies.append(fallback.family);
    }
    // Names are the users' own, in any script of the languages: the machine's fonts draw those the assets lack,
    // and the PDF embeds them like the assets.
    const QString language = CurrentLanguage::instance().code();
    useScriptFacesOf(language);
    for (const QString& family : scriptFallbackFamilies(language)) {
        // A family already listed is skipped, so the font set's own families keep their earlier
        // place.
        if (theme.regularFamilies.contains(family)) continue;
        theme.regularFamilies.append(family);
        theme.boldFamilies.append(family);
    }
    return theme;
}

DocumentHeader documentHeader(const RecordDatabase& database) {
    return DocumentHeader{settingText(database, "business"), settingText(database, "address"),
                          settingText(database, "phone"), settingText(database, "footer")};
}

QString printJobName(const PrintDocument& document) {
    return (document.title + QLatin1Char(' ') + document.subtitle).trimmed();
}

QCoro::Task<QByteArray> buildPdfBytes(PrintDocument document, DocumentHeader header) {
    const std::optional<DocumentFontSet> fonts = co_await documentFonts();
    pdf::Document pdfDocument;
    pdfDocument.title = document.title;
    pdfDocument.theme = documentTheme(fonts);
    pdfDocument.section.geometry = documentPageGeometry();
    // Both callbacks hold references to the parameters. These are taken by value and so live in
    // the coroutine's frame, as pdfDocument does, across the wait for the fonts.
    pdfDocument.section.header = [&document, &header](int, int) { return pageHeader(document, header); };
    pdfDocument.section.footer = [&header](int page, int count) { return pageFooter(header, page, count); };
    pdfDocument.section.body = documentBody(document);
    co_return pdf::writePdf(pdfDocument);
}

QCoro::Task<void> printDocument(AppController& controller, PrintDocument document) {
    const DocumentHeader header = documentHeader(controller.database);
    // Must come before the next statement, which moves the document away.
    const QString jobName = printJobName(document);
    const QByteArray bytes = co_await buildPdfBytes(std::move(document), header);
    // This shared pointer keeps the service alive while the coroutine is suspended in layoutPdf.
    const std::shared_ptr<PrintService> service = platform().printService;
    if (!service) throw std::runtime_error("No print service is installed.");
    // Built once, in A4: whatever paper the user picks in the dialog gets these same bytes.
    // Named, not a temporary inside the co_await: g++ 12 destroys such temporaries twice.
    std::function<QByteArray(const QPageSize&)> layout = [bytes](const QPageSize&) { return bytes; };
    co_await service->layoutPdf(jobName, std::move(layout));
}

} // namespace morvane
