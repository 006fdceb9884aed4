#include "morvane_core/ui/screen_hooks.h"

#include <QLabel>
#include <QVBoxLayout>

#include "morvane_core/ui/page.h"
#include "morvane_core/ui/theme.h"

namespace morvane {

ScreenHooks& screenHooks() {
    static ScreenHooks hooks;
    return hooks;
}

namespace {

class PlaceholderScreen : public Page {
public:
    explicit PlaceholderScreen(const QString& title) {
        setObjectName(QStringLiteral("placeholderScreen"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 20, 24, 20);
        auto* heading = new QLabel(title, this);
        heading->setObjectName(QStringLiteral("placeholderTitle"));
        heading->setFont(headingFont(heading->font(), 1.45));
        column->addWidget(heading);
        column->addStretch(1);
    }
};

} // namespace

Page* placeholderScreen(const QString& title) { return new PlaceholderScreen(title); }

Page* placeholderPage(const QString& title) {
    auto* page = new TitledPage(title);
    page->setObjectName(QStringLiteral("placeholderPage"));
    page->body()->addStretch(1);
    return page;
}

Page* recordDetailPage(AppController& controller, const QString& tableKey, const QString& id) {
    if (const auto& detail = screenHooks().recordDetail) return detail(controller, tableKey, id);
    return placeholderPage(QString());
}

} // namespace morvane
