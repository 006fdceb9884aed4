/*
 * Wraps a text at a width, then shapes each wrapped piece again as a line of its own and keeps
 * those shaped lines for both measuring and painting. The constructor does the wrapping, cutting
 * and summing through add(); draw() and texts() only read what it left.
 */
#include "morvane_core/ui/text_lines.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <QStyle>
#include <QTextOption>
#include <algorithm>

namespace morvane {

TextLines::TextLines(const QString& text, const QFont& font, qreal width, int maxLines, qreal maxHeight,
                     Qt::LayoutDirection direction) {
    if (text.isEmpty() || width <= 0 || maxLines <= 0) return;
    QTextLayout wrapping(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(direction);
    wrapping.setTextOption(option);
    wrapping.beginLayout();
    qsizetype lastStart = 0;
    qsizetype consumed = 0;
    while (count() < maxLines) {
        QTextLine line = wrapping.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const QString piece = text.mid(line.textStart(), line.textLength()).trimmed();
        const qreal before = total;
        add(piece, font, direction);
        if (count() > 1 && total > maxHeight) {
            // The line does not fit under the others: the one before it is the last.
            lines.pop_back();
            total = before;
            break;
        }
        lastStart = line.textStart();
        consumed = line.textStart() + line.textLength();
    }
    wrapping.endLayout();
    if (consumed < text.size() && !lines.empty()) {
        // The last kept line runs on to the end of the text and is cut there.
        total -= lines.back()->lineAt(0).height();
        // Its height has already left total, because add() counts the replacement, whose height
        // can differ once the ellipsis or the text after it is shaped.
        lines.pop_back();
        add(QFontMetricsF(font).elidedText(text.mid(lastStart).trimmed(), Qt::ElideRight, width), font, direction);
    }
    widest = 0;
    for (const auto& layout : lines)
        widest = std::max(widest, layout->lineAt(0).naturalTextWidth());
}

void TextLines::add(const QString& line, const QFont& font, Qt::LayoutDirection direction) {
    auto layout = std::make_unique<QTextLayout>(line, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(direction);
    // AlignAbsolute keeps left as left; without it right-to-left text would be pushed to the far
    // end of the very wide line set below.
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine shaped = layout->createLine();
    shaped.setLineWidth(1e6);
    shaped.setPosition(QPointF(0, 0));
    layout->endLayout();
    total += shaped.height();
    lines.push_back(std::move(layout));
}

QStringList TextLines::texts() const {
    QStringList result;
    for (const auto& layout : lines)
        result << layout->text();
    return result;
}

void TextLines::draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment) const {
    // Left means leading here: under a right-to-left painter it becomes right, unless the caller
    // passes AlignAbsolute.
    const Qt::Alignment across =
        QStyle::visualAlignment(painter.layoutDirection(), alignment & Qt::AlignHorizontal_Mask);
    // A total of 40 in a rect 60 high starts 10 below the top; a centred block taller than the
    // rect overhangs it equally above and below.
    qreal y = alignment & Qt::AlignVCenter ? rect.top() + (rect.height() - total) / 2 : rect.top();
    for (const auto& layout : lines) {
        const QTextLine line = layout->lineAt(0);
        const qreal room = rect.width() - line.naturalTextWidth();
        const qreal x = across & Qt::AlignRight     ? rect.left() + room
                        : across & Qt::AlignHCenter ? rect.left() + room / 2
                                                    : rect.left();
        // A line's own offset (a right-to-left line starts at its right end) is undone so the line sits at x.
        layout->draw(&painter, QPointF(x - line.naturalTextRect().left(), y));
        y += line.height();
    }
}

} // namespace morvane
