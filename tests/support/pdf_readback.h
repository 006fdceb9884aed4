/*
 * Reads PDF bytes back through Qt's PDF module, so that tests can check the pages and their text.
 */
#pragma once

#include <QByteArray>
#include <QPdfDocument>
#include <QStringList>
#include <QTemporaryFile>

// What a reader of the PDF finds in it: its pages and the text of each.
struct PdfReadback {
    // Stays false when the temporary file or the PDF cannot be opened; the other members are then
    // empty.
    bool loaded = false;
    QStringList pageTexts;
    QSizeF firstPageSize;

    int pageCount() const { return int(pageTexts.size()); }
    QString allText() const { return pageTexts.join(QLatin1Char('\n')); }
};

inline PdfReadback readPdf(const QByteArray& bytes) {
    PdfReadback result;
    QTemporaryFile file;
    if (!file.open()) return result;
    file.write(bytes);
    // The document is opened by file name, so bytes still buffered here would be missing from it.
    file.flush();
    QPdfDocument pdf;
    if (pdf.load(file.fileName()) != QPdfDocument::Error::None) return result;
    result.loaded = true;
    result.firstPageSize = pdf.pagePointSize(0);
    for (int page = 0; page < pdf.pageCount(); ++page)
        result.pageTexts.append(pdf.getAllText(page).text());
    return result;
}
