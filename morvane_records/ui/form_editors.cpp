/*
 * Draws and lays out three form controls: a text box with fixed text beside the input, a date box
 * and a titled switch. The text box reserves margins for two child labels and moves them whenever
 * its size, font, direction or affix text changes. The other two paint themselves from the current
 * theme and share the fixed form field height; their base button class supplies clicks and the
 * checked state, while an invalid mark or a hover only records a flag and asks for a repaint.
 */
#include "morvane_records/ui/form_editors.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "morvane_core/ui/icons.h"
#include "morvane_core/ui/theme.h"

namespace morvane {

namespace {
constexpr int affixGap = 6;
constexpr int boxPadding = 12;
} // namespace

// ---- AffixLineEdit

AffixLineEdit::AffixLineEdit(QWidget* parent) : QLineEdit(parent) {
    // Both labels must exist before the direction is set below: in a right-to-left form that call
    // sends a change event, and place() then uses both pointers.
    before = new QLabel(this);
    before->setObjectName(QStringLiteral("prefix"));
    after = new QLabel(this);
    after->setObjectName(QStringLiteral("suffix"));
    for (QLabel* label : {before, after}) {
        // A click on the prefix or suffix reaches the text box beneath it.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->hide();
        setMuted(label);
    }
    // A number and its currency or unit read left to right in every language, so in a right-to-left form the
    // prefix and the amount stay side by side ("Rs 312500") rather than at the two ends of the box.
    setLayoutDirection(Qt::LeftToRight);
}

void AffixLineEdit::setPrefix(const QString& text) {
    before->setText(text);
    before->setVisible(!text.isEmpty());
    place();
}

void AffixLineEdit::setSuffix(const QString& text) {
    after->setText(text);
    after->setVisible(!text.isEmpty());
    place();
}

QString AffixLineEdit::prefix() const { return before->text(); }
QString AffixLineEdit::suffix() const { return after->text(); }

void AffixLineEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    place();
}

void AffixLineEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    // The margins are measured with the box's font, so a new font needs a new layout.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange) place();
}

// Reserves room for each affix, then puts its label there; an empty affix reserves nothing. With a
// prefix 18 wide the left text margin is 18 + 6 = 24. A suffix label 10 wide in a box 200 wide
// goes to x = 200 - 12 - 1 - 10 = 177.
void AffixLineEdit::place() {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int leading = before->text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(before->text()) + affixGap;
    const int trailing = after->text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(after->text()) + affixGap;
    setTextMargins(rtl ? trailing : leading, 0, rtl ? leading : trailing, 0);
    const auto put = [&](QLabel* label, bool atLeading) {
        label->adjustSize();
        const bool left = atLeading != rtl;
        const int x = left ? boxPadding + 1 : width() - boxPadding - 1 - label->width();
        label->move(x, (height() - label->height()) / 2);
    };
    put(before, true);
    put(after, false);
}

// ---- DateBox

DateBox::DateBox(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(formFieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DateBox::setInvalid(bool value) {
    invalid = value;
    update();
}

QSize DateBox::sizeHint() const { return {200, formFieldHeight}; }

void DateBox::keyPressEvent(QKeyEvent* event) {
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (event->key() == Qt::Key_F4 || (alt && event->key() == Qt::Key_Down)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void DateBox::enterEvent(QEnterEvent* event) {
    hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DateBox::leaveEvent(QEvent* event) {
    hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void DateBox::paintEvent(QPaintEvent*) {
    const Theme& theme = currentTheme();
    const ColorScheme& c = theme.scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // As the style sheet draws a text box: a 1-wide outline, 2 wide in the accent colour while focused.
    const bool focused = hasFocus();
    // The error colour wins over focus, while the width still follows focus, so an invalid focused
    // box has a 2-wide error outline.
    const QColor line = invalid ? c.error : focused ? c.primary : withOpacity(c.outline, hovered ? 1.0 : 0.7);
    const qreal width = focused ? 2 : 1;
    painter.setPen(QPen(line, width));
    painter.setBrush(theme.isDark() ? c.surfaceContainerHigh : c.surface);
    // Inset by half the pen so that the whole stroke stays inside the widget: 1 on each side when
    // focused, 0.5 otherwise.
    painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 10, 10);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int iconSize = 20;
    const int iconX = rtl ? boxPadding : this->width() - boxPadding - iconSize;
    painter.drawPixmap(
        iconX, (height() - iconSize) / 2,
        materialPixmap(QStringLiteral("calendar_today"), c.onSurfaceVariant, iconSize, devicePixelRatioF()));
    // In a box 200 wide the text gets 200 - 24 - 20 - 8 = 148: from 12 to 160 with the icon at
    // 168, or from 40 to 188 in right-to-left with the icon at 12.
    const QRect textRect =
        rtl ? QRect(boxPadding + iconSize + 8, 0, this->width() - 2 * boxPadding - iconSize - 8, height())
            : QRect(boxPadding, 0, this->width() - 2 * boxPadding - iconSize - 8, height());
    painter.setPen(c.onSurface);
    painter.setFont(font());
    painter.drawText(textRect, Qt::AlignVCenter | leadingEdge(rtl),
                     fontMetrics().elidedText(rtl ? leftToRightRun(text()) : text(), Qt::ElideRight, textRect.width()));
}

// ---- ToggleSwitch

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(formFieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The 80 beyond the text covers the track (44), its edge margin (4) and the gap to the title (12),
// and leaves 20 spare.
QSize ToggleSwitch::sizeHint() const { return {fontMetrics().horizontalAdvance(text()) + 80, formFieldHeight}; }

void ToggleSwitch::paintEvent(QPaintEvent*) {
    const ColorScheme& c = currentTheme().scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QSizeF track(44, 24);
    const qreal trackX = rtl ? 4 : width() - 4 - track.width();
    const QRectF trackRect(trackX, (height() - track.height()) / 2, track.width(), track.height());
    const bool on = isChecked();
    painter.setPen(on ? Qt::NoPen : QPen(c.outline, 1.5));
    painter.setBrush(on ? c.primary : c.surfaceContainerHighest);
    painter.drawRoundedRect(trackRect, track.height() / 2, track.height() / 2);
    const qreal knob = on ? 18 : 14;
    // The knob sits at the trailing end of the track when on, whichever way the text runs.
    const bool knobRight = on != rtl;
    // In a switch 300 wide, left to right, the track runs from 252 to 296: the knob starts at 296
    // - 3 - 18 = 275 when on and at 252 + 3 + 2 = 257 when off.
    const qreal knobX = knobRight ? trackRect.right() - 3 - knob : trackRect.left() + 3 + (on ? 0 : 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? c.onPrimary : c.outline);
    painter.drawEllipse(QRectF(knobX, trackRect.center().y() - knob / 2, knob, knob));
    // The mark is 24 + 8 = 32 high, so a radius of 16 keeps its ends round like the track's; it
    // fills the 4 left free at the widget's edge.
    if (hasFocusMark(this)) paintFocusMark(painter, trackRect.adjusted(-4, -4, 4, 4), (track.height() + 8) / 2);

    const QRect textRect = rtl ? QRect(int(trackRect.right()) + 12, 0, width() - int(trackRect.width()) - 20, height())
                               : QRect(0, 0, int(trackX) - 12, height());
    painter.setPen(c.onSurface);
    painter.setFont(font());
    painter.drawText(textRect, Qt::AlignVCenter | leadingEdge(rtl),
                     fontMetrics().elidedText(rtl ? leftToRightRun(text()) : text(), Qt::ElideRight, textRect.width()));
}

} // namespace morvane
