/*
 * Turns a tree of layout elements into the bytes of a PDF file, keeping measurement apart from
 * painting. The Layouter converts elements into blocks of paint operations with relative
 * coordinates, paginate assigns the body's pieces to pages, and paint replays the operations at
 * their final position. Body pieces are measured once and then only pointed to by the pages, so
 * they must stay in place until painting ends. Headers and footers are measured to find the room
 * left for the body, and laid out again for each page with its real number. The PDF writer is also
 * the device on which text is measured, so it has to be set up before any layout.
 */
#include "morvane_records/print/pdf_layout.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>
#include <algorithm>
#include <map>
#include <numeric>
#include <stdexcept>

namespace morvane::pdf {
namespace {

// Wide enough that in practice only explicit line separators end a line, which is how natural text
// widths are measured.
constexpr double unlimitedWidth = 1e6;
// Tolerance for summed heights, so that rounding does not push a piece that exactly fits onto the
// next page.
constexpr double epsilon = 0.01;

// One thing to paint, relative to the top-left corner of its block.
struct Op {
    // A paragraph op draws a whole text layout; a line op draws one line of it, which lets a
    // paragraph continue on another page.
    enum class Kind { paragraph, line, rect };
    Kind kind = Kind::rect;
    QPointF at;
    // Line ops of one paragraph share this layout. Its line breaks are part of it, so breaking it
    // again at another width would change what all of them draw.
    std::shared_ptr<QTextLayout> layout;
    int lineIndex = -1;
    QColor colour;
    QRectF rect;
    std::optional<QColor> fill;
    double borderWidth = 0;
    QColor borderColour;
    double radius = 0;
};

// Ops are painted in vector order, so backgrounds have to come before the text that lies on them.
struct Block {
    double height = 0;
    std::vector<Op> ops;
    std::optional<double> baseline; // of the first text line, from the top
};

// Copies the ops shifted by the offset, so nested calls add up to a position in the outermost
// block. Height and baseline of the target stay as they are; the caller updates them.
void append(Block& into, const Block& block, QPointF offset) {
    for (Op op : block.ops) {
        op.at += offset;
        op.rect.translate(offset);
        into.ops.push_back(std::move(op));
    }
}

Op filledRect(QRectF rect, QColor colour) {
    Op op;
    op.kind = Op::Kind::rect;
    op.rect = rect;
    op.fill = colour;
    return op;
}

// A piece of the body that the page flow places as a whole.
struct Fragment {
    Block block;
    // Set for vertical space, which paginate drops at the top of a page.
    bool collapsible = false;
    bool keepWithNext = false;
    std::shared_ptr<const Block> repeatHeader; // painted first when this fragment opens a page
};

// Borrows a block owned by the fragment list or by a fragment's repeatHeader; it is valid only
// while those fragments live and do not move.
struct Placed {
    const Block* block;
    QPointF at;
};

// The header stays apart from the rows so that flow can repeat it, while layout simply stacks
// both.
struct TableBlocks {
    std::optional<Block> header;
    std::vector<Block> rows;
};

// Qt mirrors left and right alignment in right-to-left paragraphs; AlignAbsolute prevents that, so
// a right-aligned column stays on the right whatever script its text uses.
Qt::Alignment qtAlignment(Align align) {
    switch (align) {
    case Align::center:
        return Qt::AlignHCenter;
    case Align::right:
        return Qt::AlignRight | Qt::AlignAbsolute;
    case Align::left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignAbsolute;
}

// QTextLayout breaks lines only at the Unicode line separator.
QString displayText(const QString& text) {
    // Carriage returns go first, so "a\r\nb" gives one break and not a stray character at the end
    // of the first line.
    QString result = text;
    result.remove(QLatin1Char('\r'));
    result.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return result;
}

// Measures elements and builds their blocks. The device and theme are borrowed and must outlive
// the object.
class Layouter {
public:
    Layouter(QPaintDevice* paintDevice, const Theme& documentTheme) : device(paintDevice), theme(documentTheme) {}

    // Prepares text without breaking it: the result has no lines until breakLines runs on it.
    std::shared_ptr<QTextLayout> shape(const QString& text, const TextStyle& style, Align align) {
        const QString shown = displayText(text);
        auto layout = std::make_shared<QTextLayout>(shown, font(style), device);
        QTextOption option(qtAlignment(align));
        // A word wider than the line is broken inside instead of running past the edge.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setUseDesignMetrics(true);
        // The paragraph direction follows its first strong character, so an Urdu name or an Arabic address
        // is ordered right to left, with its punctuation and numbers where a reader expects them.
        option.setTextDirection(shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        layout->setTextOption(option);
        // Table cells are broken into lines twice, first to measure and then at the final width,
        // and drawn later; the cache keeps the shaped text between these steps.
        layout->setCacheEnabled(true);
        return layout;
    }

    // Breaks the shaped text into lines of `width`; the height of the paragraph.
    static double breakLines(QTextLayout& layout, double width) {
        // Starting a new layout discards earlier lines, so the same text can be measured at one
        // width and then broken at another.
        double y = 0;
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            // A cell narrower than its insets would otherwise ask for a negative width.
            line.setLineWidth(std::max(width, 0.0));
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        return y;
    }

    // Leaves the text broken at the unlimited width; callers that go on to draw it must call
    // breakLines again with the real width.
    static double widestLine(QTextLayout& layout) {
        breakLines(layout, unlimitedWidth);
        double widest = 0;
        for (int i = 0; i < layout.lineCount(); ++i)
            widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
        return widest;
    }

    // The width an element would take without any limit, used for natural row items. Space and
    // Rule report 0 because they have no width of their own.
    double naturalWidth(const Element& element) {
        return std::visit(
            [this](const auto& node) -> double {
                using T = std::decay_t<decltype(node)>;
                if constexpr (std::is_same_v<T, Text>) {
                    auto layout = shape(node.text, node.style, node.align);
                    return widestLine(*layout);
                } else if constexpr (std::is_same_v<T, Column>) {
                    double widest = 0;
                    for (const Element& child : node.children)
                        widest = std::max(widest, naturalWidth(child));
                    return widest;
                } else if constexpr (std::is_same_v<T, Row>) {
                    // Gaps lie only between items: three items with a gap of 8 add 16.
                    double sum = node.items.empty() ? 0 : node.gap * double(node.items.size() - 1);
                    for (const RowItem& item : node.items)
                        sum += item.mode == ItemWidth::fixed ? item.width : naturalWidth(*item.element);
                    return sum;
                } else if constexpr (std::is_same_v<T, Box>) {
                    // An explicit width already includes padding and border, just as box() treats
                    // it.
                    if (node.width) return *node.width;
                    return naturalWidth(*node.child) + node.padding.left + node.padding.right + 2 * node.borderWidth;
                } else if constexpr (std::is_same_v<T, Table>) {
                    double sum = 0;
                    for (double w : naturalColumnWidths(node, cellLayouts(node)))
                        sum += w;
                    return sum;
                } else {
                    return 0.0;
                }
            },
            element.node);
    }

    // Lays the element out as one unbroken block at the given width. Row items, box contents,
    // headers and footers come through here, whereas the page flow uses flow() to get pieces it
    // can separate.
    Block layout(const Element& element, double width) {
        return std::visit(
            [this, width](const auto& node) -> Block {
                using T = std::decay_t<decltype(node)>;
                if constexpr (std::is_same_v<T, Text>) {
                    return text(node, width);
                } else if constexpr (std::is_same_v<T, Space>) {
                    return Block{node.height, {}, std::nullopt};
                } else if constexpr (std::is_same_v<T, Rule>) {
                    return Block{
                        node.thickness, {filledRect(QRectF(0, 0, width, node.thickness), node.colour)}, std::nullopt};
                } else if constexpr (std::is_same_v<T, Column>) {
                    Block result;
                    for (const Element& child : node.children) {
                        Block block = layout(child, width);
                        // The first child that has a baseline sets the column's: a space of 6
                        // followed by text with an ascent of 9 gives 15.
                        if (!result.baseline && block.baseline) result.baseline = result.height + *block.baseline;
                        append(result, block, QPointF(0, result.height));
                        result.height += block.height;
                    }
                    return result;
                } else if constexpr (std::is_same_v<T, Row>) {
                    return row(node, width);
                } else if constexpr (std::is_same_v<T, Box>) {
                    return box(node, width);
                } else {
                    // The block gets no baseline, so a table inside a baseline-aligned row stays
                    // at the top of that row.
                    TableBlocks blocks = table(node, width);
                    Block result;
                    if (blocks.header) {
                        append(result, *blocks.header, QPointF());
                        result.height = blocks.header->height;
                    }
                    for (const Block& r : blocks.rows) {
                        append(result, r, QPointF(0, result.height));
                        result.height += r.height;
                    }
                    return result;
                }
            },
            element.node);
    }

    // The element as pieces for the page flow: columns open up, paragraphs break between lines and tables
    // between rows; everything else stays whole.
    void flow(const Element& element, double width, std::vector<Fragment>& out) {
        // Remembered so that an element which yields no pieces, such as an empty column, does not
        // put its keepWithNext on the piece before it.
        const std::size_t start = out.size();
        if (const auto* column = std::get_if<Column>(&element.node)) {
            for (const Element& child : column->children)
                flow(child, width, out);
        } else if (const auto* space = std::get_if<Space>(&element.node)) {
            Fragment fragment;
            fragment.block.height = space->height;
            fragment.collapsible = true;
            out.push_back(std::move(fragment));
        } else if (const auto* paragraph = std::get_if<Text>(&element.node)) {
            auto shaped = shape(paragraph->text, paragraph->style, paragraph->align);
            breakLines(*shaped, width);
            for (int i = 0; i < shaped->lineCount(); ++i) {
                const QTextLine line = shaped->lineAt(i);
                Op op;
                op.kind = Op::Kind::line;
                op.layout = shaped;
                op.lineIndex = i;
                op.colour = paragraph->style.colour;
                // A line draws itself at its own y within the paragraph. Taking that y away puts
                // it at the top of its fragment: a line at y 24 gets an offset of -24.
                op.at = QPointF(0, -line.y());
                Fragment fragment;
                fragment.block.height = line.height();
                fragment.block.ops.push_back(std::move(op));
                out.push_back(std::move(fragment));
            }
        } else if (const auto* grid = std::get_if<Table>(&element.node)) {
            TableBlocks blocks = table(*grid, width);
            std::shared_ptr<const Block> header;
            if (blocks.header) {
                header = std::make_shared<const Block>(*blocks.header);
                Fragment fragment;
                fragment.block = *blocks.header;
                // Holds the header together with the first row; without rows there is nothing to
                // hold it to.
                fragment.keepWithNext = !blocks.rows.empty();
                out.push_back(std::move(fragment));
            }
            for (Block& r : blocks.rows) {
                Fragment fragment;
                fragment.block = std::move(r);
                // Every row carries the header, but paginate paints it only above a row that opens
                // a page.
                fragment.repeatHeader = header;
                out.push_back(std::move(fragment));
            }
        } else {
            // Rules, rows and boxes are one piece, so a page break never falls inside them.
            Fragment fragment;
            fragment.block = layout(element, width);
            out.push_back(std::move(fragment));
        }
        // Only the last piece is tied to what follows. A long paragraph may therefore still break
        // between its lines, while its final line moves with the next element.
        if (element.keepWithNext && out.size() > start) out.back().keepWithNext = true;
    }

private:
    // Fonts are cached by size and weight, which is enough as a key because the theme is fixed for
    // the life of the Layouter.
    QFont font(const TextStyle& style) {
        const auto key = std::make_pair(style.size, style.bold);
        auto found = fonts.find(key);
        if (found != fonts.end()) return found->second;
        QStringList families = style.bold ? theme.boldFamilies : theme.regularFamilies;
        if (families.isEmpty()) families = {QStringLiteral("Helvetica"), QStringLiteral("Arial")};
        // Everything set here, so nothing of the screen's application font leaks into the paper.
        QFont f;
        f.setFamilies(families);
        f.setPointSizeF(style.size);
        f.setBold(style.bold);
        f.setItalic(false);
        f.setUnderline(false);
        f.setCapitalization(QFont::MixedCase);
        f.setLetterSpacing(QFont::PercentageSpacing, 100);
        f.setWordSpacing(0);
        f.setStretch(QFont::Unstretched);
        f.setKerning(true);
        // One device unit is a whole point here, so fitting glyphs to the device grid could
        // visibly distort their widths and spacing.
        f.setHintingPreference(QFont::PreferNoHinting);
        fonts.emplace(key, f);
        return f;
    }

    Block text(const Text& node, double width) {
        Op op;
        op.kind = Op::Kind::paragraph;
        op.layout = shape(node.text, node.style, node.align);
        op.colour = node.style.colour;
        // Height and baseline are read before the op is moved into the block, since the layout
        // goes with it.
        const double height = breakLines(*op.layout, width);
        std::optional<double> baseline;
        if (op.layout->lineCount() > 0) baseline = op.layout->lineAt(0).ascent();
        return Block{height, {std::move(op)}, baseline};
    }

    // Widths are settled in order: fixed items first, then natural ones up to a limit, then
    // flexible ones from the remainder. Only then are the items laid out, because their heights
    // depend on their widths.
    Block row(const Row& node, double width) {
        const std::size_t n = node.items.size();
        if (n == 0) return {};
        std::vector<double> widths(n, 0.0);
        std::vector<bool> flexible(n, false);
        // With spread the real gap is known only after the item widths, so nothing is reserved for
        // it yet.
        const double gaps = node.spread ? 0 : node.gap * double(n - 1);
        double fixedSum = 0;
        int flexCount = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const RowItem& item = node.items[i];
            if (item.mode == ItemWidth::fixed) {
                widths[i] = item.width;
                fixedSum += item.width;
            } else if (item.mode == ItemWidth::flex) {
                flexible[i] = true;
                ++flexCount;
            }
        }
        // A natural item leaves flexible neighbours at least a part of the row.
        const double naturalLimit = std::max(0.0, width - fixedSum - gaps - (flexCount > 0 ? 0.4 * width : 0.0));
        double used = fixedSum + gaps;
        for (std::size_t i = 0; i < n; ++i) {
            if (node.items[i].mode != ItemWidth::natural) continue;
            widths[i] = std::min(naturalWidth(*node.items[i].element), naturalLimit);
            used += widths[i];
        }
        const double share = flexCount > 0 ? std::max(0.0, width - used) / flexCount : 0.0;
        for (std::size_t i = 0; i < n; ++i)
            if (flexible[i]) widths[i] = share;

        double gap = node.gap;
        if (node.spread) {
            const double sum = std::accumulate(widths.begin(), widths.end(), 0.0);
            // A single item has no neighbour to be spaced from, and the formula below would divide
            // by zero.
            if (n == 1) {
                gap = 0;
            } else if (sum + node.gap * double(n - 1) <= width) {
                // The configured gap is the minimum here. Items of 60, 90 and 50 in a row of 300
                // leave 100, so each of the two gaps becomes 50.
                gap = (width - sum) / double(n - 1);
            } else {
                // Too many items for the row: all shrink alike.
                const double factor = std::max(0.0, width - node.gap * double(n - 1)) / sum;
                // Example: two items of 200 with a gap of 20 in a row of 300 get the factor 280 /
                // 400 = 0.7 and end up 140 wide.
                for (double& w : widths)
                    w *= factor;
            }
        }

        std::vector<Block> blocks;
        double baseline = 0;
        for (std::size_t i = 0; i < n; ++i) {
            blocks.push_back(layout(*node.items[i].element, widths[i]));
            baseline = std::max(baseline, blocks.back().baseline.value_or(0.0));
        }
        std::vector<double> offsets(n, 0.0);
        double height = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Pushes items with a smaller ascent down: next to an ascent of 14, one of 9 moves by
            // 5. Items without a baseline stay at the top. The shift counts towards the row
            // height.
            if (node.vAlign == VAlign::baseline && blocks[i].baseline) offsets[i] = baseline - *blocks[i].baseline;
            height = std::max(height, offsets[i] + blocks[i].height);
        }
        Block result;
        result.height = height;
        double x = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Centring needs the final row height, so it waits for this second pass.
            if (node.vAlign == VAlign::center) offsets[i] = (height - blocks[i].height) / 2;
            // The row reports the uppermost baseline among its items, so that a row nested in
            // another can itself be lined up.
            if (blocks[i].baseline && (!result.baseline || offsets[i] + *blocks[i].baseline < *result.baseline))
                result.baseline = offsets[i] + *blocks[i].baseline;
            append(result, blocks[i], QPointF(x, offsets[i]));
            x += widths[i] + gap;
        }
        return result;
    }

    // Border and padding lie inside the box width: a box of 200 with padding of 8 and a border of
    // 1 leaves 182 for its child. The box never exceeds the available width, and align places it
    // when it is narrower.
    Block box(const Box& node, double width) {
        const double w = node.width ? std::min(*node.width, width) : width;
        const double inner = std::max(0.0, w - node.padding.left - node.padding.right - 2 * node.borderWidth);
        const Block child = node.child ? layout(*node.child, inner) : Block{};
        const double h = child.height + node.padding.top + node.padding.bottom + 2 * node.borderWidth;
        double x = 0;
        if (node.align == Align::right) x = width - w;
        if (node.align == Align::center) x = (width - w) / 2;
        Op frame;
        frame.kind = Op::Kind::rect;
        frame.rect = QRectF(x, 0, w, h);
        frame.fill = node.fill;
        frame.borderWidth = node.borderWidth;
        frame.borderColour = node.borderColour;
        frame.radius = node.radius;
        Block result;
        result.height = h;
        if (child.baseline) result.baseline = *child.baseline + node.borderWidth + node.padding.top;
        // The frame goes in before the child so that its fill lies underneath.
        result.ops.push_back(std::move(frame));
        append(result, child, QPointF(x + node.borderWidth + node.padding.left, node.borderWidth + node.padding.top));
        return result;
    }

    using CellLayouts = std::vector<std::vector<std::shared_ptr<QTextLayout>>>; // header first, when present

    CellLayouts cellLayouts(const Table& node) {
        CellLayouts cells;
        // A row with fewer texts than columns gets empty cells, and texts beyond the last column
        // are ignored.
        const auto shapeRow = [&](const QStringList& texts, const TextStyle& style) {
            std::vector<std::shared_ptr<QTextLayout>> row;
            row.reserve(node.columns.size());
            for (std::size_t c = 0; c < node.columns.size(); ++c)
                row.push_back(shape(texts.value(int(c)), style, node.columns[c]));
            cells.push_back(std::move(row));
        };
        if (node.header) shapeRow(*node.header, node.headerStyle);
        for (const QStringList& r : node.rows)
            shapeRow(r, node.bodyStyle);
        return cells;
    }

    // Measuring leaves the cells broken at the unlimited width; table() breaks them again once the
    // columns are decided.
    std::vector<double> naturalColumnWidths(const Table& node, const CellLayouts& cells) {
        std::vector<double> widths(node.columns.size(), 0.0);
        for (const auto& r : cells)
            for (std::size_t c = 0; c < r.size(); ++c)
                widths[c] = std::max(widths[c], widestLine(*r[c]));
        for (double& w : widths)
            w += node.cellInsets.left + node.cellInsets.right;
        return widths;
    }

    // The widest word of each column: below it a column would break inside words.
    std::vector<double> minimumColumnWidths(const Table& node) {
        std::vector<double> widths(node.columns.size(), 0.0);
        const auto measureRow = [&](const QStringList& texts, const TextStyle& style) {
            const QFontMetricsF metrics(font(style), device);
            for (std::size_t c = 0; c < node.columns.size(); ++c)
                for (const QString& word : texts.value(int(c)).split(QRegularExpression(QStringLiteral("\\s+"))))
                    widths[c] = std::max(widths[c], metrics.horizontalAdvance(word));
        };
        if (node.header) measureRow(*node.header, node.headerStyle);
        for (const QStringList& r : node.rows)
            measureRow(r, node.bodyStyle);
        // The extra point leaves room for small differences between these font metrics and the
        // design metrics used in line breaking, which could otherwise split the widest word.
        for (double& w : widths)
            w += node.cellInsets.left + node.cellInsets.right + 1;
        return widths;
    }

    // A table too wide for the page: amounts (right-aligned columns) and narrow columns keep their lines whole;
    // the wide text columns share what is left and wrap.
    std::vector<double> columnWidths(const Table& node, const CellLayouts& cells, double width) {
        const std::size_t n = node.columns.size();
        const std::vector<double> natural = naturalColumnWidths(node, cells);
        const double naturalSum = std::accumulate(natural.begin(), natural.end(), 0.0);
        // Equal shares are the answer when no column has any width of its own to compare.
        std::vector<double> widths(n, width / double(n));
        if (naturalSum <= 0) return widths;
        // Spare width is handed out in proportion to natural width: columns of 100 and 300 in a
        // table of 500 become 125 and 375.
        if (naturalSum <= width) {
            for (std::size_t c = 0; c < n; ++c)
                widths[c] = natural[c] + (width - naturalSum) * natural[c] / naturalSum;
            return widths;
        }
        const std::vector<double> minimum = minimumColumnWidths(node);
        std::vector<bool> settled(n, false);
        double left = width;
        // From here on, left and openMinimum describe only the columns not yet settled; settle()
        // must update both together.
        double openMinimum = std::accumulate(minimum.begin(), minimum.end(), 0.0);
        const auto settle = [&](std::size_t c) {
            widths[c] = natural[c];
            settled[c] = true;
            left -= natural[c];
            openMinimum -= minimum[c];
        };
        // A column may take its natural width only if the other open columns can still have their
        // minimum. With 400 left, an open minimum of 250, a natural width of 120 and a minimum of
        // 80, 280 >= 170 holds.
        const auto fits = [&](std::size_t c) { return left - natural[c] >= openMinimum - minimum[c]; };
        // Right-aligned columns choose first, before narrow text columns can use up the room.
        for (std::size_t c = 0; c < n; ++c)
            if (node.columns[c] == Align::right && fits(c)) settle(c);
        // Settling a narrow column raises the fair share of the rest, so passes repeat until one
        // settles nothing. Example with 400 left, small minimums and natural widths of 60, 150 and
        // 500: the share of 133 settles 60, then 170 settles 150, and the last column stays open
        // with 190.
        for (bool more = true; more;) {
            more = false;
            std::size_t open = 0;
            for (std::size_t c = 0; c < n; ++c)
                open += settled[c] ? 0 : 1;
            if (open == 0) break;
            const double fair = left / double(open);
            for (std::size_t c = 0; c < n; ++c)
                if (!settled[c] && natural[c] <= fair && fits(c)) {
                    settle(c);
                    more = true;
                }
        }
        // Example: with 100 left and minimums of 80 and 120, the open columns get 40 and 60.
        if (openMinimum >= left) {
            // Not even the longest words fit: everything open shrinks alike.
            for (std::size_t c = 0; c < n; ++c)
                if (!settled[c]) widths[c] = openMinimum > 0 ? std::max(0.0, left) * minimum[c] / openMinimum : 0.0;
            return widths;
        }
        // Slack is what a column would like beyond its longest word; the spare width is divided by
        // it.
        double slackSum = 0;
        for (std::size_t c = 0; c < n; ++c)
            if (!settled[c]) slackSum += std::max(0.0, natural[c] - minimum[c]);
        for (std::size_t c = 0; c < n; ++c) {
            if (settled[c]) continue;
            const double slack = std::max(0.0, natural[c] - minimum[c]);
            // Example: 300 left, minimums of 50 and 100, natural widths of 150 and 400. The spare
            // 150 is split by slacks of 100 and 300, giving 87.5 and 212.5, which again add up to
            // 300.
            widths[c] = minimum[c] + (slackSum > 0 ? (left - openMinimum) * slack / slackSum : 0.0);
        }
        return widths;
    }

    TableBlocks table(const Table& node, double width) {
        TableBlocks result;
        // Without columns there is nothing to place, and the equal share in columnWidths would
        // divide by zero.
        if (node.columns.empty()) return result;
        const CellLayouts cells = cellLayouts(node);
        const std::vector<double> widths = columnWidths(node, cells, width);
        const Insets& in = node.cellInsets;
        const auto rowBlock = [&](const std::vector<std::shared_ptr<QTextLayout>>& row, const QColor& colour,
                                  const std::optional<QColor>& fill) {
            // Cells line up on their first baseline, whatever font each needs.
            std::vector<double> heights(row.size(), 0.0);
            std::vector<double> ascents(row.size(), 0.0);
            double baseline = 0;
            for (std::size_t c = 0; c < row.size(); ++c) {
                // Replaces the lines left over from measuring with those for the final column
                // width.
                heights[c] = breakLines(*row[c], widths[c] - in.left - in.right);
                if (row[c]->lineCount() > 0) ascents[c] = row[c]->lineAt(0).ascent();
                baseline = std::max(baseline, ascents[c]);
            }
            double textHeight = 0;
            // Includes the downward shift: beside an ascent of 12, a cell with an ascent of 9
            // starts 3 lower and needs that much more height.
            for (std::size_t c = 0; c < row.size(); ++c)
                textHeight = std::max(textHeight, baseline - ascents[c] + heights[c]);
            const double h = textHeight + in.top + in.bottom;
            Block block;
            if (fill) block.ops.push_back(filledRect(QRectF(0, 0, width, h), *fill));
            double x = 0;
            for (std::size_t c = 0; c < row.size(); ++c) {
                Op op;
                op.kind = Op::Kind::paragraph;
                op.layout = row[c];
                op.colour = colour;
                op.at = QPointF(x + in.left, in.top + baseline - ascents[c]);
                block.ops.push_back(std::move(op));
                x += widths[c];
            }
            // The line lies below the filled area and is counted in the row height, so the next
            // row starts beneath it.
            if (node.lineWidth > 0)
                block.ops.push_back(filledRect(QRectF(0, h, width, node.lineWidth), node.lineColour));
            block.height = h + node.lineWidth;
            return block;
        };
        // The first entry of cells is the header only if the table has one.
        std::size_t first = 0;
        if (node.header) {
            result.header = rowBlock(cells[0], node.headerStyle.colour, node.headerFill);
            first = 1;
        }
        for (std::size_t r = first; r < cells.size(); ++r)
            result.rows.push_back(rowBlock(cells[r], node.bodyStyle.colour, std::nullopt));
        return result;
    }

    QPaintDevice* device;
    const Theme& theme;
    std::map<std::pair<double, bool>, QFont> fonts;
};

// Fills pages from top to bottom in fragment order. There is always at least one page, even for an
// empty body.
std::vector<std::vector<Placed>> paginate(const std::vector<Fragment>& fragments, double available) {
    std::vector<std::vector<Placed>> pages(1);
    double y = 0;
    // True until something is placed on the current page.
    bool fresh = true;
    for (std::size_t i = 0; i < fragments.size(); ++i) {
        const Fragment& fragment = fragments[i];
        if (fragment.collapsible && fresh) continue;
        double needed = fragment.block.height;
        // Adds up the whole chain of pieces that must stay together. A heading of 20 tied to a row
        // of 15 needs 35, so with 30 left both move to the next page.
        for (std::size_t j = i; fragments[j].keepWithNext && j + 1 < fragments.size();) {
            ++j;
            needed += fragments[j].block.height;
        }
        // A page with nothing on it accepts any fragment, whatever its height; otherwise one
        // higher than the page would never find a place.
        if (!fresh && y + needed > available + epsilon) {
            pages.emplace_back();
            y = 0;
            fresh = true;
            // A space that no longer fits has done its work through the page break itself.
            if (fragment.collapsible) continue;
        }
        // The header's own fragment has no repeatHeader, so it is not painted twice where the
        // table begins.
        if (fresh && fragment.repeatHeader) {
            pages.back().push_back({fragment.repeatHeader.get(), QPointF(0, y)});
            y += fragment.repeatHeader->height;
        }
        pages.back().push_back({&fragment.block, QPointF(0, y)});
        y += fragment.block.height;
        fresh = false;
    }
    return pages;
}

// Each op sets the pen it needs, so the result does not depend on what was painted before.
void paint(QPainter& painter, const Block& block, QPointF origin) {
    for (const Op& op : block.ops) {
        switch (op.kind) {
        case Op::Kind::paragraph:
            painter.setPen(op.colour);
            op.layout->draw(&painter, origin + op.at);
            break;
        case Op::Kind::line:
            painter.setPen(op.colour);
            op.layout->lineAt(op.lineIndex).draw(&painter, origin + op.at);
            break;
        case Op::Kind::rect: {
            QRectF rect = op.rect.translated(origin);
            if (op.borderWidth > 0) {
                painter.setPen(QPen(op.borderColour, op.borderWidth));
                // A pen is centred on the outline. Moving the outline in by half the border keeps
                // the stroke inside the measured rectangle: with a border of 2, a width of 100 is
                // drawn as an outline of 98.
                const double half = op.borderWidth / 2;
                rect.adjust(half, half, -half, -half);
            } else {
                painter.setPen(Qt::NoPen);
            }
            painter.setBrush(op.fill ? QBrush(*op.fill) : QBrush(Qt::NoBrush));
            if (op.radius > 0)
                painter.drawRoundedRect(rect, op.radius, op.radius);
            else
                painter.drawRect(rect);
            painter.setBrush(Qt::NoBrush);
            break;
        }
        }
    }
}

} // namespace

// Measures the body, finds a stable page count, then paints. Throws std::runtime_error if painting
// cannot begin.
QByteArray writePdf(const Document& document) {
    const Section& section = document.section;
    const PageGeometry& geometry = section.geometry;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer refers to the buffer and the buffer to bytes, so they are created in that
        // order; the inner scope destroys the writer before bytes is returned.
        QPdfWriter writer(&buffer);
        writer.setResolution(72); // one device unit per point
        // The page itself has no margins, so coordinates start at the paper's corner and the
        // margins from the geometry are added by hand when painting.
        writer.setPageLayout(
            QPageLayout(QPageSize(geometry.size, QPageSize::Point), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setTitle(document.title);
        writer.setCreator(QStringLiteral("Larkmoor"));

        Layouter layouter(&writer, document.theme);
        const Insets& m = geometry.margins;
        const double contentWidth = geometry.size.width() - m.left - m.right;
        const double contentHeight = geometry.size.height() - m.top - m.bottom;

        // Must not change once paginate has run, because the pages point into it.
        std::vector<Fragment> fragments;
        for (const Element& element : section.body)
            layouter.flow(element, contentWidth, fragments);

        // Header and footer may depend on the page count, and the page count on their height.
        int pageCount = 1;
        double headerHeight = 0;
        std::vector<std::vector<Placed>> pages;
        // Starts from a guess of one page and repeats with the count just found until it confirms
        // itself. If the body takes 3 pages, the second attempt measures the header and footer for
        // 3. The limit ends the search should the count keep changing; the last pagination is then
        // used.
        for (int attempt = 0; attempt < 4; ++attempt) {
            // Measured with the last page number, which has the most digits. This one height sets
            // where the body starts on every page.
            headerHeight =
                section.header ? layouter.layout(section.header(pageCount, pageCount), contentWidth).height : 0;
            const double footerHeight =
                section.footer ? layouter.layout(section.footer(pageCount, pageCount), contentWidth).height : 0;
            pages = paginate(fragments, contentHeight - headerHeight - footerHeight);
            if (int(pages.size()) == pageCount) break;
            pageCount = int(pages.size());
        }
        pageCount = int(pages.size());

        QPainter painter;
        if (!painter.begin(&writer)) throw std::runtime_error("The PDF writer could not start.");
        for (int index = 0; index < pageCount; ++index) {
            // The first page is already open when painting begins; asking for it here would put a
            // blank page in front.
            if (index > 0) writer.newPage();
            if (section.header) {
                const Block header = layouter.layout(section.header(index + 1, pageCount), contentWidth);
                paint(painter, header, QPointF(m.left, m.top));
            }
            if (section.footer) {
                const Block footer = layouter.layout(section.footer(index + 1, pageCount), contentWidth);
                // Placed from the bottom margin upwards by its own height, so a footer of any
                // height ends at the same line.
                paint(painter, footer, QPointF(m.left, geometry.size.height() - m.bottom - footer.height));
            }
            for (const Placed& placed : pages[std::size_t(index)])
                paint(painter, *placed.block, QPointF(m.left, m.top + headerHeight) + placed.at);
        }
        // Completes the PDF in the buffer, so it has to happen before the bytes are handed out.
        painter.end();
    }
    return bytes;
}

} // namespace morvane::pdf
