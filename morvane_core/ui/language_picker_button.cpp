/*
 * Fills a tool button's menu with the supported languages and starts a language change when one is
 * picked. The constructor builds the entries once; refresh then brings the check mark, tooltip,
 * icon and visibility into line with CurrentLanguage and the theme.
 */
#include "morvane_core/ui/language_picker_button.h"

#include <QActionGroup>
#include <QMenu>

#include "morvane_core/detached_task.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/icons.h"
#include "morvane_core/ui/message_bar.h"
#include "morvane_core/ui/theme.h"

namespace morvane {

LanguagePickerButton::LanguagePickerButton(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("languageButton"));
    setPopupMode(QToolButton::InstantPopup);
    setIconSize(QSize(24, 24));
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("languageMenu"));
    setMenu(menu);
    // The menu opens on the language in use, so the arrow keys move on from it rather than first reaching it.
    connect(menu, &QMenu::aboutToShow, this, [menu] {
        for (QAction* action : menu->actions())
            if (action->isChecked()) menu->setActiveAction(action);
    });
    // The menu must be set before this, and refresh checks the actions it adds.
    rebuildMenu();
    refresh();
}

void LanguagePickerButton::rebuildMenu() {
    QMenu* languages = menu();
    // Exclusive, so checking one entry unchecks the one before.
    auto* group = new QActionGroup(languages);
    group->setExclusive(true);
    for (const LanguageEntry& language : supportedLanguages()) {
        QAction* action = languages->addAction(language.nativeName);
        action->setCheckable(true);
        // refresh finds the current language by this code, not by the shown name.
        action->setData(language.code);
        group->addAction(action);
        const QString code = language.code;
        // triggered fires on the user's choice and not on setChecked, so refresh cannot start
        // another language change.
        connect(action, &QAction::triggered, this,
                [this, code] { runDetached(setLanguage(code), messageBarFor(this), "the language choice"); });
    }
}

void LanguagePickerButton::refresh() {
    setVisible(CurrentLanguage::instance().languageReady);
    setIcon(materialIcon(QStringLiteral("translate"), currentTheme().scheme.onSurface));
    setToolTip(translateText(QStringLiteral("Language")));
    const QString current = CurrentLanguage::instance().code();
    for (QAction* action : menu()->actions())
        action->setChecked(action->data().toString() == current);
}

} // namespace morvane
