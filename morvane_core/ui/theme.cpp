/*
 * Derives a whole colour scheme from the hue of one seed colour, turns a theme into a palette and
 * a style sheet, and installs both on the application. applyTheme() is the way in: it stores the
 * theme in one shared slot, which currentTheme() and the painting helpers read, and then sets
 * style, font, palette and sheet in that order. The sheet picks its rules by dynamic properties
 * such as variant, muted and focusMark, so code that changes one on a styled widget has to polish
 * the widget again. An application-wide event filter, installed with the first full application of
 * a theme, keeps focusMark up to date.
 */
#include "morvane_core/ui/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "morvane_core/script_fonts.h"
#include "morvane_core/translation.h"

namespace morvane {

// The values are positional: success, danger, warning, info, the order lerp() also builds in.
// These are the deeper shades, for light backgrounds; dark() holds the brighter ones.
AppColors AppColors::light() {
    return {QColor(0x0F, 0x7A, 0x4D), QColor(0xB4, 0x38, 0x2A), QColor(0x8A, 0x5A, 0x00), QColor(0x06, 0x73, 0x9B)};
}

AppColors AppColors::dark() {
    return {QColor(0x4A, 0xDE, 0x9A), QColor(0xFF, 0x8A, 0x7A), QColor(0xF2, 0xB8, 0x4B), QColor(0x5C, 0xC8, 0xF0)};
}

namespace {

// Rounds to the nearest step instead of cutting off: from 10 to 20 at t 0.25 gives 12.5, so 13. t
// is not clamped, and a value outside 0..1 can leave the 0..255 range that QColor accepts.
int lerpChannel(int a, int b, double t) { return static_cast<int>(std::lround(a + (b - a) * t)); }

QColor lerpColor(const QColor& a, const QColor& b, double t) {
    return QColor(lerpChannel(a.red(), b.red(), t), lerpChannel(a.green(), b.green(), t),
                  lerpChannel(a.blue(), b.blue(), t), lerpChannel(a.alpha(), b.alpha(), t));
}

// A tone (0 black .. 100 white) of the seed's hue at a given saturation. HSL lightness stands in for a
// perceptual tone; near white and black the saturation is eased off so light surfaces stay clean.
QColor tone(double hue, double saturation, double toneValue) {
    const double lightness = std::clamp(toneValue / 100.0, 0.0, 1.0);
    // Mid tones keep nearly all their saturation and the ends lose it: tone 40 gives 1 - 0.2^3 =
    // 0.992, tone 98 gives 1 - 0.96^3, about 0.115, and tones 0 and 100 give 0, which is pure
    // black and white.
    const double ease = 1.0 - std::pow(std::abs(2.0 * lightness - 1.0), 3.0);
    return QColor::fromHslF(static_cast<float>(hue), static_cast<float>(std::clamp(saturation * ease, 0.0, 1.0)),
                            static_cast<float>(lightness));
}

} // namespace

// Without another set there is nothing to blend towards, so the colours stay as they are for every
// t. Otherwise t 0 gives this set and t 1 the other.
AppColors AppColors::lerp(const std::optional<AppColors>& other, double t) const {
    if (!other) return *this;
    return {lerpColor(success, other->success, t), lerpColor(danger, other->danger, t),
            lerpColor(warning, other->warning, t), lerpColor(info, other->info, t)};
}

// Only the seed's hue and saturation count; its lightness is ignored, because each role brings its
// own tone. The seed itself therefore need not appear in the result, and lightTheme() and
// darkTheme() set their exact colours over it afterwards.
ColorScheme generateColorScheme(const QColor& seed, Brightness brightness) {
    double hue = seed.hslHueF();
    // Qt reports hue -1 for a grey, which has none. It becomes 0, and with the saturation floor
    // below a grey seed gives a reddish scheme.
    if (hue < 0) hue = 0;
    // A pale seed is raised to 0.45 so the accent stays visible: saturation 0.2 becomes 0.45,
    // while 0.8 stays and gives a secondary saturation of 0.28.
    const double primarySat = std::max(0.45, static_cast<double>(seed.hslSaturationF()));
    const double secondarySat = primarySat * 0.35;
    const double neutralSat = 0.10;
    const double variantSat = 0.16;
    const auto p = [&](double t) { return tone(hue, primarySat, t); };
    const auto s = [&](double t) { return tone(hue, secondarySat, t); };
    const auto n = [&](double t) { return tone(hue, neutralSat, t); };
    const auto nv = [&](double t) { return tone(hue, variantSat, t); };
    // Errors have a fixed red hue of 6 degrees, whatever the seed is.
    const auto e = [&](double t) { return tone(6.0 / 360.0, 0.62, t); };

    ColorScheme c;
    c.brightness = brightness;
    // Each "on" colour sits at the far end of the tone scale from the colour it is written on,
    // such as 100 on 40 here and 18 on 78 in the dark branch; moving one tone means checking its
    // partner. The surface containers step away from the surface: darker in light (98 down to 90),
    // lighter in dark (7 up to 21).
    if (brightness == Brightness::light) {
        c.primary = p(40);
        c.onPrimary = p(100);
        c.primaryContainer = p(92);
        c.onPrimaryContainer = p(12);
        c.secondaryContainer = s(91);
        c.onSecondaryContainer = s(14);
        c.error = e(40);
        c.onError = e(100);
        c.surface = n(98);
        c.onSurface = n(10);
        c.onSurfaceVariant = nv(32);
        c.surfaceContainerLow = n(96);
        c.surfaceContainer = n(94);
        c.surfaceContainerHigh = n(92);
        c.surfaceContainerHighest = n(90);
        c.outline = nv(52);
        c.outlineVariant = nv(82);
    } else {
        c.primary = p(78);
        c.onPrimary = p(18);
        c.primaryContainer = p(26);
        c.onPrimaryContainer = p(90);
        c.secondaryContainer = s(26);
        c.onSecondaryContainer = s(90);
        c.error = e(78);
        c.onError = e(20);
        c.surface = n(7);
        c.onSurface = n(90);
        c.onSurfaceVariant = nv(74);
        c.surfaceContainerLow = n(10);
        c.surfaceContainer = n(12);
        c.surfaceContainerHigh = n(16);
        c.surfaceContainerHighest = n(21);
        c.outline = nv(56);
        c.outlineVariant = nv(28);
    }
    c.scrim = QColor(0, 0, 0);
    return c;
}

// Replaces the alpha the colour had, rather than multiplying it, so applying it twice leaves the
// last opacity.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

// The alpha is written on the 0 to 255 scale, not as a fraction: an opacity of 0.4 comes out as
// 102.
QString cssColor(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// The order is the order of preference: the application's own font first, then the script
// fallbacks for characters it lacks. The list is empty only when neither is known.
QStringList Theme::fontFamilies() const {
    QStringList families = fallbackFamilies;
    if (!fontFamily.isEmpty()) families.prepend(fontFamily);
    return families;
}

// Dark cards stand out by being a step lighter than the surface (tone 10 against 7); light ones
// use the surface colour itself.
QColor Theme::cardColor() const { return isDark() ? scheme.surfaceContainerLow : scheme.surface; }

QPalette Theme::palette() const {
    const ColorScheme& c = scheme;
    QPalette pal;
    pal.setColor(QPalette::Window, pageBackground);
    pal.setColor(QPalette::WindowText, c.onSurface);
    pal.setColor(QPalette::Base, cardColor());
    pal.setColor(QPalette::AlternateBase, c.surfaceContainer);
    pal.setColor(QPalette::Text, c.onSurface);
    pal.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
    pal.setColor(QPalette::Button, c.surfaceContainerHigh);
    pal.setColor(QPalette::ButtonText, c.onSurface);
    pal.setColor(QPalette::BrightText, c.onPrimary);
    pal.setColor(QPalette::Highlight, c.primary);
    pal.setColor(QPalette::HighlightedText, c.onPrimary);
    pal.setColor(QPalette::Link, c.primary);
    pal.setColor(QPalette::LinkVisited, c.primary);
    // Tooltips are inverted, with the text colour as background and the surface as text; the style
    // sheet does the same.
    pal.setColor(QPalette::ToolTipBase, c.onSurface);
    pal.setColor(QPalette::ToolTipText, c.surface);
    // The bevel roles follow the scheme's tones, not their names: in a light scheme they run from
    // tone 90 down to 32, in a dark one from 21 up to 74.
    pal.setColor(QPalette::Light, c.surfaceContainerHighest);
    pal.setColor(QPalette::Midlight, c.outlineVariant);
    pal.setColor(QPalette::Mid, c.outline);
    pal.setColor(QPalette::Dark, c.onSurfaceVariant);
    pal.setColor(QPalette::Shadow, withOpacity(c.scrim, 0.4));
    // The calls above set a role for all colour groups at once, so the disabled colours must come
    // after them or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        pal.setColor(QPalette::Disabled, role, withOpacity(c.onSurface, 0.38));
    }
    pal.setColor(QPalette::Disabled, QPalette::Button, withOpacity(c.onSurface, 0.12));
    return pal;
}

// Fills a fixed template: every %NAME% mark is replaced by a colour of the scheme, and the font
// mark by the family list. applyTheme() compares the finished text to tell whether the theme is
// already installed, so equal themes must give equal text.
QString Theme::styleSheet() const {
    const ColorScheme& c = scheme;
    // Border and side padding are balanced so that contents do not shift sideways when a border
    // appears or thickens: buttons have 0 + 18, 1 + 17 or 2 + 16 pixels, text buttons 0 + 12 or 2
    // + 10, fields 1 + 12 or 2 + 11. Order matters too: the invalid rules follow the plain :focus
    // rules, which weigh the same, and the combined invalid and :focus rule brings back the 2
    // pixel border in the error colour.
    QString css = QStringLiteral(R"(
QWidget { font-family: "%FONT%"; }
QLabel[muted="true"] { color: %MUTED%; }
QToolTip { color: %TTTEXT%; background: %TTBASE%; border: none; padding: 4px 8px; border-radius: 6px; }
QFrame[card="true"] { background: %CARD%; border: 1px solid %CARDLINE%; border-radius: 14px; }
QPushButton { min-height: 48px; min-width: 48px; padding: 0 18px; border-radius: 10px; font-weight: 600;
    border: none; background: %SECBG%; color: %SECFG%; }
QPushButton:hover { background: %SECBGHOVER%; }
QPushButton:pressed { background: %SECBGPRESS%; }
QPushButton:disabled { background: %DISBG%; color: %DISFG%; }
QPushButton[variant="filled"] { background: %PRIMARY%; color: %ONPRIMARY%; }
QPushButton[variant="filled"]:hover { background: %PRIMARYHOVER%; }
QPushButton[variant="filled"]:pressed { background: %PRIMARYPRESS%; }
QPushButton[variant="text"] { background: transparent; color: %PRIMARY%; padding: 0 12px; }
QPushButton[variant="text"]:hover { background: %PRIMARYTINT%; }
QPushButton[variant="update"] { background: transparent; color: #FF9800; padding: 0 12px; }
QPushButton[variant="update"]:hover { background: rgba(255, 152, 0, 30); }
QPushButton[variant="outlined"] { background: transparent; color: %PRIMARY%; border: 1px solid %OUTLINE%;
    padding: 0 17px; }
QPushButton[variant="outlined"]:hover { background: %PRIMARYTINT%; }
QPushButton[variant="danger"] { background: %ERROR%; color: %ONERROR%; }
QPushButton[variant="danger"]:hover { background: %ERRORHOVER%; }
QPushButton[focusMark="true"] { border: 2px solid %FOCUS%; padding: 0 16px; }
QPushButton[variant="text"][focusMark="true"], QPushButton[variant="update"][focusMark="true"] { padding: 0 10px; }
QPushButton[variant="filled"][focusMark="true"], QPushButton[variant="danger"][focusMark="true"] {
    border: 2px solid %FOCUSONFILL%; }
QToolButton { min-height: 48px; min-width: 48px; border-radius: 10px; border: none; background: transparent;
    color: %ONSURFACE%; }
QToolButton:hover { background: %HOVER%; }
QToolButton:pressed { background: %PRESS%; }
QToolButton::menu-indicator { image: none; width: 0; }
QToolButton[focusMark="true"] { border: 2px solid %FOCUS%; }
QLineEdit, QComboBox { min-height: 46px; border-radius: 10px; border: 1px solid %OUTLINE%;
    background: %FIELD%; color: %ONSURFACE%; padding: 0 12px; selection-background-color: %PRIMARY%;
    selection-color: %ONPRIMARY%; }
QLineEdit:focus, QComboBox:focus { border: 2px solid %PRIMARY%; padding: 0 11px; }
QPlainTextEdit { border-radius: 10px; border: 1px solid %OUTLINE%; background: %FIELD%; color: %ONSURFACE%;
    padding: 6px 8px; selection-background-color: %PRIMARY%; selection-color: %ONPRIMARY%; }
QPlainTextEdit:focus { border: 2px solid %PRIMARY%; padding: 5px 7px; }
QLineEdit[invalid="true"], QComboBox[invalid="true"], QPlainTextEdit[invalid="true"] { border: 1px solid %ERROR%; }
QLineEdit[invalid="true"]:focus, QComboBox[invalid="true"]:focus, QPlainTextEdit[invalid="true"]:focus {
    border: 2px solid %ERROR%; }
QLabel[error="true"] { color: %ERROR%; }
QListView#completerPopup { background: %MENU%; color: %ONSURFACE%; border: 1px solid %OUTLINEVAR%; padding: 4px;
    outline: none; }
QListView#completerPopup::item { padding: 8px 10px; border-radius: 6px; }
QListView#completerPopup::item:selected, QListView#completerPopup::item:hover { background: %HOVER%;
    color: %ONSURFACE%; }
QCalendarWidget QWidget#qt_calendar_navigationbar { background-color: %DIALOG%; }
QCalendarWidget QToolButton { min-height: 40px; min-width: 40px; padding: 0 10px; font-weight: 600; }
QCalendarWidget QSpinBox { min-height: 36px; border: 1px solid %OUTLINE%; border-radius: 8px; background: %FIELD%;
    color: %ONSURFACE%; padding: 0 6px; selection-background-color: %PRIMARY%; selection-color: %ONPRIMARY%; }
QCalendarWidget QSpinBox QLineEdit { min-height: 0; border: none; padding: 0; background: transparent; }
QCalendarWidget QAbstractItemView { background: %DIALOG%; color: %ONSURFACE%; outline: none;
    selection-background-color: %PRIMARY%; selection-color: %ONPRIMARY%; }
QCalendarWidget QAbstractItemView:disabled { color: %DISFG%; }
QComboBox::drop-down { border: none; width: 28px; }
QComboBox QAbstractItemView { background: %MENU%; color: %ONSURFACE%; border: 1px solid %OUTLINEVAR%;
    selection-background-color: %HOVER%; selection-color: %ONSURFACE%; outline: none; padding: 4px; }
QMenu { background: %MENU%; color: %ONSURFACE%; border: 1px solid %OUTLINEVAR%; border-radius: 10px;
    padding: 6px 0; }
QMenu::item { padding: 10px 28px 10px 16px; min-height: 20px; }
QMenu::item:selected { background: %HOVER%; }
QMenu::indicator { width: 18px; height: 18px; margin-left: 6px; }
QMenu::separator { height: 1px; background: %OUTLINEVAR%; margin: 6px 0; }
QScrollArea, QScrollArea > QWidget > QWidget#scrollContent { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 12px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 12px; margin: 2px; }
QScrollBar::handle { background: %SCROLL%; border-radius: 4px; min-height: 32px; min-width: 32px; }
QScrollBar::handle:hover { background: %SCROLLHOVER%; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QDialog { background: %DIALOG%; }
QProgressBar { border: none; background: %PRIMARYTINT%; border-radius: 2px; max-height: 4px; min-height: 4px; }
QProgressBar::chunk { background: %PRIMARY%; border-radius: 2px; }
QHeaderView::section { background: transparent; color: %ONSURFACE%; border: none;
    border-bottom: 1px solid %OUTLINEVAR%; padding: 8px 12px; font-weight: 700; }
QTableWidget, QTableView { background: transparent; border: none; gridline-color: %OUTLINEVAR%; }
QHeaderView { background: transparent; }
QTableWidget#reportGrid::item { padding: 0 12px; border-bottom: 1px solid %ROWLINE%; }
)");
    const QColor card = cardColor();
    // A new mark in the template needs an entry here, or it stays in the sheet as it is. darker()
    // with a factor under 100 brightens: 80 divides the colour's value by 0.8, so hovered
    // secondary buttons get lighter in the dark theme and slightly darker (106) in the light one.
    const std::pair<const char*, QColor> colours[] = {
        {"%TTTEXT%", c.surface},
        {"%TTBASE%", c.onSurface},
        {"%CARD%", card},
        {"%CARDLINE%", withOpacity(c.outlineVariant, 0.6)},
        {"%SECBG%", c.secondaryContainer},
        {"%SECFG%", c.onSecondaryContainer},
        {"%SECBGHOVER%", c.secondaryContainer.darker(isDark() ? 80 : 106)},
        {"%SECBGPRESS%", c.secondaryContainer.darker(isDark() ? 70 : 112)},
        {"%DISBG%", withOpacity(c.onSurface, 0.12)},
        {"%DISFG%", withOpacity(c.onSurface, 0.38)},
        {"%PRIMARY%", c.primary},
        {"%ONPRIMARY%", c.onPrimary},
        {"%PRIMARYHOVER%", c.primary.lighter(108)},
        {"%PRIMARYPRESS%", c.primary.darker(110)},
        {"%PRIMARYTINT%", withOpacity(c.primary, 0.10)},
        {"%ONSURFACE%", c.onSurface},
        {"%HOVER%", withOpacity(c.onSurface, 0.08)},
        {"%PRESS%", withOpacity(c.onSurface, 0.14)},
        {"%OUTLINE%", withOpacity(c.outline, 0.7)},
        {"%OUTLINEVAR%", c.outlineVariant},
        {"%FIELD%", isDark() ? c.surfaceContainerHigh : c.surface},
        {"%MENU%", isDark() ? c.surfaceContainerHigh : c.surface},
        {"%DIALOG%", isDark() ? c.surfaceContainerHigh : c.surface},
        {"%MUTED%", c.onSurfaceVariant},
        {"%ERROR%", c.error},
        {"%ONERROR%", c.onError},
        {"%ERRORHOVER%", c.error.lighter(110)},
        {"%FOCUS%", c.primary},
        {"%FOCUSONFILL%", c.onSurface},
        {"%ROWLINE%", withOpacity(c.outlineVariant, 0.5)},
        {"%SCROLL%", withOpacity(c.onSurface, 0.22)},
        {"%SCROLLHOVER%", withOpacity(c.onSurface, 0.36)},
    };
    // The closing percent sign is part of each key, so replacing %PRIMARY% leaves %PRIMARYHOVER%
    // alone and the order of the table does not matter.
    for (const auto& [key, colour] : colours)
        css.replace(QLatin1String(key), cssColor(colour));
    QStringList quoted;
    for (const QString& family : fontFamilies())
        quoted << u'"' + family + u'"';
    // The mark is replaced together with its quotes, since each family brings its own; the generic
    // sans-serif must stand unquoted, or it would be taken as the name of a font.
    css.replace(QLatin1String("\"%FONT%\""), quoted.isEmpty() ? QStringLiteral("sans-serif") : quoted.join(u", "));
    return css;
}

namespace {

constexpr const char* focusMarkProperty = "focusMark";

// Marks the widget that takes the focus from the keyboard and unmarks it when the focus leaves, for every widget
// of the application. A focus that only passes to a popup or another window and comes back keeps its mark.
class FocusMarks : public QObject {
public:
    using QObject::QObject;

protected:
    // Installed on the application, so it sees the events of all its objects and lets everything
    // but focus changes through at once. It returns false on every path: it only observes, and the
    // widget still gets its event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::FocusIn && type != QEvent::FocusOut) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        // The cast depends on the type check above, which lets only focus events get this far.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) return false;
        const bool keyboard =
            type == QEvent::FocusIn &&
            (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason);
        // A property that was never set reads as false, so a mouse click on an unmarked widget
        // ends here without the cost of polishing.
        if (widget->property(focusMarkProperty).toBool() == keyboard) return false;
        widget->setProperty(focusMarkProperty, keyboard);
        // Buttons draw the mark through the style sheet, which reads properties only when polishing.
        if (qobject_cast<QAbstractButton*>(widget)) {
            widget->style()->unpolish(widget);
            widget->style()->polish(widget);
        }
        // Widgets that paint the mark themselves, through hasFocusMark() and paintFocusMark(),
        // need a repaint to show or drop it.
        widget->update();
        return false;
    }
};

// Without an application the flag stays false, so a later call can still install the filter. The
// application object owns the filter as its parent.
void installFocusMarks() {
    static bool installed = false;
    if (installed || !qApp) return;
    installed = true;
    qApp->installEventFilter(new FocusMarks(qApp));
}

} // namespace

// The property alone is not enough: it stays set while the focus is lent to a popup or another
// window, so the real focus is asked as well. A null widget has no mark.
bool hasFocusMark(const QWidget* widget) {
    return widget && widget->hasFocus() && widget->property(focusMarkProperty).toBool();
}

QColor focusMarkColor() { return currentTheme().scheme.primary; }

void paintFocusMark(QPainter& painter, const QRectF& rect, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(focusMarkColor(), 2));
    painter.setBrush(Qt::NoBrush);
    // The 2 pixel pen is centred on the outline, so the outline moves in by 1 to keep the stroke
    // inside rect: for a rect from 0 to 48 it runs at 1 and 47 and covers 0 to 2 and 46 to 48.
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

// The label must not be null. Polishing again makes the style sheet match its muted rule, which is
// written for QLabel and so does nothing for other widgets.
void setMuted(QWidget* label) {
    label->setProperty("muted", true);
    label->style()->unpolish(label);
    label->style()->polish(label);
}

// The base font must be sized in points, since pointSizeF() is -1 for one sized in pixels. A base
// of 10.5 at scale 1.2 gives 12.6.
QFont headingFont(const QFont& base, double scale) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * scale);
    font.setWeight(QFont::Bold);
    return font;
}

Theme buildTheme(const ColorScheme& scheme, const QColor& pageBackground, std::optional<AppColors> appColors) {
    Theme theme;
    theme.scheme = scheme;
    theme.pageBackground = pageBackground;
    theme.appColors = std::move(appColors);
    theme.fontFamily = appFontFamily();
    // The fallbacks are those of the language at this moment, so after a change of language the
    // theme has to be built and applied again to follow it.
    theme.fallbackFamilies = scriptFallbackFamilies(CurrentLanguage::instance().code());
    return theme;
}

// The fixed colours go over the generated scheme, and roles not named here, such as the containers
// and outlines, keep the tones made from the seed. The white surface also becomes the colour of
// cards, menus and dialogs, which sets them off from the tinted page.
Theme lightTheme() {
    ColorScheme scheme = generateColorScheme(QColor(seedColorHex), Brightness::light);
    scheme.primary = QColor(brandColorHex);
    scheme.error = QColor(0xB4, 0x38, 0x2A);
    scheme.onSurface = QColor(0x0D, 0x1D, 0x23);
    scheme.surface = QColor(Qt::white);
    scheme.onPrimary = QColor(Qt::white);
    return buildTheme(scheme, QColor(0xF4, 0xF9, 0xFB), AppColors::light());
}

// The seed colour itself is the accent here. The text on it stays the generated dark tone 18,
// where the light theme sets white.
Theme darkTheme() {
    ColorScheme scheme = generateColorScheme(QColor(seedColorHex), Brightness::dark);
    scheme.primary = QColor(seedColorHex);
    scheme.error = QColor(0xE5, 0x80, 0x6F);
    return buildTheme(scheme, QColor(0x0B, 0x14, 0x18), AppColors::dark());
}

namespace {
// Created at first use, with the light theme as the answer until applyTheme() stores another.
Theme& themeSlot() {
    static Theme theme = lightTheme();
    return theme;
}
bool themeApplied = false;
} // namespace

// The reference is to the shared slot, whose contents the next applyTheme() replaces; copy the
// theme to keep the old values.
const Theme& currentTheme() { return themeSlot(); }

// The slot is updated in every case, even without an application, where nothing else happens. With
// the same sheet already installed only the fonts are brought up to date, which spares the widgets
// a full restyling.
void applyTheme(const Theme& theme) {
    const QString sheet = theme.styleSheet();
    const bool same = themeApplied && qApp && qApp->styleSheet() == sheet;
    themeSlot() = theme;
    if (!qApp) return;
    // The faces of the scripts follow the language, which the style sheet does not show.
    useScriptFacesOf(CurrentLanguage::instance().code());
    // Does nothing when the theme names no family or the application already uses the same list in
    // the same order, so a repeated call does not send font changes to the widgets.
    const auto applyFont = [&theme] {
        if (theme.fontFamilies().isEmpty() || QApplication::font().families() == theme.fontFamilies()) return;
        QFont font;
        font.setFamilies(theme.fontFamilies());
        font.setPointSizeF(10.5);
        QApplication::setFont(font);
    };
    if (same) {
        applyFont();
        return;
    }
    themeApplied = true;
    if (auto* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        fusion && !qApp->style()->inherits("QFusionStyle")) {
        // setStyle() takes ownership of the new style, so only the other branch deletes it; there
        // it may be null, when Qt offers no Fusion style, and deleting null does nothing.
        QApplication::setStyle(fusion);
    } else {
        delete fusion;
    }
    applyFont();
    // The palette has to follow setStyle(), because a change of style puts the palette back to a
    // default one.
    QApplication::setPalette(theme.palette());
    qApp->setStyleSheet(sheet);
    installFocusMarks();
}

// The widget is not consulted: one theme holds for the whole application. A theme without colours
// of its own gets the light set.
AppColors appColorsOf(const QWidget*) { return currentTheme().appColors.value_or(AppColors::light()); }

QString appFontFamily() {
    // Runs once per process, so the fonts are registered a single time; an empty name from a
    // failed load is remembered just the same, and fontFamilies() then leaves it out.
    static const QString family = [] {
        QString name;
        for (const char* path :
             {":/morvane_core/fonts/PublicSans-Regular.ttf", ":/morvane_core/fonts/PublicSans-Bold.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
            // Both files are registered even after the name is known, so that bold text has a real
            // bold face. A failed load gives -1, and the name comes from the first file that
            // yields one.
            if (id >= 0 && name.isEmpty()) {
                const QStringList families = QFontDatabase::applicationFontFamilies(id);
                if (!families.isEmpty()) name = families.first();
            }
        }
        return name;
    }();
    return family;
}

// Meant for text to be shown: the result can be two characters longer than the input, so "12:30"
// grows from 5 to 7 and no longer compares equal. Text with a Hebrew or Arabic letter in it comes
// back unchanged, and so does empty text.
QString leftToRightRun(const QString& text) {
    const bool rightToLeft = std::any_of(text.begin(), text.end(), [](QChar c) {
        const QChar::Direction direction = c.direction();
        return direction == QChar::DirR || direction == QChar::DirAL;
    });
    // Isolated (LRI ... PDI), not just marked: inside a composed right-to-left line the run keeps its order too.
    return text.isEmpty() || rightToLeft ? text : QChar(0x2066) + text + QChar(0x2069);
}

} // namespace morvane
