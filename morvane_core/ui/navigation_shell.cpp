/*
 * Builds the frame around the app's main screens: a brand header, a list of entries and the screen
 * of the selected entry. The shell's width picks one of three arrangements, and the entries are
 * kept twice, in a side rail and in a sliding drawer, from one list of destinations. A click ends
 * in selectDestination, which goes through rebuild: that updates both sets of entries, then
 * refreshes the current screen or replaces it when the destination's id has changed. Resizing goes
 * through applyLayout instead and leaves the screen alone.
 */
#include "morvane_core/ui/navigation_shell.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "morvane_core/app_controller.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/icons.h"
#include "morvane_core/ui/language_picker_button.h"
#include "morvane_core/ui/screen_hooks.h"
#include "morvane_core/ui/text_lines.h"
#include "morvane_core/ui/theme.h"
#include "morvane_core/ui/update_button.h"

namespace morvane {

namespace {
constexpr int railWidth = 92;
constexpr int extendedRailWidth = 232;
constexpr int drawerWidth = 300;
// The widest a label under its icon may be before it takes a second line.
constexpr int stackedLabelWidth = 124;

bool leadingIsRight(const QWidget* widget) { return widget->layoutDirection() == Qt::RightToLeft; }
} // namespace

// Upper bounds are exclusive: 899 gives the drawer, 900 the rail, 1199 still the rail and 1200 the
// extended rail.
NavigationLayout navigationLayoutFor(int width) {
    if (width < 900) return NavigationLayout::drawer;
    if (width < 1200) return NavigationLayout::rail;
    return NavigationLayout::extendedRail;
}

// ---- NavigationItem

NavigationItem::NavigationItem(QString icon, QString label, Style itemStyle, QWidget* parent)
    : QAbstractButton(parent), iconName(std::move(icon)), style(itemStyle) {
    // A click toggles a checkable button, so clicking the selected entry would clear its mark;
    // rebuildEntries sets it again from the selected index.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches an entry, but a mouse click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
    setLabel(label);
}

void NavigationItem::setLabel(const QString& label) {
    setText(label);
    setToolTip(style == Style::stacked ? label : QString());
    updateGeometry();
    update();
}

void NavigationItem::setStyle(Style value) {
    if (style == value) return;
    style = value;
    setToolTip(style == Style::stacked ? text() : QString());
    // The size hint depends on the style, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QFont NavigationItem::labelFont(bool selected) const {
    QFont labelFont = font();
    labelFont.setWeight(selected ? QFont::DemiBold : QFont::Medium);
    if (style == Style::stacked) labelFont.setPointSizeF(labelFont.pointSizeF() * 0.86);
    return labelFont;
}

// Measuring in sizeHint and drawing in paintEvent both come through here, so they share the line
// limit, font rule and direction.
TextLines NavigationItem::labelLines(qreal width, bool selected) const {
    // Under the icon a label may take two lines; beside it, one.
    return TextLines(text(), labelFont(selected), width, style == Style::stacked ? 2 : 1,
                     std::numeric_limits<qreal>::max(), layoutDirection());
}

QSize NavigationItem::sizeHint() const {
    // Measured in the selected weight, the wider one, so selecting an entry never moves the rail.
    if (style == Style::stacked) {
        // A label 100 wide gives a width of 108; a short one stays at 84, which with the rail's
        // margins of 4 on each side makes railWidth. The text starts at 40, hence the 40 in the
        // height.
        const TextLines lines = labelLines(stackedLabelWidth, true);
        return {std::max(railWidth - 8, int(std::ceil(lines.width())) + 8),
                std::max(64, 40 + int(std::ceil(lines.height())) + 6)};
    }
    // The limit is far beyond a real label, so the line is measured at its full length.
    const TextLines line = labelLines(std::numeric_limits<qreal>::max() / 4, true);
    // 56 is where the text starts and 16 the room after it, as paintEvent draws them: a label 150
    // wide needs 222, and short ones get 208.
    return {std::max(extendedRailWidth - 24, 56 + int(std::ceil(line.width())) + 16), 52};
}

void NavigationItem::enterEvent(QEnterEvent* event) {
    hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void NavigationItem::leaveEvent(QEvent* event) {
    hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void NavigationItem::paintEvent(QPaintEvent*) {
    const Theme& theme = currentTheme();
    const ColorScheme& c = theme.scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const QColor pill = on ? c.secondaryContainer : withOpacity(c.onSurface, hovered ? 0.06 : 0.0);
    const QColor iconColour = on ? c.onSecondaryContainer : c.onSurfaceVariant;
    const QColor labelColour = on ? c.onSurface : c.onSurfaceVariant;

    if (style == Style::stacked) {
        // In an entry 84 wide the pill runs from 14 to 70 and from 4 down to 36, with the 24-pixel
        // icon at its centre.
        const QRectF pillRect((width() - 56) / 2.0, 4, 56, 32);
        painter.setPen(Qt::NoPen);
        painter.setBrush(pill);
        painter.drawRoundedRect(pillRect, 16, 16);
        painter.drawPixmap(QPointF(pillRect.center().x() - 12, pillRect.center().y() - 12),
                           materialPixmap(iconName, iconColour, 24, devicePixelRatioF()));
        painter.setPen(labelColour);
        const QRectF textRect(2, 40, width() - 4, height() - 40);
        labelLines(std::min<qreal>(textRect.width(), stackedLabelWidth), on)
            .draw(painter, textRect, Qt::AlignHCenter | Qt::AlignTop);
        // The mark lies 2 outside the pill, so its corner radius grows from 16 to 18.
        if (hasFocusMark(this)) paintFocusMark(painter, pillRect.adjusted(-2, -2, 2, 2), 18);
        return;
    }

    const QRectF pillRect = QRectF(rect()).adjusted(0, 2, 0, -2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(pill);
    painter.drawRoundedRect(pillRect, pillRect.height() / 2, pillRect.height() / 2);
    const bool rtl = leadingIsRight(this);
    // For an entry 208 wide the icon starts at 16, or at 168 when mirrored; its text then takes 56
    // to 192, or 16 to 152.
    const int iconX = rtl ? width() - 16 - 24 : 16;
    painter.drawPixmap(QPointF(iconX, (height() - 24) / 2.0),
                       materialPixmap(iconName, iconColour, 24, devicePixelRatioF()));
    painter.setPen(labelColour);
    const QRect textRect = rtl ? QRect(16, 0, width() - 16 - 56, height()) : QRect(56, 0, width() - 56 - 16, height());
    labelLines(textRect.width(), on).draw(painter, textRect, Qt::AlignVCenter | leadingEdge(rtl));
    if (hasFocusMark(this)) paintFocusMark(painter, pillRect, pillRect.height() / 2);
}

// ---- BrandHeader

BrandHeader::BrandHeader(AppController& controller, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("brandHeader"));
    setFixedHeight(64);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(0);

    drawerButton = new QToolButton(this);
    drawerButton->setObjectName(QStringLiteral("drawerButton"));
    drawerButton->setIconSize(QSize(24, 24));
    row->addWidget(drawerButton);
    row->addSpacing(4);

    brandTile = new QLabel(this);
    brandTile->setObjectName(QStringLiteral("brandTile"));
    brandTile->setFixedSize(32, 32);
    brandTile->setAlignment(Qt::AlignCenter);
    brandTile->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(QLatin1String(brandColorHex)));
    brandTile->setPixmap(materialPixmap(controller.definition.icon, Qt::white, 20, devicePixelRatioF()));
    row->addWidget(brandTile);
    row->addSpacing(12);

    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->setContentsMargins(0, 0, 0, 0);
    auto* nameLabel = new QLabel(controller.definition.displayName, this);
    nameLabel->setObjectName(QStringLiteral("brandName"));
    nameLabel->setFont(headingFont(nameLabel->font(), 1.3));
    auto* makerLabel = new QLabel(QStringLiteral("by morvane"), this);
    makerLabel->setObjectName(QStringLiteral("brandMaker"));
    QFont makerFont = makerLabel->font();
    makerFont.setPointSizeF(makerFont.pointSizeF() * 0.85);
    makerLabel->setFont(makerFont);
    setMuted(makerLabel);
    names->addStretch(1);
    names->addWidget(nameLabel);
    names->addWidget(makerLabel);
    names->addStretch(1);
    row->addLayout(names);
    row->addStretch(1);

    updateButton = new UpdateButton(controller.definition.slug, this);
    row->addWidget(updateButton);
    languageButton = new LanguagePickerButton(this);
    row->addWidget(languageButton);
    row->addSpacing(8);
    refresh();
}

void BrandHeader::setMenuButtonShown(bool shown) { drawerButton->setVisible(shown); }

// Renews what depends on the language or the theme; the app icon and names are set once in the
// constructor.
void BrandHeader::refresh() {
    drawerButton->setIcon(materialIcon(QStringLiteral("menu"), currentTheme().scheme.onSurface));
    drawerButton->setToolTip(translateText(QStringLiteral("Menu")));
    updateButton->refresh();
    languageButton->refresh();
}

void BrandHeader::paintEvent(QPaintEvent*) {
    // Flat, in the page colour, with a hairline under it.
    QPainter painter(this);
    painter.fillRect(rect(), currentTheme().pageBackground);
    painter.fillRect(QRect(0, height() - 1, width(), 1), withOpacity(currentTheme().scheme.outlineVariant, 0.6));
}

// ---- NavigationShell

namespace {

// Covers the shell while the drawer is open: a scrim that closes it when tapped, and the sliding panel.
class DrawerOverlay : public QWidget {
public:
    DrawerOverlay(NavigationShell* shell, QWidget* parent) : QWidget(parent), owner(shell) {
        setObjectName(QStringLiteral("navigationDrawerOverlay"));
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), withOpacity(currentTheme().scheme.scrim, 0.32));
    }
    void mousePressEvent(QMouseEvent* event) override {
        owner->closeDrawer();
        event->accept();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            owner->closeDrawer();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    NavigationShell* owner;
};

class DrawerPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme& theme = currentTheme();
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.isDark() ? theme.scheme.surfaceContainerLow : theme.scheme.surface);
        // Rounded on the edge that faces the page.
        QPainterPath path;
        const QRectF r = rect();
        // The shape reaches 16 past the widget on the leading side, where its round corners are
        // clipped: left to right, a panel 300 wide draws from -16 to 300.
        path.addRoundedRect(r.adjusted(layoutDirection() == Qt::RightToLeft ? 0 : -16, 0,
                                       layoutDirection() == Qt::RightToLeft ? 16 : 0, 0),
                            16, 16);
        painter.drawPath(path);
    }
};

class Divider : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), currentTheme().scheme.outlineVariant);
    }
};

class RailBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), currentTheme().pageBackground);
    }
};

// A hook that is not set yields a placeholder with the given title, so the entry still opens
// something.
Page* fixedScreen(const std::function<Page*(AppController&)>& hook, AppController& controller, const QString& title) {
    if (hook) return hook(controller);
    return placeholderScreen(title);
}

} // namespace

// Builds the widgets first, then the entries, then the arrangement. The rail and divider share a
// row with the body, while the overlay stays outside the layouts and is positioned by placeDrawer.
NavigationShell::NavigationShell(AppController& appController, QWidget* parent)
    : Page(parent), controller(appController) {
    setObjectName(QStringLiteral("navigationShell"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    brandHeader = new BrandHeader(controller, this);
    connect(brandHeader->menuButton(), &QToolButton::clicked, this, &NavigationShell::openDrawer);
    outer->addWidget(brandHeader);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    rail = new RailBackground(this);
    rail->setObjectName(QStringLiteral("navigationRail"));
    // The entries scroll when the window is lower than they are tall.
    auto* railScroll = new QScrollArea(rail);
    railScroll->setFrameShape(QFrame::NoFrame);
    railScroll->setWidgetResizable(true);
    railScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the page colour painted by RailBackground show through the scroll area.
    railScroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* railContent = new QWidget(railScroll);
    railEntries = new QVBoxLayout(railContent);
    railEntries->setContentsMargins(12, 12, 12, 12);
    railScroll->setWidget(railContent);
    auto* railColumn = new QVBoxLayout(rail);
    railColumn->setContentsMargins(0, 0, 0, 0);
    railColumn->addWidget(railScroll);
    railEntries->setSpacing(4);
    row->addWidget(rail);
    divider = new Divider(this);
    divider->setObjectName(QStringLiteral("navigationDivider"));
    divider->setFixedWidth(1);
    row->addWidget(divider);
    body = new QStackedWidget(this);
    body->setObjectName(QStringLiteral("shellBody"));
    row->addWidget(body, 1);
    outer->addLayout(row, 1);

    drawerOverlay = new DrawerOverlay(this, this);
    drawerOverlay->hide();
    drawerPanel = new DrawerPanel(drawerOverlay);
    drawerPanel->setObjectName(QStringLiteral("navigationDrawer"));
    drawerEntries = new QVBoxLayout(drawerPanel);
    drawerEntries->setContentsMargins(12, 12, 12, 12);
    drawerEntries->setSpacing(4);

    // The width before the first resize may not be the final one; resizeEvent picks the layout
    // again. rebuild comes before applyLayout, which styles and measures the entries it makes.
    layoutMode = navigationLayoutFor(width());
    rebuild();
    applyLayout();
}

// The list is made afresh on each call so its labels follow the current language; the ids do not
// depend on it. Builders are merely stored here, and rebuild runs one when its screen is needed.
// Dashboard and Settings are added unconditionally, so the list is not empty.
std::vector<NavigationDestination> NavigationShell::navigationDestinations() {
    std::vector<NavigationDestination> list;
    const QString dashboardTitle = translateText(QStringLiteral("Dashboard"));
    list.push_back(
        {QStringLiteral("dashboard"), dashboardTitle, QStringLiteral("space_dashboard"), [this, dashboardTitle] {
             if (const auto& dashboard = screenHooks().dashboardScreen)
                 return dashboard(controller, [this](int index) { selectDestination(index); });
             return placeholderScreen(dashboardTitle);
         }});
    for (const TableDefinition& table : controller.definition.tables) {
        if (!table.inNavigation) continue;
        // The builder keeps this pointer into the controller's table list, so the list must stay
        // in place while the builder can run.
        const TableDefinition* t = &table;
        const QString title = translateText(table.pluralTitle);
        list.push_back({QStringLiteral("table:") + table.key, title, table.icon, [this, t, title] {
                            if (const auto& recordList = screenHooks().recordListScreen)
                                return recordList(controller, *t);
                            return placeholderScreen(title);
                        }});
    }
    if (!controller.definition.reports.empty()) {
        list.push_back({QStringLiteral("reports"), translateText(QStringLiteral("Reports")),
                        QStringLiteral("insert_chart"), [this] {
                            return fixedScreen(screenHooks().reportsScreen, controller,
                                               translateText(QStringLiteral("Reports")));
                        }});
    }
    list.push_back(
        {QStringLiteral("settings"), translateText(QStringLiteral("Settings")), QStringLiteral("settings"), [this] {
             return fixedScreen(screenHooks().settingsScreen, controller, translateText(QStringLiteral("Settings")));
         }});
    return list;
}

// An index outside the list is accepted here and falls back to 0 in rebuild. Choosing the entry
// already open refreshes its screen and keeps it.
void NavigationShell::selectDestination(int index) {
    selected = index;
    rebuild();
}

void NavigationShell::refresh() {
    brandHeader->refresh();
    rebuild();
}

void NavigationShell::rebuild() {
    const std::vector<NavigationDestination> destinations = navigationDestinations();
    // The list can be shorter than it was when the index was chosen; 0 is the dashboard, which is
    // added each time.
    if (selected < 0 || selected >= static_cast<int>(destinations.size())) selected = 0;
    rebuildEntries(destinations);

    const NavigationDestination& current = destinations[static_cast<std::size_t>(selected)];
    // Compared by id, so a label in a new language still counts as the same screen.
    if (screen && screenId == current.id) {
        screen->refresh();
        return;
    }
    // Another entry: a fresh screen, so no search text or filter carries over from the previous table.
    if (screen) {
        // removeWidget takes the screen off the stack without deleting it. The deletion is
        // deferred because the call may come from this very screen: the dashboard is handed a
        // callback to selectDestination.
        body->removeWidget(screen);
        screen->deleteLater();
    }
    screenId = current.id;
    screen = current.builder();
    body->addWidget(screen);
    body->setCurrentWidget(screen);
}

// Brings both entry lists into line with the destinations. Buttons are recreated when the ids or
// their order change; otherwise the existing ones get new labels and marks and keep the focus if
// they have it.
void NavigationShell::rebuildEntries(const std::vector<NavigationDestination>& destinations) {
    QStringList ids;
    for (const auto& d : destinations)
        ids << d.id;
    const auto itemStyle =
        layoutMode == NavigationLayout::rail ? NavigationItem::Style::stacked : NavigationItem::Style::row;
    if (ids != entryIds) {
        entryIds = ids;
        for (QVBoxLayout* entries : {railEntries, drawerEntries}) {
            while (QLayoutItem* item = entries->takeAt(0)) {
                // Deleting the layout item leaves the widget alive, so it needs its own deletion;
                // that is deferred, as the entry may be the one whose click led here. Stretch
                // items have no widget.
                if (item->widget()) item->widget()->deleteLater();
                delete item;
            }
        }
        for (int i = 0; i < static_cast<int>(destinations.size()); ++i) {
            const auto& d = destinations[static_cast<std::size_t>(i)];
            auto* railItem = new NavigationItem(d.icon, d.label, itemStyle, railEntries->parentWidget());
            railItem->setObjectName(QStringLiteral("railEntry_") + d.id);
            // i stays right for as long as the button is in use, because a change in the ids
            // recreates the buttons.
            connect(railItem, &QAbstractButton::clicked, this, [this, i] { selectDestination(i); });
            railEntries->addWidget(railItem, 0,
                                   layoutMode == NavigationLayout::rail ? Qt::AlignHCenter : Qt::Alignment());
            auto* drawerItem = new NavigationItem(d.icon, d.label, NavigationItem::Style::row, drawerPanel);
            drawerItem->setObjectName(QStringLiteral("drawerEntry_") + d.id);
            connect(drawerItem, &QAbstractButton::clicked, this, [this, i] {
                closeDrawer();
                selectDestination(i);
            });
            drawerEntries->addWidget(drawerItem);
        }
        railEntries->addStretch(1);
        drawerEntries->addStretch(1);
    }
    for (QVBoxLayout* entries : {railEntries, drawerEntries}) {
        // i counts entries and k layout items, so the stretch is skipped without shifting the
        // match with destinations.
        int i = 0;
        for (int k = 0; k < entries->count(); ++k) {
            auto* item = qobject_cast<NavigationItem*>(entries->itemAt(k)->widget());
            if (!item) continue;
            item->setLabel(destinations[static_cast<std::size_t>(i)].label);
            item->setChecked(i == selected);
            if (entries == railEntries) item->setStyle(itemStyle);
            ++i;
        }
    }
    if (layoutMode != NavigationLayout::drawer) fitRail();
}

void NavigationShell::applyLayout() {
    const bool drawer = layoutMode == NavigationLayout::drawer;
    rail->setVisible(!drawer);
    divider->setVisible(!drawer);
    brandHeader->setMenuButtonShown(drawer);
    if (!drawer) {
        // The menu button is hidden in this mode, so an open drawer is closed rather than left
        // covering the shell.
        closeDrawer();
        const bool extended = layoutMode == NavigationLayout::extendedRail;
        // These side margins are the 24 and 8 that fitRail adds to the widest entry.
        railEntries->setContentsMargins(extended ? 12 : 4, 12, extended ? 12 : 4, 12);
        for (int k = 0; k < railEntries->count(); ++k) {
            QLayoutItem* item = railEntries->itemAt(k);
            if (auto* entry = qobject_cast<NavigationItem*>(item->widget())) {
                entry->setStyle(extended ? NavigationItem::Style::row : NavigationItem::Style::stacked);
                // Stacked entries are centred at their own width; row entries have no alignment
                // and fill the rail.
                railEntries->setAlignment(entry, extended ? Qt::Alignment() : Qt::AlignHCenter);
            }
        }
        fitRail();
    }
}

// Entry styles have to be set before this runs, as the size hints depend on them.
void NavigationShell::fitRail() {
    // As wide as its longest label needs, so every label shows whole in every language.
    const bool extended = layoutMode == NavigationLayout::extendedRail;
    int widest = 0;
    for (int k = 0; k < railEntries->count(); ++k)
        if (auto* entry = qobject_cast<NavigationItem*>(railEntries->itemAt(k)->widget()))
            widest = std::max(widest, entry->sizeHint().width());
    // An entry 222 wide gives an extended rail of 246, and one 108 wide gives a rail of 116. The
    // constants are the least widths.
    rail->setFixedWidth(extended ? std::max(extendedRailWidth, widest + 24) : std::max(railWidth, widest + 8));
}

void NavigationShell::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    const NavigationLayout next = navigationLayoutFor(width());
    if (next != layoutMode) {
        // Only the arrangement changes; the selected entry and its screen stay.
        layoutMode = next;
        applyLayout();
    }
    // Run on each resize, since no layout sizes the overlay.
    placeDrawer();
}

void NavigationShell::changeEvent(QEvent* event) {
    // The drawer slides in from the leading edge, which moves with the reading direction.
    if (event->type() == QEvent::LayoutDirectionChange) placeDrawer();
    Page::changeEvent(event);
}

void NavigationShell::placeDrawer() {
    drawerOverlay->setGeometry(rect());
    // Leaves 56 of the shell free beside the panel for tapping it closed: a shell 320 wide gives a
    // panel of 264, and one 400 wide gives 300. Under 56 the width is 0 rather than negative.
    const int w = std::min(drawerWidth, std::max(0, width() - 56));
    const int x = leadingIsRight(this) ? width() - w : 0;
    drawerPanel->setGeometry(x, 0, w, height());
}

void NavigationShell::openDrawer() {
    if (layoutMode != NavigationLayout::drawer) return;
    // Settles the panel's resting place, which the animation reads as its end, also after a slide
    // that was cut short.
    placeDrawer();
    drawerOverlay->show();
    drawerOverlay->raise();
    // With the focus on the overlay, Escape reaches its keyPressEvent.
    drawerOverlay->setFocus();
    const QRect end = drawerPanel->geometry();
    QRect start = end;
    // Starts just outside the leading edge: a panel 300 wide slides from x -300 to 0, or from the
    // shell's width leftwards when mirrored.
    start.moveLeft(leadingIsRight(this) ? width() : -end.width());
    auto* slide = new QPropertyAnimation(drawerPanel, "geometry", drawerPanel);
    slide->setDuration(180);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setStartValue(start);
    slide->setEndValue(end);
    // The animation deletes itself when done, and goes with the panel that is its parent if that
    // is destroyed first.
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// Hides at once, without a slide; the panel goes with its parent overlay. Calling it with the
// drawer closed changes nothing.
void NavigationShell::closeDrawer() { drawerOverlay->hide(); }

// Also false while the shell itself is hidden, as isVisible takes the parents into account.
bool NavigationShell::drawerOpen() const { return drawerOverlay->isVisible(); }

} // namespace morvane
