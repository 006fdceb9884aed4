#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

class QStackedWidget;
class QTranslator;

namespace morvane {

class AppController;
class NavigationShell;
class Page;

// The top of the user interface: the loading page until the controller is loaded, then the navigation shell
// with the pages pushed above it. Every notification of the controller, of the current language or of the
// system's light or dark setting rebuilds the application values and refreshes every open page in place.
// Enter on a focused push or tool button presses it, as Space does, in every window of the application; the keys
// that leave a page stay with an open popup or dialog.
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

protected:
    // Enter on a focused button presses it as Space does (Qt leaves Enter to a dialog's default button); Escape and
    // Alt+Left go to an open popup or dialog, never to a page's shortcut.
    bool eventFilter(QObject* watched, QEvent* event) override;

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
    struct ReturnFocus {
        QPointer<Page> page;
        QPointer<QWidget> widget;
        bool marked = false;
    };
    std::vector<ReturnFocus> returnFocus;
};

} // namespace morvane
