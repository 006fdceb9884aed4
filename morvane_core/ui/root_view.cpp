#include "morvane_core/ui/root_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>

#include "morvane_core/app_controller.h"
#include "morvane_core/qt_translators.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/busy_indicator.h"
#include "morvane_core/ui/message_bar.h"
#include "morvane_core/ui/navigation_shell.h"
#include "morvane_core/ui/page.h"
#include "morvane_core/ui/system_theme.h"
#include "morvane_core/ui/theme.h"

namespace morvane {

namespace {
QPointer<RootView>& lastRootView() {
    static QPointer<RootView> root;
    return root;
}

QWidget* makeLoadingPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("loadingPage"));
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(new BusyIndicator(page), 0, Qt::AlignCenter);
    layout->addStretch(1);
    return page;
}
} // namespace

RootView::RootView(AppController& appController, QWidget* parent) : QWidget(parent), controller(appController) {
    setObjectName(QStringLiteral("rootView"));
    lastRootView() = this;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    home = new QStackedWidget(this);
    loadingPage = makeLoadingPage(home);
    pages = new QStackedWidget(home);
    pages->setObjectName(QStringLiteral("pageStack"));
    home->addWidget(loadingPage);
    home->addWidget(pages);
    layout->addWidget(home);

    // The program's print preview lives outside the application libraries; it asks Qt for its texts.
    appTexts = new AppTextTranslator(this);
    QCoreApplication::installTranslator(appTexts);

    qApp->installEventFilter(this);
    connect(&controller, &AppController::changed, this, &RootView::refresh);
    connect(&CurrentLanguage::instance(), &CurrentLanguage::changed, this, &RootView::refresh);
    connect(&SystemTheme::instance(), &SystemTheme::changed, this, &RootView::refresh);
    refresh();
}

RootView::~RootView() {
    if (toolkitTranslator) QCoreApplication::removeTranslator(toolkitTranslator);
    QCoreApplication::removeTranslator(appTexts);
}

RootView* RootView::of(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* root = qobject_cast<RootView*>(w)) return root;
    }
    return lastRootView().data();
}

QString RootView::titleText() const { return controller.definition.displayName + QStringLiteral(" \u2013 morvane"); }

void RootView::applySystemTheme() { applyTheme(SystemTheme::instance().isDark() ? darkTheme() : lightTheme()); }

void RootView::applyLanguage() {
    const QString code = CurrentLanguage::instance().code();
    const LanguageEntry& language = languageByCode(code);
    QLocale::setDefault(QLocale(language.code));
    const Qt::LayoutDirection direction = language.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
    if (QGuiApplication::layoutDirection() != direction) QGuiApplication::setLayoutDirection(direction);
    if (translatorCode == language.code) return;
    translatorCode = language.code;
    // The toolkit's own texts (dialog buttons, context menus) in the chosen language: Qt's own translation where it
    // ships one, else the project's table of them.
    if (toolkitTranslator) {
        QCoreApplication::removeTranslator(toolkitTranslator);
        delete toolkitTranslator;
        toolkitTranslator = nullptr;
    }
    if (language.code == QLatin1String("en")) return;
    auto* translator = new QTranslator(this);
    if (translator->load(QLocale(language.code), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        toolkitTranslator = translator;
        return;
    }
    delete translator;
    auto* ownTexts = new ToolkitTextTranslator(this);
    if (ownTexts->loadLanguage(language.code)) {
        QCoreApplication::installTranslator(ownTexts);
        toolkitTranslator = ownTexts;
    } else {
        delete ownTexts;
    }
}

void RootView::refresh() {
    // The application's title; the program's window keeps its own ("Larkmoor").
    setWindowTitle(titleText());
    applySystemTheme();
    applyLanguage();
    if (!controller.isLoaded()) {
        home->setCurrentWidget(loadingPage);
        return;
    }
    if (!shellPage) {
        shellPage = new NavigationShell(controller, pages);
        pages->addWidget(shellPage);
        home->setCurrentWidget(pages);
        // Once, when the loaded documents are first shown: what could not be read, and where its copy is.
        if (const QString unreadable = controller.unreadableDocumentsMessage(); !unreadable.isEmpty())
            showMessageBar(shellPage, unreadable);
        return; // a new shell is built current
    }
    home->setCurrentWidget(pages);
    for (int i = 0; i < pages->count(); ++i) {
        if (auto* page = qobject_cast<Page*>(pages->widget(i))) page->refresh();
    }
}

void RootView::pushPage(Page* page) {
    // Where the keyboard was, so that closing the page brings it back there (to the row that opened it).
    QWidget* focused = QApplication::focusWidget();
    if (focused && isAncestorOf(focused)) returnFocus.push_back({page, focused, hasFocusMark(focused)});
    pages->addWidget(page);
    pages->setCurrentWidget(page);
    page->takeFocus();
}

void RootView::closePage(Page* page) {
    const int index = pages->indexOf(page);
    if (index <= 0) return;
    pages->removeWidget(page);
    page->deleteLater();
    pages->setCurrentIndex(pages->count() - 1);
    ReturnFocus back;
    std::erase_if(returnFocus, [&](const ReturnFocus& entry) {
        if (entry.page == page) back = entry;
        return !entry.page || entry.page == page;
    });
    Page* top = topPage();
    if (back.widget && top && top->isAncestorOf(back.widget) && back.widget->isVisible())
        back.widget->setFocus(back.marked ? Qt::TabFocusReason : Qt::OtherFocusReason);
    else if (top)
        top->takeFocus();
}

bool RootView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride && (QApplication::activePopupWidget() || QApplication::activeModalWidget())) {
        // Claimed before the popup sees it: a drop-down's list closes itself on the override of Escape without
        // taking it, and the shortcut that then runs would find no popup open and close the page.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Cancel) || key->keyCombination() == QKeyCombination(Qt::ALT, Qt::Key_Left)) {
            event->accept();
            return true;
        }
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!enter || (key->modifiers() & ~Qt::KeypadModifier) || !button || !button->hasFocus() ||
        !(qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button)))
        return QWidget::eventFilter(watched, event);
    // The button's own Space handling, so a menu button opens its menu and a held key presses once.
    QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
    QCoreApplication::sendEvent(button, &space);
    return true;
}

Page* RootView::topPage() const { return qobject_cast<Page*>(pages->currentWidget()); }

int RootView::pageCount() const { return pages->count(); }

bool RootView::showsLoadingPage() const { return home->currentWidget() == loadingPage; }

} // namespace morvane
