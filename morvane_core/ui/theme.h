#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <optional>

class QPainter;
class QWidget;

namespace morvane {

// The system's own colours beside the generated scheme.
struct AppColors {
    QColor success;
    QColor danger;
    QColor warning;
    QColor info;

    static AppColors light();
    static AppColors dark();
    // Part way (t from 0 to 1) to `other`, channel by channel; unchanged when there is no other.
    AppColors lerp(const std::optional<AppColors>& other, double t) const;
    bool operator==(const AppColors&) const = default;
};

enum class Brightness { light, dark };

// The roles the screens paint with, generated from a seed colour.
struct ColorScheme {
    Brightness brightness = Brightness::light;
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor outline;
    QColor outlineVariant;
    QColor scrim;
};

// Tonal roles from the seed's hue for the brightness; callers put their fixed colours in place afterwards.
ColorScheme generateColorScheme(const QColor& seed, Brightness brightness);

struct Theme {
    ColorScheme scheme;
    QColor pageBackground;
    // Themes built elsewhere may lack the extension; readers fall back on the light values.
    std::optional<AppColors> appColors;
    QString fontFamily;
    // Tried in order for the characters the main family lacks (the scripts of the languages and of users' names).
    QStringList fallbackFamilies;

    bool isDark() const { return scheme.brightness == Brightness::dark; }
    // The fill of cards: the surface on light pages, a step above the page on dark ones.
    QColor cardColor() const;
    QColor mutedText() const { return scheme.onSurfaceVariant; }
    QPalette palette() const;
    QString styleSheet() const;
    // The main family followed by the fallbacks: what every widget's font is made of.
    QStringList fontFamilies() const;
};

inline constexpr const char* brandColorHex = "#0681AE";
inline constexpr const char* seedColorHex = "#099FD5";

Theme buildTheme(const ColorScheme& scheme, const QColor& pageBackground, std::optional<AppColors> appColors);
Theme lightTheme();
Theme darkTheme();

// The theme in force for the whole application; light until one is applied.
const Theme& currentTheme();
// Makes the theme current: palette, style sheet and font of the application. Cheap when nothing changed.
void applyTheme(const Theme& theme);
// The AppColors of the theme in force for `context`; the light values when that theme has none.
AppColors appColorsOf(const QWidget* context);

// Registers the Public Sans faces from the resources once; gives the family name (empty when the resources lack
// them, so the platform's font is used).
QString appFontFamily();

// The leading edge as an absolute alignment, for painting code that mirrors its own boxes (the painter would
// otherwise mirror a plain left or right alignment a second time).
inline Qt::Alignment leadingEdge(bool rightToLeft) {
    return Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
}

// `text` kept in one left-to-right run when it holds no right-to-left letters: in a right-to-left line a date,
// an amount or a phone number ("05 Mar 2024", "Rs 1,500", "+1 202 555 0142") would otherwise be reordered around
// its digits ("Mar 2024 05", "0142 555 202 1+"), alone or as one part of a longer text.
QString leftToRightRun(const QString& text);

// Draws a label's text in the theme's muted colour, following theme changes (through the style sheet).
void setMuted(QWidget* label);
// `base` scaled by `scale`, bold: the headings of pages, dialogs and sections.
QFont headingFont(const QFont& base, double scale);

// Whether `widget` shows its focus mark: it holds the focus and took it from the keyboard (Tab, Backtab or a
// shortcut), so a click leaves no ring behind. Set as the widget's "focusMark" property, which the style sheet
// draws for buttons; widgets that paint themselves draw it with paintFocusMark.
bool hasFocusMark(const QWidget* widget);
// The ring of a focused control: 2 wide, inside `rect`, in the theme's focus colour.
void paintFocusMark(QPainter& painter, const QRectF& rect, qreal radius);
QColor focusMarkColor();

// `color` with its alpha set to `opacity` (0 to 1).
QColor withOpacity(QColor color, double opacity);
// CSS rgba() text of a colour, for style sheets.
QString cssColor(const QColor& color);

} // namespace morvane
