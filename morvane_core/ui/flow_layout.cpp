/*
 * Breaks a list of items into rows that fit the given width and places them. One routine,
 * doLayout, does the row breaking for both questions Qt asks: how tall the result is for a width,
 * and where each item goes, so the measured height and the placed rows agree. Items whose isEmpty
 * is true take neither room nor spacing in it.
 */
#include "morvane_core/ui/flow_layout.h"

#include <QStyle>
#include <QWidget>
#include <vector>

namespace morvane {

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), hSpace(hSpacing), vSpace(vSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns the items it holds; takeAt hands each one over, and the loop ends when it
// returns null.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items.size() ? items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items.size() ? items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), false); }

// As narrow as the widest single item, since each item can wrap onto a row of its own.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // One row holding everything: what the layout would like when the width allows.
    int width = 0;
    int height = 0;
    int visible = 0;
    for (const QLayoutItem* item : items) {
        if (item->isEmpty()) continue;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
        ++visible;
    }
    // Gaps lie between visible items: three of them with hSpace 12 add 24.
    if (visible > 1) width += (visible - 1) * hSpace;
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int FlowLayout::doLayout(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;

    struct Placed {
        QLayoutItem* item;
        QSize size;
    };
    std::vector<std::vector<Placed>> rows(1);
    int rowWidth = 0;
    for (QLayoutItem* item : items) {
        if (item->isEmpty()) continue;
        QSize size = item->sizeHint();
        if (item->hasHeightForWidth()) size.setHeight(item->heightForWidth(size.width()));
        size.setWidth(std::min(size.width(), std::max(area.width(), 1)));
        // With hSpace 12 and an area 100 wide, three items of 40 need 40, 92, then 144, so the
        // third starts a new row. An item that opens a row is accepted whatever its width.
        const int needed = rows.back().empty() ? size.width() : rowWidth + hSpace + size.width();
        if (!rows.back().empty() && needed > area.width()) {
            rows.emplace_back();
            rowWidth = size.width();
        } else {
            rowWidth = needed;
        }
        rows.back().push_back({item, size});
    }

    int y = area.y();
    bool first = true;
    for (const auto& row : rows) {
        if (row.empty()) continue;
        if (!first) y += vSpace;
        first = false;
        int total = 0;
        int height = 0;
        for (const Placed& p : row) {
            total += p.size.width();
            height = std::max(height, p.size.height());
        }
        total += static_cast<int>(row.size() - 1) * hSpace;
        int x = area.x() + (centered ? std::max(0, (area.width() - total) / 2) : 0);
        for (const Placed& p : row) {
            if (apply) {
                const int top = p.item->alignment() & Qt::AlignTop ? y : y + (height - p.size.height()) / 2;
                QRect r(x, top, p.size.width(), p.size.height());
                // Mirrors within the area: with x from 0 to 99, an item 30 wide at 0 moves to 70.
                if (rtl) r.moveLeft(area.x() + area.right() - r.right());
                p.item->setGeometry(r);
            }
            x += p.size.width() + hSpace;
        }
        y += height;
    }
    // y started below the top margin, so this is the full height with both margins; with nothing
    // visible it is the margins alone.
    return y - rect.y() + m.bottom();
}

} // namespace morvane
