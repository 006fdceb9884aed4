#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QStackedWidget;
class QTranslator;

namespace morvane {

class AppController;
class NavigationShell;
class Page;

// The top of the user interface: the loading page until the controller is loaded, then the navigation shell
// with the pages pushed above it. Every notification of the controller, of the current language or of the
// system's light or dark setting rebuilds the application values and refreshes every open page in place.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(AppController& controller, QWidget* parent = nullptr);
    ~RootView() override;

    // The root view that holds `widget`; else the one created last (pages opened from dialogs).
    static RootView* of(QWidget* widget);

    AppController& controller;

    // "Larkmoor – morvane": neither part is translated.
    QString titleText() const;
    void refresh();

    void pushPage(Page* page);
    void closePage(Page* page);
    Page* topPage() const;
    int pageCount() const;
    NavigationShell* shell() const { return shellPage; }
    bool showsLoadingPage() const;

private:
    void applyLanguage();
    void applySystemTheme();

    QStackedWidget* home = nullptr;
    QWidget* loadingPage = nullptr;
    QStackedWidget* pages = nullptr;
    NavigationShell* shellPage = nullptr;
    QTranslator* toolkitTranslator = nullptr;
    QTranslator* appTexts = nullptr;
    QString translatorCode;
};

} // namespace morvane
