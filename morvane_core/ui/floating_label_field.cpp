#include "morvane_core/ui/floating_label_field.h"

#include <QPainter>

#include "morvane_core/ui/theme.h"

namespace morvane {

namespace {
constexpr int fieldHeight = 56;
constexpr int risenTop = 7;
} // namespace

FloatingLabelField::FloatingLabelField(QWidget* parent) : QLineEdit(parent) {
    // The text sits below the risen label.
    setTextMargins(0, 14, 0, 0);
    connect(this, &QLineEdit::textChanged, this, [this] {
        updateHint();
        update();
    });
}

void FloatingLabelField::setLabel(const QString& label) {
    labelText = label;
    setAccessibleName(label);
    update();
}

void FloatingLabelField::setHint(const QString& hint) {
    hintText = hint;
    updateHint();
}

QSize FloatingLabelField::sizeHint() const { return {QLineEdit::sizeHint().width(), fieldHeight}; }

QSize FloatingLabelField::minimumSizeHint() const { return {QLineEdit::minimumSizeHint().width(), fieldHeight}; }

bool FloatingLabelField::labelRisen() const { return hasFocus() || !text().isEmpty(); }

void FloatingLabelField::updateHint() { setPlaceholderText(hasFocus() ? hintText : QString()); }

void FloatingLabelField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    updateHint();
}

void FloatingLabelField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    updateHint();
}

void FloatingLabelField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (labelText.isEmpty()) return;
    const Theme& theme = currentTheme();
    QPainter painter(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The style sheet's padding of 12 plus the border.
    const QRect inner = rect().adjusted(13, 0, -13, 0);
    QFont labelFont = font();
    if (labelRisen()) {
        labelFont.setPointSizeF(labelFont.pointSizeF() * 0.82);
        labelFont.setWeight(QFont::DemiBold);
        painter.setFont(labelFont);
        painter.setPen(hasFocus() ? theme.scheme.primary : theme.mutedText());
        const QRect top(inner.left(), risenTop, inner.width(), QFontMetrics(labelFont).height());
        painter.drawText(top, Qt::AlignTop | leadingEdge(rtl),
                         QFontMetrics(labelFont).elidedText(labelText, Qt::ElideRight, top.width()));
        return;
    }
    painter.setFont(labelFont);
    painter.setPen(theme.mutedText());
    painter.drawText(inner, Qt::AlignVCenter | leadingEdge(rtl),
                     QFontMetrics(labelFont).elidedText(labelText, Qt::ElideRight, inner.width()));
}

} // namespace morvane
