#pragma once

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <deque>
#include <stdexcept>

#include "morvane_core/ui/window_fixture.h"
#include "morvane_records/ui/record_detail_screen.h"
#include "morvane_records/ui/record_form_screen.h"
#include "morvane_records/ui/record_list_row.h"

namespace morvane::testing {

// Answers the date picker with the dates queued, or as dismissed when none is left; remembers what it was asked.
class FakeDatePicker : public DatePicker {
public:
    QCoro::Task<std::optional<QDate>> pickDate(QObject*, QDate first, QDate last, QDate initial) override {
        asked.push_back({first, last, initial});
        std::optional<QDate> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
    struct Question {
        QDate first, last, initial;
    };
    std::deque<std::optional<QDate>> answers;
    std::vector<Question> asked;
};

// The small definition grown by what the detail page and the form branch on: items own numbered parts (through
// the parts' parent field, newest first), orders refer to items without owning them, items have a phone for
// their reminder and an action; a "tags" table whose parent field is no reference to items is not their child.
class RecordScreensTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        datePicker = std::make_shared<FakeDatePicker>();
        platform().datePicker = datePicker;

        TableDefinition& items = definition.tables[0];
        items.fields.push_back(field("phone", "Phone", FieldType::phone));
        items.reminder = [](const Record& record, RecordDatabase&, const MoneyFormatter&) -> std::optional<Reminder> {
            return Reminder{recordText(record, QStringLiteral("phone")), QStringLiteral("Please pay")};
        };
        RecordAction close;
        close.label = QStringLiteral("Close");
        close.icon = QStringLiteral("lock");
        close.shown = [](const Record& record, RecordDatabase&) {
            return recordText(record, QStringLiteral("status")) != QLatin1String("Closed");
        };
        close.run = [this](ActionContext context) { return runAction(std::move(context)); };
        items.actions = {close};

        TableDefinition parts;
        parts.key = QStringLiteral("parts");
        parts.pluralTitle = QStringLiteral("Receipts");
        parts.singularTitle = QStringLiteral("Receipt");
        parts.icon = QStringLiteral("receipt");
        parts.numberPrefix = QStringLiteral("RV-");
        parts.newestFirst = true;
        parts.parentField = QStringLiteral("item");
        FieldDefinition owner = field("item", "Item", FieldType::ref);
        owner.referenceTable = QStringLiteral("items");
        owner.required = true;
        parts.fields = {owner, field("label", "Label")};
        parts.inNavigation = false;

        TableDefinition tags;
        tags.key = QStringLiteral("tags");
        tags.pluralTitle = QStringLiteral("Tags");
        tags.singularTitle = QStringLiteral("Tag");
        tags.icon = QStringLiteral("receipt");
        tags.parentField = QStringLiteral("text");
        tags.fields = {field("text", "Text")};
        tags.inNavigation = false;
        definition.tables.push_back(parts);
        definition.tables.push_back(tags);
    }

    // What the items' action does; a test sets it.
    std::function<QCoro::Task<void>(ActionContext)> actionRun;
    QCoro::Task<void> runAction(ActionContext context) {
        if (actionRun) co_await actionRun(std::move(context));
    }

    Record putPart(const Record& item, const char* number) {
        Json values{{"item", toUtf8(item.id)}, {"label", "part"}};
        if (number) values["number"] = number;
        Record record{QStringLiteral("parts"), controller->database.newRecordId(), values};
        controller->database.putRecord(record);
        return record;
    }

    RecordDetailScreen* openDetail(const Record& record) {
        openRecordDetail(shell(), *controller, record.tableKey, record.id);
        settle();
        return qobject_cast<RecordDetailScreen*>(root->topPage());
    }

    template <typename T = RecordFormScreen> T* topPage() const { return qobject_cast<T*>(root->topPage()); }

    QString pageTitle() const { return root->topPage()->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(); }

    QStringList visibleMessageBars() const {
        QStringList texts;
        for (auto* label : window->findChildren<QLabel*>(QStringLiteral("messageBarText")))
            if (label->isVisible()) texts << label->text();
        return texts;
    }

    // The folder the controller writes its documents into.
    QString dataFolder() const { return fakeSupportFolder() + QStringLiteral("/larkmoor"); }
    // Makes every write of a table's document fail: a folder where its temporary file would go.
    void blockWrite(const QString& tableKey) const {
        ASSERT_TRUE(QDir().mkpath(dataFolder() + "/" + tableKey + ".json.json.tmp"));
    }
    bool documentHolds(const QString& tableKey, const QString& text) const {
        QFile file(dataFolder() + "/" + tableKey + ".json.json");
        return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text);
    }

    // The open modal dialog of that type, once the event loop has shown it.
    template <typename T> T* waitForDialog() {
        for (int i = 0; i < 50; ++i) {
            settle();
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<T*>(top); dialog && dialog->isVisible()) return dialog;
            for (auto* dialog : window->findChildren<T*>())
                if (dialog->isVisible()) return dialog;
            QTest::qWait(10);
        }
        return nullptr;
    }

    std::shared_ptr<FakeDatePicker> datePicker;
};

using DialogResult = std::optional<std::optional<Json>>;

inline QCoro::Task<void> keepResult(QCoro::Task<std::optional<Json>> dialog, DialogResult* out) {
    *out = co_await std::move(dialog);
}

// A field dialog opened on the shell, its result kept.
class FieldDialogTest : public RecordScreensTest {
protected:
    // A dialog still open ends with the window, and its result arrives while the fixture is still here.
    void TearDown() override {
        window.reset();
        settle();
        pending.reset();
        RecordScreensTest::TearDown();
    }

    // Opens the field dialog on the shell; its result arrives in `result` once the page closes.
    RecordFormScreen* openDialog(std::vector<FieldDefinition> fields, Json initial = Json::object()) {
        result.reset();
        pending.emplace(keepResult(showFieldDialog(shell(), *controller, QStringLiteral("Pay"), std::move(fields),
                                                   QStringLiteral("Save"), std::move(initial)),
                                   &result));
        settle();
        return topPage();
    }

    DialogResult result;
    std::optional<QCoro::Task<void>> pending;
};

} // namespace morvane::testing
