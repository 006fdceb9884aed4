#include "morvane_records/ui/record_list_row.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include "morvane_core/app_controller.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/icons.h"
#include "morvane_core/ui/page.h"
#include "morvane_core/ui/screen_hooks.h"
#include "morvane_core/ui/theme.h"
#include "morvane_records/record_values.h"
#include "morvane_records/report_cells.h"

namespace morvane {

namespace {
constexpr int badgeMaxWidth = 130;
constexpr int badgePadX = 10;
constexpr int badgePadY = 4;

// Lays `text` out in lines of at most `width`, keeping at most `maxLines`; the last kept line is cut with an
// ellipsis when text remains.
QStringList wrappedLines(const QString& text, const QFont& font, int width, int maxLines) {
    QStringList lines;
    if (text.isEmpty() || width <= 0) return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int consumed = 0;
    int lastStart = 0;
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        lastStart = line.textStart();
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (consumed < text.size() && !lines.isEmpty()) {
        // The last kept line runs on to the end of the text and is cut there.
        lines.back() = QFontMetrics(font).elidedText(text.mid(lastStart).trimmed(), Qt::ElideRight, width);
    }
    return lines;
}

void drawLines(QPainter& painter, const QRect& rect, const QStringList& lines, const QFont& font, Qt::Alignment align) {
    const QFontMetrics metrics(font);
    painter.setFont(font);
    int y = rect.top();
    for (const QString& line : lines) {
        painter.drawText(QRect(rect.left(), y, rect.width(), metrics.height()), align | Qt::AlignVCenter, line);
        y += metrics.height();
    }
}
} // namespace

RecordRowContent recordRowContent(AppController& controller, const TableDefinition& table, const Record& record) {
    RecordRowContent row;
    row.icon = table.icon;
    row.title = recordTitle(controller, &record);
    QStringList parts;
    for (const FieldDefinition& field : table.fields) {
        if (!field.inListSummary) continue;
        const QString text = fieldDisplayText(controller, record, field.key);
        if (!text.isEmpty()) parts << text;
    }
    for (const ListColumn& column : table.listColumns) {
        if (!column.inListRow || !column.value) continue;
        parts << translateText(column.label) + QStringLiteral(": ") +
                     cellText(controller, column.value(record, controller.database), column.money);
    }
    row.summary = parts.join(QStringLiteral(" \u00B7 "));
    if (table.badge) row.badge = table.badge(record, controller.database);
    return row;
}

QFont statusBadgeFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize statusBadgeSize(const QFont& font, const QString& translatedText) {
    const QFontMetrics metrics(font);
    const int inner = badgeMaxWidth - 2 * badgePadX;
    const QStringList lines = wrappedLines(translatedText, font, inner, 2);
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int lineCount = std::max<int>(1, static_cast<int>(lines.size()));
    return {std::min(badgeMaxWidth, widest + 2 * badgePadX + 1), lineCount * metrics.height() + 2 * badgePadY};
}

void paintStatusBadge(QPainter& painter, const QRect& rect, const QString& translatedText, const QColor& colour,
                      const QFont& font) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(colour, 0.40), 1));
    painter.setBrush(withOpacity(colour, 0.12));
    const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = std::min<qreal>(20, box.height() / 2);
    painter.drawRoundedRect(box, radius, radius);
    painter.setPen(colour);
    const QRect inner = rect.adjusted(badgePadX, badgePadY, -badgePadX, -badgePadY);
    drawLines(painter, inner, wrappedLines(translatedText, font, inner.width(), 2), font, Qt::AlignHCenter);
    painter.restore();
}

void paintRecordRow(QPainter& painter, const QRect& rect, const RecordRowContent& row, const QFont& font, bool hovered,
                    Qt::LayoutDirection direction) {
    const Theme& theme = currentTheme();
    const ColorScheme& c = theme.scheme;
    const bool rtl = direction == Qt::RightToLeft;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (hovered) painter.fillRect(rect, withOpacity(c.onSurface, 0.04));

    // Mirrors a box given from the leading edge when the layout runs right to left.
    const auto place = [&](int x, int y, int w, int h) {
        return rtl ? QRect(rect.right() + 1 - x - w, y, w, h) : QRect(rect.left() + x, y, w, h);
    };
    const int pad = 16;
    const QRect circle = place(pad, rect.top() + (rect.height() - 36) / 2, 36, 36);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(c.primary, theme.isDark() ? 0.18 : 0.10));
    painter.drawEllipse(circle);
    painter.drawPixmap(circle.center().x() - 8, circle.center().y() - 8,
                       materialPixmap(row.icon, c.primary, 18, painter.device()->devicePixelRatioF()));

    // Trailing: badge or chevron.
    int trailing = pad;
    if (row.badge) {
        const QFont badgeFont = statusBadgeFont(font);
        const QString text = translateText(row.badge->text);
        const QSize size = statusBadgeSize(badgeFont, text);
        const int x = rtl ? rect.left() + pad : rect.right() + 1 - pad - size.width();
        paintStatusBadge(painter,
                         QRect(x, rect.top() + (rect.height() - size.height()) / 2, size.width(), size.height()), text,
                         row.badge->colour, badgeFont);
        trailing += size.width() + 12;
    } else {
        const QString chevron = rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right");
        const int x = rtl ? rect.left() + pad : rect.right() + 1 - pad - 20;
        painter.drawPixmap(x, rect.top() + (rect.height() - 20) / 2,
                           materialPixmap(chevron, c.onSurfaceVariant, 20, painter.device()->devicePixelRatioF()));
        trailing += 20 + 12;
    }

    const int textStart = pad + 36 + 14;
    const int textWidth = std::max(0, rect.width() - textStart - trailing);
    QFont titleFont = font;
    titleFont.setWeight(QFont::DemiBold);
    QFont summaryFont = font;
    summaryFont.setPointSizeF(font.pointSizeF() * 0.9);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics summaryMetrics(summaryFont);
    const QStringList summaryLines = wrappedLines(row.summary, summaryFont, textWidth, 2);
    const int block = titleMetrics.height() + static_cast<int>(summaryLines.size()) * summaryMetrics.height() +
                      (summaryLines.isEmpty() ? 0 : 2);
    const int top = rect.top() + (rect.height() - block) / 2;
    const Qt::Alignment align = leadingEdge(rtl);
    painter.setPen(c.onSurface);
    painter.setFont(titleFont);
    const QRect titleRect = place(textStart, top, textWidth, titleMetrics.height());
    painter.drawText(titleRect, align | Qt::AlignVCenter,
                     titleMetrics.elidedText(row.title, Qt::ElideRight, textWidth));
    if (!summaryLines.isEmpty()) {
        painter.setPen(theme.mutedText());
        drawLines(painter, place(textStart, top + titleMetrics.height() + 2, textWidth, 2 * summaryMetrics.height()),
                  summaryLines, summaryFont, align);
    }
    painter.restore();
}

StatusBadge::StatusBadge(QString text, QColor badgeColour, QWidget* parent)
    : QWidget(parent), badgeText(std::move(text)), colour(std::move(badgeColour)) {
    setObjectName(QStringLiteral("statusBadge"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize StatusBadge::sizeHint() const { return statusBadgeSize(statusBadgeFont(font()), translateText(badgeText)); }

void StatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintStatusBadge(painter, rect(), translateText(badgeText), colour, statusBadgeFont(font()));
}

RecordListRow::RecordListRow(AppController& appController, const Record& record, QWidget* parent)
    : QWidget(parent), controller(appController), tableKey(record.tableKey), id(record.id) {
    setObjectName(QStringLiteral("recordRow"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(recordRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row = recordRowContent(controller, tableByKey(controller.definition, tableKey), record);
}

void RecordListRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintRecordRow(painter, rect(), row, font(), hovered, layoutDirection());
    if (hasFocusMark(this)) paintFocusMark(painter, QRectF(rect()).adjusted(4, 2, -4, -2), 10);
}

void RecordListRow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        openRecordDetail(this, controller, tableKey, id);
        return;
    }
    QWidget::keyPressEvent(event);
}

void RecordListRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        openRecordDetail(this, controller, tableKey, id);
    }
    QWidget::mouseReleaseEvent(event);
}

void RecordListRow::enterEvent(QEnterEvent* event) {
    hovered = true;
    update();
    QWidget::enterEvent(event);
}

void RecordListRow::leaveEvent(QEvent* event) {
    hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void openRecordDetail(QWidget* from, AppController& controller, const QString& tableKey, const QString& id) {
    pushPage(from, recordDetailPage(controller, tableKey, id));
}

} // namespace morvane
