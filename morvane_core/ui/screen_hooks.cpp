#include "morvane_core/ui/screen_hooks.h"

#include <QLabel>
#include <QVBoxLayout>

#include "morvane_core/app_controller.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/page.h"
#include "morvane_core/ui/theme.h"
#include "morvane_records/record_values.h"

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

// Stands in for the detail screen: titled with the record's title, read again at every refresh.
class RecordPlaceholderPage : public TitledPage {
public:
    RecordPlaceholderPage(AppController& appController, QString table, QString recordId)
        : TitledPage(QString()), controller(appController), tableKey(std::move(table)), id(std::move(recordId)) {
        setObjectName(QStringLiteral("recordDetailPage"));
        refresh();
    }
    void refresh() override {
        TitledPage::refresh();
        const Record* record = controller.database.table(tableKey).find(id);
        setTitle(record ? recordTitle(controller, record)
                        : translateText(QStringLiteral("This record no longer exists.")));
    }

private:
    AppController& controller;
    QString tableKey;
    QString id;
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
    return new RecordPlaceholderPage(controller, tableKey, id);
}

} // namespace morvane
