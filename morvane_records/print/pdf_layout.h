#pragma once

#include <QByteArray>
#include <QColor>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// A small flow-layout PDF writer over QPdfWriter/QPainter/QTextLayout. Units are PDF points (72 to the inch).
// The body is laid out first, so every page knows the page count, then painted page by page.
namespace morvane::pdf {

enum class Align { left, center, right };
// `baseline` lines up the first text lines of the items, so Latin and Arabic-script text of different
// heights read as one line.
enum class VAlign { top, center, baseline };

struct Insets {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    static Insets all(double v) { return {v, v, v, v}; }
    static Insets symmetric(double horizontal, double vertical) { return {horizontal, vertical, horizontal, vertical}; }
};

struct TextStyle {
    double size = 10;
    bool bold = false;
    QColor colour = Qt::black;
};

struct Element;

// A wrapping paragraph. "\n" starts a new line.
struct Text {
    QString text;
    TextStyle style;
    Align align = Align::left;
};

// Vertical space; dropped when it would open a page.
struct Space {
    double height = 0;
};

// A filled horizontal line across the available width.
struct Rule {
    double thickness = 1;
    QColor colour = Qt::black;
};

struct Column {
    std::vector<Element> children;
};

enum class ItemWidth { flex, natural, fixed };

struct RowItem {
    std::shared_ptr<const Element> element;
    ItemWidth mode = ItemWidth::flex;
    double width = 0; // for fixed items
};

// Items side by side. Flex items share what the fixed and natural items leave; with `spread` the remaining
// width goes into equal gaps between the items instead.
struct Row {
    std::vector<RowItem> items;
    VAlign vAlign = VAlign::top;
    double gap = 0;
    bool spread = false;
};

struct Box {
    std::shared_ptr<const Element> child;
    std::optional<double> width; // nothing = the available width
    Align align = Align::left;
    Insets padding;
    double borderWidth = 0;
    QColor borderColour = Qt::black;
    double radius = 0;
    std::optional<QColor> fill;
};

// Spans the available width; breaks between rows and repeats its header row at the top of every further page.
struct Table {
    std::vector<Align> columns;
    std::optional<QStringList> header;
    std::vector<QStringList> rows;
    TextStyle headerStyle;
    TextStyle bodyStyle;
    std::optional<QColor> headerFill;
    Insets cellInsets;
    double lineWidth = 0; // under every row
    QColor lineColour = Qt::black;
};

struct Element {
    std::variant<Text, Space, Rule, Column, Row, Box, Table> node;
    // Never left alone at the bottom of a page: moves to the next page together with what follows.
    bool keepWithNext = false;
};

inline std::shared_ptr<const Element> share(Element element) {
    return std::make_shared<const Element>(std::move(element));
}

// Font families for regular and bold text; later families draw the characters that earlier ones lack.
struct Theme {
    QStringList regularFamilies;
    QStringList boldFamilies;
};

struct PageGeometry {
    QSizeF size;
    Insets margins;
};

using PagePart = std::function<Element(int pageNumber, int pageCount)>;

// One multi-page section: the header and footer are built for every page; the body flows between them.
struct Section {
    PageGeometry geometry;
    PagePart header;
    PagePart footer;
    std::vector<Element> body;
};

struct Document {
    QString title;
    Theme theme;
    Section section;
};

// Lays out and paints the document; the bytes of one complete PDF file.
QByteArray writePdf(const Document& document);

} // namespace morvane::pdf
