/*
 * Shows an icon above a title and a message, all centred. The labels are created once; setContent
 * replaces what they show. The icon's name is kept because its pixmap has to be drawn again
 * whenever the colours change.
 */
#include "morvane_records/ui/empty_state_view.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "morvane_core/ui/icons.h"
#include "morvane_core/ui/theme.h"

namespace morvane {

EmptyStateView::EmptyStateView(QString icon, QString title, QString message, QWidget* parent)
    : QWidget(parent), iconName(std::move(icon)) {
    setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 40, 24, 32);
    column->setSpacing(8);
    iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("emptyIcon"));
    iconLabel->setAlignment(Qt::AlignCenter);
    titleLabel = new QLabel(std::move(title), this);
    titleLabel->setObjectName(QStringLiteral("emptyTitle"));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    // Callers may insert names into these texts, so they are shown literally, without reading
    // markup in them.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(headingFont(titleLabel->font(), 1.45));
    messageLabel = new QLabel(std::move(message), this);
    messageLabel->setObjectName(QStringLiteral("emptyMessage"));
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setWordWrap(true);
    messageLabel->setTextFormat(Qt::PlainText);
    setMuted(messageLabel);
    column->addWidget(iconLabel);
    column->addSpacing(8);
    column->addWidget(titleLabel);
    column->addWidget(messageLabel);
    // Needs iconLabel and iconName, both set by now.
    updateIcon();
}

void EmptyStateView::setContent(const QString& icon, const QString& title, const QString& message) {
    // The name has to be stored before updateIcon(), which reads it from the member.
    iconName = icon;
    titleLabel->setText(title);
    messageLabel->setText(message);
    updateIcon();
}

QString EmptyStateView::title() const { return titleLabel->text(); }
QString EmptyStateView::message() const { return messageLabel->text(); }

void EmptyStateView::changeEvent(QEvent* event) {
    // The muted colour is baked into the pixmap, so a palette or style change would otherwise
    // leave the icon in its old colour. Other events go straight to QWidget.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) updateIcon();
    QWidget::changeEvent(event);
}

void EmptyStateView::updateIcon() {
    const QColor muted = currentTheme().mutedText();
    // The widget's pixel ratio is passed along so the icon can be drawn for the density of its
    // screen.
    iconLabel->setPixmap(materialPixmap(iconName, withOpacity(muted, 0.75), 56, devicePixelRatioF()));
}

} // namespace morvane
