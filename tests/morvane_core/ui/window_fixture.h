#pragma once

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "morvane_core/app_controller.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/navigation_shell.h"
#include "morvane_core/ui/page.h"
#include "morvane_core/ui/root_view.h"
#include "morvane_core/ui/screen_hooks.h"
#include "morvane_core/ui/system_theme.h"
#include "morvane_records/record_values.h"
#include "morvane_records/ui/record_screens.h"
#include "support/fake_platform.h"
#include "support/run_task.h"

namespace morvane::testing {

inline FieldDefinition field(const char* key, const char* label, FieldType type = FieldType::text) {
    FieldDefinition f;
    f.key = QString::fromLatin1(key);
    f.label = QString::fromLatin1(label);
    f.type = type;
    return f;
}

// A small definition that has what the screens branch on: a titled table with two choice fields, a badge and a
// summary; a numbered table without title listed newest first; a table without its own navigation entry.
inline AppDefinition smallDefinition() {
    AppDefinition app;
    app.slug = QStringLiteral("larkmoor");
    app.displayName = QStringLiteral("Larkmoor");
    app.description = QStringLiteral("Test business.");
    app.icon = QStringLiteral("apartment");

    TableDefinition items;
    items.key = QStringLiteral("items");
    items.pluralTitle = QStringLiteral("Items");
    items.singularTitle = QStringLiteral("Item");
    items.icon = QStringLiteral("grid_view");
    items.titleField = QStringLiteral("name");
    FieldDefinition name = field("name", "Name");
    FieldDefinition status = field("status", "Status", FieldType::choice);
    status.choices = {QStringLiteral("Open"), QStringLiteral("Closed")};
    FieldDefinition kind = field("kind", "Kind", FieldType::choice);
    kind.choices = {QStringLiteral("Plot"), QStringLiteral("Shop")};
    FieldDefinition note = field("note", "Note");
    note.inListSummary = true;
    items.fields = {name, status, kind, note};
    items.badge = [](const Record& record, RecordDatabase&) -> std::optional<Badge> {
        if (recordText(record, QStringLiteral("status")) != QLatin1String("Closed")) return std::nullopt;
        return Badge{QStringLiteral("Closed"), QColor(0xB4, 0x38, 0x2A)};
    };

    TableDefinition orders;
    orders.key = QStringLiteral("orders");
    orders.pluralTitle = QStringLiteral("Orders");
    orders.singularTitle = QStringLiteral("Order");
    orders.icon = QStringLiteral("receipt");
    orders.numberPrefix = QStringLiteral("OR-");
    orders.newestFirst = true;
    FieldDefinition amount = field("amount", "Amount", FieldType::money);
    FieldDefinition item = field("item", "Item", FieldType::ref);
    item.referenceTable = QStringLiteral("items");
    orders.fields = {amount, item};
    ListColumn total;
    total.label = QStringLiteral("Total");
    total.inListRow = true;
    total.money = true;
    total.value = [](const Record& record, RecordDatabase&) -> Cell {
        return recordNumber(record, QStringLiteral("amount"));
    };
    orders.listColumns = {total};

    TableDefinition notes;
    notes.key = QStringLiteral("notes");
    notes.pluralTitle = QStringLiteral("Notes");
    notes.singularTitle = QStringLiteral("Note");
    notes.icon = QStringLiteral("description");
    notes.inNavigation = false;
    notes.fields = {field("text", "Text")};

    app.tables = {items, orders, notes};
    app.reports = {{QStringLiteral("Items report"), QString(), [](RecordDatabase&) { return ReportTable{}; }}};
    app.seedDemoData = [](RecordDatabase& database) {
        database.putRecord({QStringLiteral("items"), database.newRecordId(), Json{{"name", "Sample item"}}});
    };
    return app;
}

inline Record putRecord(AppController& controller, const QString& table, Json values) {
    Record record{table, controller.database.newRecordId(), std::move(values)};
    if (table == QLatin1String("orders"))
        record.values["number"] = toUtf8(controller.database.nextNumber(table, QStringLiteral("OR-")));
    controller.database.putRecord(record);
    return record;
}

// The real window on the offscreen platform: a main window holding the root view of a controller.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        installFakePlatform();
        resetLanguageStateForTesting();
        SystemTheme::instance().setDark(false);
        screenHooks() = ScreenHooks{};
        installRecordScreens();
        definition = smallDefinition();
    }

    void TearDown() override {
        window.reset();
        controller.reset();
        resetLanguageStateForTesting();
    }

    // Creates the window; `load` runs the start-up load so the shell shows.
    void open(int width = 1280, int height = 720, bool load = true) {
        controller = std::make_unique<AppController>(definition);
        window = std::make_unique<QMainWindow>();
        root = new RootView(*controller, window.get());
        window->setCentralWidget(root);
        window->resize(width, height);
        window->show();
        if (load) runTask(controller->loadDocuments());
        settle();
    }

    void resizeTo(int width, int height = 720) {
        window->resize(width, height);
        settle();
    }

    // Lets posted events (layouts, deferred deletes, resizes) run.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }

    // Saves (which notifies every open page), as the screens do after a change.
    void save() {
        runTask(controller->saveChangedDocuments());
        settle();
    }

    // A key as it may reach the program: at the control that has the keyboard (in the open popup or dialog when
    // there is one), or at the main window, where a platform whose popups take no focus of their own, or a window
    // manager that keeps the keyboard from a new dialog, delivers it.
    enum class KeyRoute { focused, window };
    void pressKey(KeyRoute route, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        if (route == KeyRoute::window) {
            QTest::keyClick(window->windowHandle(), key, modifiers);
        } else {
            QWidget* target = QApplication::activePopupWidget();
            if (!target) target = QApplication::activeModalWidget();
            if (!target) target = window.get();
            if (target->focusWidget()) target = target->focusWidget();
            QTest::keyClick(target, key, modifiers);
        }
        for (int i = 0; i < 3; ++i) {
            settle();
            QTest::qWait(2);
        }
    }

    // With a popup of `page` open: Escape closes the popup alone, and the next Escape leaves the page.
    void expectEscapeClosesOnlyThePopup(KeyRoute route, Page* shown, const std::string& what) {
        const QPointer<Page> page(shown);
        ASSERT_NE(QApplication::activePopupWidget(), nullptr) << what;
        pressKey(route, Qt::Key_Escape);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << what;
        ASSERT_TRUE(page) << what;
        EXPECT_EQ(root->topPage(), page.data()) << what;
        pressKey(route, Qt::Key_Escape);
        EXPECT_EQ(root->topPage(), static_cast<Page*>(root->shell())) << what;
    }

    NavigationShell* shell() const { return root->shell(); }
    template <typename T> T* find(const QString& name) const { return window->findChild<T*>(name); }

    AppDefinition definition;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<QMainWindow> window;
    RootView* root = nullptr;
};

} // namespace morvane::testing
