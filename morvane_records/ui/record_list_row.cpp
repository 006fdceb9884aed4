/*
 * Turns a record into the texts, icon and badge of a list row and paints them, either inside a
 * widget of its own or on a painter handed in by a list's delegate. recordRowContent() reads the
 * record and database, while paintRecordRow() works from the finished content and never touches
 * the record. Badges are measured and drawn from the same line layout, so a caller must use one
 * font and one translated text for both steps. Both ways of activating a RecordListRow, mouse and
 * keyboard, end in openRecordDetail().
 */
#include "morvane_records/ui/record_list_row.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <limits>

#include "morvane_core/app_controller.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/icons.h"
#include "morvane_core/ui/page.h"
#include "morvane_core/ui/screen_hooks.h"
#include "morvane_core/ui/text_lines.h"
#include "morvane_core/ui/theme.h"
#include "morvane_records/record_values.h"
#include "morvane_records/report_cells.h"

namespace morvane {

namespace {
// The widest a pill gets, its padding included: the text has 130 - 2 * 10 = 110 pixels before it
// wraps or is cut.
constexpr int badgeMaxWidth = 130;
constexpr int badgePadX = 10;
constexpr int badgePadY = 4;
} // namespace

// Builds the summary from the fields marked for it, in the table's field order, followed by the
// list columns marked for rows. The direction comes from the application here, whereas
// paintRecordRow() is told its own, so the two have to agree for the runs to sit right.
RecordRowContent recordRowContent(AppController& controller, const TableDefinition& table, const Record& record) {
    // In right-to-left text each value that reads left to right (a phone, an id, an amount, a date) is its own
    // run, so the parts around it cannot reorder its digits.
    const bool rtl = QGuiApplication::isRightToLeft();
    const auto value = [rtl](const QString& text) { return rtl ? leftToRightRun(text) : text; };
    RecordRowContent row;
    row.icon = table.icon;
    row.title = value(recordTitle(controller, &record));
    QStringList parts;
    for (const FieldDefinition& field : table.fields) {
        if (!field.inListSummary) continue;
        const QString text = fieldDisplayText(controller, record, field.key);
        // An empty field leaves no part behind, so the summary never shows two separators in a row
        // because of it.
        if (!text.isEmpty()) parts << value(text);
    }
    for (const ListColumn& column : table.listColumns) {
        // A column without a value function has nothing to show. Unlike a field, a column is added
        // even when its text is empty, since its label still stands in front.
        if (!column.inListRow || !column.value) continue;
        parts << translateText(column.label) + QStringLiteral(": ") +
                     value(cellText(controller, column.value(record, controller.database), column.money));
    }
    row.summary = parts.join(QStringLiteral(" \u00B7 "));
    if (table.badge) row.badge = table.badge(record, controller.database);
    return row;
}

// Sized in pixels, so the badge keeps its size whatever the base font's size; family and other
// traits come from the base.
QFont statusBadgeFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

namespace {
// A badge's lines: two at most in the pill's width, measured as they are drawn, in the reading order of their
// own text.
TextLines badgeLines(const QFont& font, const QString& text) {
    return TextLines(text, font, badgeMaxWidth - 2 * badgePadX, 2);
}
} // namespace

QSize statusBadgeSize(const QFont& font, const QString& translatedText) {
    const TextLines lines = badgeLines(font, translatedText);
    // Without any lines the pill still gets the height of one line of text.
    const int textHeight = lines.isEmpty() ? QFontMetrics(font).height() : int(std::ceil(lines.height()));
    return {std::min(badgeMaxWidth, int(std::ceil(lines.width())) + 2 * badgePadX), textHeight + 2 * badgePadY};
}

void paintStatusBadge(QPainter& painter, const QRect& rect, const QString& translatedText, const QColor& colour,
                      const QFont& font) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(colour, 0.40), 1));
    painter.setBrush(withOpacity(colour, 0.12));
    // Half a pixel inwards puts the 1-pixel outline on whole pixels, so it stays sharp and within
    // the rect.
    const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height makes the ends round, up to a radius of 20: a box 22 high gets 11, and one
    // taller than 40 keeps straight pieces at its sides.
    const qreal radius = std::min<qreal>(20, box.height() / 2);
    painter.drawRoundedRect(box, radius, radius);
    painter.setPen(colour);
    // The very lines that were measured, centred in the box: nothing is wrapped again at a rounded width.
    badgeLines(font, translatedText)
        .draw(painter, QRectF(rect).adjusted(badgePadX, badgePadY, -badgePadX, -badgePadY),
              Qt::AlignHCenter | Qt::AlignVCenter);
    painter.restore();
}

// Lays the row out from both edges: the circle at the leading edge and the badge or chevron at the
// trailing one are placed first, and the texts get the width left between them. The painter is
// saved and restored because a delegate goes on drawing with it.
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
        // QRect::right() is the last pixel inside, hence the + 1. In a rect 400 wide starting at
        // 0, the circle (x 16, w 36) lands at 399 + 1 - 16 - 36 = 348 and leaves the same 16
        // pixels free on the right.
        return rtl ? QRect(rect.right() + 1 - x - w, y, w, h) : QRect(rect.left() + x, y, w, h);
    };
    const int pad = 16;
    const QRect circle = place(pad, rect.top() + (rect.height() - 36) / 2, 36, 36);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(c.primary, theme.isDark() ? 0.18 : 0.10));
    painter.drawEllipse(circle);
    // center() of an even-sized rect rounds down, so 8 rather than 9 centres the 18-pixel icon: a
    // circle over 16..51 has its centre at 33, and the icon covers 25..42 with 9 pixels free on
    // each side.
    painter.drawPixmap(circle.center().x() - 8, circle.center().y() - 8,
                       materialPixmap(row.icon, c.primary, 18, painter.device()->devicePixelRatioF()));

    // Trailing: badge or chevron.
    int trailing = pad;
    // From here `trailing` grows to the whole width taken at the trailing edge, gap included: 16 +
    // 20 + 12 = 48 with a chevron, 16 + 68 + 12 = 96 with a badge 68 wide.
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
    // A row 400 wide with a chevron leaves 400 - 66 - 48 = 286 for the texts. The lower bound of 0
    // keeps a very narrow row from asking for a negative width.
    const int textWidth = std::max(0, rect.width() - textStart - trailing);
    QFont titleFont = font;
    titleFont.setWeight(QFont::DemiBold);
    QFont summaryFont = font;
    // The font handed in must be sized in points: for one sized in pixels pointSizeF() is -1,
    // which cannot be scaled.
    summaryFont.setPointSizeF(font.pointSizeF() * 0.9);
    // Measured as drawn, so a name in a taller script keeps within the row.
    const Qt::LayoutDirection textDirection = rtl ? Qt::RightToLeft : Qt::LeftToRight;
    const TextLines title(row.title, titleFont, textWidth, 1, std::numeric_limits<qreal>::max(), textDirection);
    // What the summary may take in height: the row less 6 above and below, the title and a gap of
    // 2. A 76-pixel row with a title 20 high leaves 42.
    const qreal room = rect.height() - 2 * 6 - title.height() - 2;
    const TextLines summary(row.summary, summaryFont, textWidth, 2, room, textDirection);
    // Title and summary are centred as one block, and the gap counts only when there is a summary.
    // Heights of 20 and 34 make 56, which starts 10 below the top of a 76-pixel row.
    const qreal block = title.height() + (summary.isEmpty() ? 0 : 2 + summary.height());
    const qreal top = rect.top() + (rect.height() - block) / 2;
    const Qt::Alignment align = leadingEdge(rtl);
    painter.setPen(c.onSurface);
    title.draw(painter, place(textStart, int(top), textWidth, int(std::ceil(title.height()))), align);
    if (!summary.isEmpty()) {
        painter.setPen(theme.mutedText());
        // Only the mirrored left edge is taken from place(); the top stays fractional, as
        // measured.
        summary.draw(
            painter,
            QRectF(place(textStart, 0, textWidth, 1).left(), top + title.height() + 2, textWidth, summary.height()),
            align);
    }
    painter.restore();
}

StatusBadge::StatusBadge(QString text, QColor badgeColour, QWidget* parent)
    : QWidget(parent), badgeText(std::move(text)), colour(std::move(badgeColour)) {
    setObjectName(QStringLiteral("statusBadge"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Uses the same font and translation as paintEvent(), so the pill fits its text. The text is
// translated at each call and kept untranslated.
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
    // Worked out once, when the widget is made: a later change to the record does not show in this
    // row, unlike in the list, whose delegate builds the content at each paint.
    row = recordRowContent(controller, tableByKey(controller.definition, tableKey), record);
}

void RecordListRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintRecordRow(painter, rect(), row, font(), hovered, layoutDirection());
    // Drawn after the row, so that neither the hover tint nor the contents cover it.
    if (hasFocusMark(this)) paintFocusMark(painter, QRectF(rect()).adjusted(4, 2, -4, -2), 10);
}

void RecordListRow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Enter on the number pad carries KeypadModifier, which is therefore masked out. With another
    // modifier held, such as Ctrl, the key goes on to the base class.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        openRecordDetail(this, controller, tableKey, id);
        return;
    }
    QWidget::keyPressEvent(event);
}

void RecordListRow::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the position check lets the user cancel by dragging off the row.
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
