/*
 * Two input widgets that draw their own icons in theme colours and put them on the side the
 * reading direction asks for.
 */
#include "morvane_core/ui/inputs.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>

#include "morvane_core/ui/icons.h"
#include "morvane_core/ui/theme.h"

namespace morvane {

SearchField::SearchField(QWidget* parent) : QLineEdit(parent) {
    icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("searchIcon"));
    icon->setFixedSize(20, 20);
    // Clicks on the icon reach the field beneath it.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    placeIcon();
}

void SearchField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    placeIcon();
}

void SearchField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange)
        placeIcon();
}

// Rerun on resizing and on style, palette or direction changes, since position, text margin and
// colour depend on them. Left to right, the icon covers 14 to 34 and the text gets a margin of 26
// on that side.
void SearchField::placeIcon() {
    icon->setPixmap(materialPixmap(QStringLiteral("search"), currentTheme().mutedText(), 20, devicePixelRatioF()));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    setTextMargins(rtl ? 0 : 26, 0, rtl ? 26 : 0, 0);
    const int x = rtl ? width() - 14 - icon->width() : 14;
    icon->move(x, (height() - icon->height()) / 2);
}

void DropDown::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    // The base class has painted by now, so the chevron lands on top.
    QPainter painter(this);
    const int x = layoutDirection() == Qt::RightToLeft ? 10 : width() - 10 - 20;
    painter.drawPixmap(
        x, (height() - 20) / 2,
        materialPixmap(QStringLiteral("expand_more"), currentTheme().scheme.onSurfaceVariant, 20, devicePixelRatioF()));
}

} // namespace morvane
