/*
 * Shows a message with an icon inside a tinted, rounded box. The error flag picks the colour and
 * the icon, and both the constructor and setMessage end in updateColours, which renders the icon
 * again and asks for a repaint. The box itself is painted from colour(), looked up afresh on each
 * paint.
 */
#include "morvane_core/ui/notice_banner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "morvane_core/ui/icons.h"
#include "morvane_core/ui/theme.h"

namespace morvane {

NoticeBanner::NoticeBanner(QString message, bool isError, QWidget* parent)
    : QFrame(parent), text(std::move(message)), error(isError) {
    setObjectName(QStringLiteral("noticeBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("noticeIcon"));
    iconLabel->setFixedSize(22, 22);
    messageLabel = new QLabel(text, this);
    messageLabel->setObjectName(QStringLiteral("noticeMessage"));
    messageLabel->setWordWrap(true);
    // Without this, a message containing something like <b> would be guessed to be rich text and
    // lose those characters.
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Keeps the icon beside the first line when the message wraps over several.
    row->addWidget(iconLabel, 0, Qt::AlignTop);
    row->addWidget(messageLabel, 1);
    updateColours();
}

void NoticeBanner::setMessage(const QString& message, bool isError) {
    text = message;
    error = isError;
    messageLabel->setText(text);
    updateColours();
}

QColor NoticeBanner::colour() const {
    const AppColors colours = appColorsOf(this);
    return error ? colours.danger : colours.warning;
}

void NoticeBanner::updateColours() {
    const QColor c = colour();
    iconLabel->setPixmap(
        materialPixmap(error ? QStringLiteral("error") : QStringLiteral("info"), c, 22, devicePixelRatioF()));
    QPalette pal = messageLabel->palette();
    pal.setColor(QPalette::WindowText, currentTheme().scheme.onSurface);
    // Set on the label, not on the banner, so the resulting PaletteChange does not come back to
    // the banner's changeEvent and loop.
    messageLabel->setPalette(pal);
    update();
}

void NoticeBanner::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) updateColours();
    QFrame::changeEvent(event);
}

void NoticeBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor c = colour();
    painter.setPen(QPen(withOpacity(c, 0.40), 1));
    painter.setBrush(withOpacity(c, 0.08));
    // A pen 1 wide is centred on its path. Moved in by 0.5, a box 200 wide has its edges at 0.5
    // and 199.5, so the line fills the outermost pixels and is not clipped in half.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace morvane
