#include "morvane_core/ui/floating_label_field.h"

#include <QPainter>
#include <algorithm>

#include "morvane_core/ui/text_lines.h"
#include "morvane_core/ui/theme.h"

namespace morvane {

namespace {
constexpr int fieldHeight = 56;
constexpr int risenTop = 7;
// The height a risen caption of Latin text takes; taller scripts are centred on it and may reach up to the edge.
constexpr int risenRoom = 13;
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
    const Qt::LayoutDirection direction = rtl ? Qt::RightToLeft : Qt::LeftToRight;
    if (labelRisen()) {
        labelFont.setPointSizeF(labelFont.pointSizeF() * 0.82);
        labelFont.setWeight(QFont::DemiBold);
        painter.setPen(hasFocus() ? theme.scheme.primary : theme.mutedText());
        // Measured in the fonts that draw it: Arabic, Devanagari or CJK captions stand taller than a Latin line.
        const TextLines caption(labelText, labelFont, inner.width(), 1, risenRoom, direction);
        const qreal top = std::max<qreal>(1, risenTop + (risenRoom - caption.height()) / 2);
        caption.draw(painter, QRectF(inner.left(), top, inner.width(), caption.height()), leadingEdge(rtl));
        return;
    }
    painter.setPen(theme.mutedText());
    const TextLines resting(labelText, labelFont, inner.width(), 1, inner.height(), direction);
    resting.draw(painter, QRectF(inner), Qt::AlignVCenter | leadingEdge(rtl));
}

} // namespace morvane
