#pragma once

#include <QColor>
#include <vector>

#include "morvane_records/print/pdf_layout.h"
#include "morvane_records/print/print_document.h"

// The layout of printed documents: letterhead, page footer and body, as elements of the PDF flow layout.
namespace morvane {

namespace printColours {
inline const QColor accent{0x0B, 0x6E, 0x99};
inline const QColor muted{0x66, 0x70, 0x85};
inline const QColor lightLine{0xD0, 0xD8, 0xE2};
inline const QColor white{0xFF, 0xFF, 0xFF};
} // namespace printColours

// A4 portrait in points; the bottom margin is narrower than the others.
pdf::PageGeometry documentPageGeometry();

pdf::Element pageHeader(const PrintDocument& document, const DocumentHeader& header);
pdf::Element pageFooter(const DocumentHeader& header, int pageNumber, int pageCount);
std::vector<pdf::Element> documentBody(const PrintDocument& document);
pdf::Element layoutPrintTable(const PrintTable& table);
pdf::Element labelValueLine(const QString& label, const QString& value);

} // namespace morvane
