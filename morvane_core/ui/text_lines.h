#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <limits>
#include <memory>
#include <vector>

class QPainter;

namespace morvane {

// Text wrapped into lines and measured as it is drawn. A script that the font lacks comes from a fallback font
// whose lines may be wider and taller than the font's own metrics tell, so each line is shaped with the fonts that
// really draw it, and what is measured is what is painted.
class TextLines {
public:
    // `text` wrapped at `width` into at most `maxLines` lines, and no more than fit in `maxHeight` (one line always);
    // the last kept line is cut with an ellipsis when text remains. `direction` is the reading order of the lines'
    // surroundings, which orders mixed left-to-right and right-to-left runs.
    TextLines(const QString& text, const QFont& font, qreal width, int maxLines,
              qreal maxHeight = std::numeric_limits<qreal>::max(),
              Qt::LayoutDirection direction = Qt::LayoutDirectionAuto);

    bool isEmpty() const { return lines.empty(); }
    int count() const { return int(lines.size()); }
    // The widest line's width and the lines' height together.
    qreal width() const { return widest; }
    qreal height() const { return total; }
    QStringList texts() const;
    // Draws the lines one under the other in `rect`: each placed across by the horizontal part of `alignment`
    // (leading, trailing or centred), the block at the top or centred by its vertical part.
    void draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment) const;

private:
    void add(const QString& line, const QFont& font, Qt::LayoutDirection direction);

    std::vector<std::unique_ptr<QTextLayout>> lines;
    qreal widest = 0;
    qreal total = 0;
};

} // namespace morvane
