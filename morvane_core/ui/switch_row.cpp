#include "morvane_core/ui/switch_row.h"

#include <QPainter>
#include <QPainterPath>

#include "morvane_core/ui/theme.h"

namespace morvane {

namespace {
constexpr int trackWidth = 44;
constexpr int trackHeight = 24;
constexpr int rowHeight = 48;
} // namespace

SwitchRow::SwitchRow(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SwitchRow::sizeHint() const { return {fontMetrics().horizontalAdvance(text()) + trackWidth + 32, rowHeight}; }

QSize SwitchRow::minimumSizeHint() const { return {trackWidth + 16, rowHeight}; }

void SwitchRow::enterEvent(QEnterEvent* event) {
    hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SwitchRow::leaveEvent(QEvent* event) {
    hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SwitchRow::paintEvent(QPaintEvent*) {
    const ColorScheme& c = currentTheme().scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool on = isChecked();
    const bool enabled = isEnabled();

    const int trackX = rtl ? 4 : width() - 4 - trackWidth;
    const QRectF track(trackX, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    const QRect textRect = rtl ? QRect(track.right() + 16, 0, width() - int(track.right()) - 16, height())
                               : QRect(0, 0, trackX - 16, height());
    painter.setPen(enabled ? c.onSurface : withOpacity(c.onSurface, 0.38));
    painter.drawText(textRect, Qt::AlignVCenter | leadingEdge(rtl) | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));

    const QColor trackFill = on ? c.primary : c.surfaceContainerHighest;
    painter.setPen(on ? Qt::NoPen : QPen(c.outline, 1.5));
    painter.setBrush(enabled ? trackFill : withOpacity(c.onSurface, 0.12));
    painter.drawRoundedRect(track.adjusted(0.75, 0.75, -0.75, -0.75), trackHeight / 2.0, trackHeight / 2.0);

    // The thumb sits at the trailing end when on, growing a little as in the toolkit's own switches.
    const double thumb = on ? 18 : 12;
    const bool thumbTrailing = on != rtl;
    const double cx = thumbTrailing ? track.right() - trackHeight / 2.0 : track.left() + trackHeight / 2.0;
    if (hovered || hasFocus()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(on ? c.primary : c.onSurface, 0.10));
        painter.drawEllipse(QPointF(cx, track.center().y()), 18, 18);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? c.onPrimary : c.outline);
    painter.drawEllipse(QPointF(cx, track.center().y()), thumb / 2, thumb / 2);
}

} // namespace morvane
