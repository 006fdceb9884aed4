/*
 * Draws a faint ring with a 100 degree arc that a timer moves round it. The show and hide events
 * start and stop that timer, so a hidden indicator asks for no repaints.
 */
#include "morvane_core/ui/busy_indicator.h"

#include <QPainter>

#include "morvane_core/ui/theme.h"

namespace morvane {

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("busyIndicator"));
    setFixedSize(sizeHint());
    timer.setInterval(16);
    connect(&timer, &QTimer::timeout, this, [this] {
        // Wraps after 45 steps of 8 degrees, so a turn takes about 0.7 seconds at 16 ms a step.
        angle = (angle + 8) % 360;
        update();
    });
}

void BusyIndicator::showEvent(QShowEvent* event) {
    timer.start();
    QWidget::showEvent(event);
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    timer.stop();
    QWidget::hideEvent(event);
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
    const QColor colour = currentTheme().scheme.primary;
    painter.setPen(QPen(withOpacity(colour, 0.15), 4));
    painter.drawEllipse(box);
    QPen pen(colour, 4);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock; the minus
    // sign makes the arc turn clockwise, so an angle of 8 starts it at -128.
    painter.drawArc(box, -angle * 16, 100 * 16);
}

} // namespace morvane
