#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <optional>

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

// Draws a label's text in the theme's muted colour, following theme changes (through the style sheet).
void setMuted(QWidget* label);
// `base` scaled by `scale`, bold: the headings of pages, dialogs and sections.
QFont headingFont(const QFont& base, double scale);

// `color` with its alpha set to `opacity` (0 to 1).
QColor withOpacity(QColor color, double opacity);
// CSS rgba() text of a colour, for style sheets.
QString cssColor(const QColor& color);

} // namespace morvane
