/*
 * Declares the widgets of the application's main screen: a brand header, navigation entries in a
 * rail or a drawer, and the page of the chosen destination. The root view builds one shell once
 * the controller has loaded and puts it first in its page stack; closing refuses index 0 there, so
 * the shell stays beneath the pushed pages. Each destination pairs a lasting id with a function
 * that builds its page. Changes of data, language and system theme reach the shell through
 * refresh.
 */
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

#include "morvane_core/ui/page.h"
#include "morvane_core/ui/text_lines.h"

class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace morvane {

class AppController;
class LanguagePickerButton;
class UpdateButton;

struct NavigationDestination {
    // Identifies the screen across rebuilds: "dashboard", "table:<key>", "reports", "settings".
    QString id;
    QString label; // translated
    QString icon;
    // Hands back a raw pointer, so the caller has to give the page an owner; calling an empty
    // function throws std::bad_function_call.
    std::function<Page*()> builder;
};

// How the destinations are arranged for a width.
enum class NavigationLayout { drawer, rail, extendedRail };
NavigationLayout navigationLayoutFor(int width);

// One entry of the rail or the drawer, drawn as a selection pill with its icon and label.
class NavigationItem : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { stacked, row };
    NavigationItem(QString iconName, QString label, Style style, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    void setStyle(Style value);
    QSize sizeHint() const override;

protected:
    // Required, since QAbstractButton leaves painting pure virtual. The root view's filter turns
    // Enter into Space for QPushButton and QToolButton; this class is neither, so the conversion
    // passes it by.
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont labelFont(bool selected) const;
    TextLines labelLines(qreal width, bool selected) const;
    QString iconName;
    // Hides QWidget::style(), as setStyle(Style) hides the widget's own setter; code in this class
    // reaches the QStyle as QWidget::style().
    Style style;
    bool hovered = false;
};

// The header bar: the brand tile, the name and maker, then the update and language buttons at the trailing end.
class BrandHeader : public QWidget {
    Q_OBJECT
public:
    BrandHeader(AppController& controller, QWidget* parent = nullptr);
    QToolButton* menuButton() const { return drawerButton; }
    void setMenuButtonShown(bool shown);
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* drawerButton = nullptr;
    QLabel* brandTile = nullptr;
    UpdateButton* updateButton = nullptr;
    LanguagePickerButton* languageButton = nullptr;
};

class NavigationShell : public Page {
    Q_OBJECT
public:
    explicit NavigationShell(AppController& controller, QWidget* parent = nullptr);

    // A reference, bound for the shell's whole life: the controller has to outlive the shell.
    AppController& controller;

    // Returned by value: a list kept across a language change still holds the labels of the old
    // language.
    std::vector<NavigationDestination> navigationDestinations();
    void selectDestination(int index);
    int selectedIndex() const { return selected; }
    NavigationLayout currentLayout() const { return layoutMode; }
    Page* currentScreen() const { return screen; }
    QString currentDestinationId() const { return screenId; }
    BrandHeader* header() const { return brandHeader; }

    void openDrawer();
    void closeDrawer();
    bool drawerOpen() const;

    // The root view does not call this right after building the shell, so the constructor has to
    // leave everything current.
    void refresh() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void applyLayout();
    void fitRail();
    void rebuildEntries(const std::vector<NavigationDestination>& destinations);
    void placeDrawer();

    int selected = 0;
    NavigationLayout layoutMode = NavigationLayout::extendedRail;
    BrandHeader* brandHeader = nullptr;
    QWidget* rail = nullptr;
    QVBoxLayout* railEntries = nullptr;
    QWidget* divider = nullptr;
    QWidget* drawerOverlay = nullptr;
    QWidget* drawerPanel = nullptr;
    QVBoxLayout* drawerEntries = nullptr;
    QStackedWidget* body = nullptr;
    // Turns null by itself when the page is destroyed, so currentScreen() can return null.
    QPointer<Page> screen;
    QString screenId;
    QStringList entryIds;
};

} // namespace morvane
