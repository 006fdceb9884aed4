/*
 * Turns a PrintDocument and its DocumentHeader into trees of pdf elements, without drawing or
 * measuring anything. documentBody gives the list of blocks that make up the content; pageHeader
 * and pageFooter build the parts around it. Small helpers make texts, gaps and row items, and the
 * larger blocks are put together from these. Much of the vertical spacing is made of separate
 * elements, so leaving out an empty part can leave out its gap too.
 */
#include "morvane_records/print/document_layout.h"

#include <algorithm>

namespace morvane {

using namespace pdf;

namespace {

Element text(const QString& content, double size, const QColor& colour = Qt::black, bool bold = false,
             Align align = Align::left) {
    return Element{Text{content, TextStyle{size, bold, colour}, align}};
}

Element space(double height) { return Element{Space{height}}; }

RowItem flexItem(Element element) { return RowItem{share(std::move(element)), ItemWidth::flex, 0}; }
RowItem naturalItem(Element element) { return RowItem{share(std::move(element)), ItemWidth::natural, 0}; }
RowItem fixedItem(Element element, double width) { return RowItem{share(std::move(element)), ItemWidth::fixed, width}; }

Element totalsBox(const std::vector<std::pair<QString, QString>>& totals) {
    Column lines;
    for (const auto& [label, value] : totals) {
        Row line;
        line.vAlign = VAlign::baseline;
        line.gap = 8;
        // The label takes the flexible part and the value its own width, so the values end at the
        // same right edge, however long the labels are.
        line.items = {flexItem(text(label, 10)), naturalItem(text(value, 10, Qt::black, true, Align::right))};
        lines.children.push_back(Element{std::move(line)});
    }
    Box box;
    box.child = share(Element{std::move(lines)});
    box.width = 240;
    box.align = Align::right;
    box.padding = Insets::all(8);
    box.borderWidth = 1;
    box.borderColour = printColours::lightLine;
    box.radius = 4;
    return Element{std::move(box)};
}

// Has no width of its own: documentBody puts it in a fixed item, which gives the line its length.
Element signatureBlock(const QString& caption) {
    Column block;
    block.children = {Element{Rule{0.7, printColours::muted}}, space(4),
                      text(caption, 9, printColours::muted, false, Align::center)};
    return Element{std::move(block)};
}

} // namespace

// A4 in points, 72 to the inch: 210 mm / 25.4 * 72 = 595.28 and 297 mm / 25.4 * 72 = 841.89.
PageGeometry documentPageGeometry() { return PageGeometry{QSizeF(595.28, 841.89), Insets{36, 36, 36, 30}}; }

Element pageHeader(const PrintDocument& document, const DocumentHeader& header) {
    Column business;
    business.children.push_back(
        text(header.businessName.isEmpty() ? QStringLiteral("Your business name") : header.businessName, 16, Qt::black,
             true));
    // An empty address or phone adds no child, so it leaves no blank line; the name falls back to
    // a fixed text instead.
    if (!header.address.isEmpty()) business.children.push_back(text(header.address, 9, printColours::muted));
    if (!header.phone.isEmpty()) business.children.push_back(text(header.phone, 9, printColours::muted));

    Column heading;
    heading.children.push_back(text(document.title.toUpper(), 13, printColours::accent, true, Align::right));
    if (!document.subtitle.isEmpty())
        heading.children.push_back(text(document.subtitle, 10, Qt::black, false, Align::right));
    if (!document.dateText.isEmpty())
        heading.children.push_back(text(document.dateText, 9, printColours::muted, false, Align::right));

    Row top;
    top.gap = 16;
    top.items = {flexItem(Element{std::move(business)}), naturalItem(Element{std::move(heading)})};

    Column result;
    result.children = {Element{std::move(top)}, space(10), Element{Rule{2, printColours::accent}}, space(14)};
    return Element{std::move(result)};
}

// The number is printed as given, so pages count from 1, and pageCount has to be known before the
// first footer is built.
Element pageFooter(const DocumentHeader& header, int pageNumber, int pageCount) {
    Row row;
    row.vAlign = VAlign::center;
    row.gap = 16;
    row.items = {flexItem(text(header.footerNote, 8, printColours::muted)),
                 naturalItem(text(QStringLiteral("Page ") + QString::number(pageNumber) + QStringLiteral(" of ") +
                                      QString::number(pageCount),
                                  8, printColours::muted, false, Align::right))};
    return Element{std::move(row)};
}

Element labelValueLine(const QString& label, const QString& value) {
    Row row;
    row.vAlign = VAlign::baseline;
    // The fixed 120 for the label makes the values of successive lines start at the same place.
    // The gaps of 2 add up to 4 between two lines.
    row.items = {fixedItem(text(label, 10, printColours::muted), 120), flexItem(text(value, 10))};
    Column line;
    line.children = {space(2), Element{std::move(row)}, space(2)};
    return Element{std::move(line)};
}

Element layoutPrintTable(const PrintTable& table) {
    Column result;
    if (table.title) {
        result.children.push_back(space(12));
        // A table title never stays behind at the foot of a page without its table.
        Element title = text(*table.title, 11, printColours::accent, true);
        title.keepWithNext = true;
        result.children.push_back(std::move(title));
        // The gap needs the flag as well: it stands between title and table, and a page break
        // after it would part the two.
        Element gap = space(4);
        gap.keepWithNext = true;
        result.children.push_back(std::move(gap));
    }
    Table grid;
    // The header sets the number of columns. rightAligned holds indexes from 0: with three header
    // cells and only 2 in it, the columns are left, left, right.
    const int columns = int(table.header.size());
    for (int c = 0; c < columns; ++c)
        grid.columns.push_back(table.rightAligned.contains(c) ? Align::right : Align::left);
    grid.header = table.header;
    grid.rows.reserve(std::size_t(table.rows.size()) + (table.totals ? 1 : 0));
    for (const QStringList& row : table.rows)
        grid.rows.push_back(row);
    // Goes in as an ordinary last row, with the body style and column alignments of the rows
    // above; document.totals is separate and gets its own box.
    if (table.totals) grid.rows.push_back(*table.totals);
    grid.headerStyle = TextStyle{9, true, printColours::white};
    grid.bodyStyle = TextStyle{9, false, Qt::black};
    grid.headerFill = printColours::accent;
    grid.cellInsets = Insets::symmetric(5, 4);
    grid.lineWidth = 0.5;
    grid.lineColour = printColours::lightLine;
    result.children.push_back(Element{std::move(grid)});
    return Element{std::move(result)};
}

// The sections are added in reading order. One without content adds nothing, not even its gap, so
// an empty document gives an empty list.
std::vector<Element> documentBody(const PrintDocument& document) {
    std::vector<Element> body;
    for (const auto& [label, value] : document.infoRows)
        body.push_back(labelValueLine(label, value));
    for (const PrintTable& table : document.tables)
        body.push_back(layoutPrintTable(table));
    if (!document.totals.empty()) {
        body.push_back(space(12));
        body.push_back(totalsBox(document.totals));
    }
    if (!document.note.isEmpty()) {
        body.push_back(space(14));
        body.push_back(text(document.note, 9, printColours::muted));
    }
    if (!document.signatures.isEmpty()) {
        body.push_back(space(50));
        Row row;
        row.spread = true;
        // The blocks are 150 wide whatever their captions; three of them with two gaps take 3 *
        // 150 + 2 * 12 = 474 points.
        row.gap = 12;
        for (const QString& caption : document.signatures)
            row.items.push_back(fixedItem(signatureBlock(caption), 150));
        body.push_back(Element{std::move(row)});
    }
    return body;
}

} // namespace morvane
