/*
 * Checks the settings screen from its fields down to the stored document, along with language
 * choice, backup, restore and sample data. The fixture installs the screen and fake file dialogs;
 * openSettings() then selects the last entry, and pressSave() presses the button and waits for the
 * save to end. Values are compared in the controller's database and, where it matters, in
 * settings.json on disk. Work started by a button ends later, so the tests wait for a visible sign
 * of it before they check the result.
 */
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorotimer.h>

#include "morvane_core/formatting.h"
#include "morvane_core/ui/floating_label_field.h"
#include "morvane_core/ui/settings_screen.h"
#include "morvane_core/ui/switch_row.h"
#include "morvane_records/backup.h"
#include "morvane_records/print/print_document.h"
#include "support/fake_file_dialogs.h"
#include "support/qt_printers.h"
#include "window_fixture.h"

namespace morvane::testing {
namespace {

class SettingsScreenTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The backup and restore actions are handed in from the records engine, so the screen's
        // buttons run the real ones here.
        installSettingsScreen({runBackupAction, runRestoreAction});
        dialogs = installFakeFileDialogs();
    }

    // The window on the settings entry, the last one.
    SettingsScreen* openSettings() {
        // A test can call open() itself to prepare the database before the settings screen is
        // built; the window is then not opened a second time.
        if (!controller) open();
        shell()->selectDestination(int(shell()->navigationDestinations().size()) - 1);
        settle();
        // Null when the entry shows something other than the settings screen, such as a
        // placeholder.
        return qobject_cast<SettingsScreen*>(shell()->currentScreen());
    }

    FloatingLabelField* field(const char* key) const {
        return find<FloatingLabelField>(QStringLiteral("field_") + QString::fromLatin1(key));
    }
    void click(const char* name) {
        QTest::mouseClick(find<QAbstractButton>(QString::fromLatin1(name)), Qt::LeftButton);
        settle();
    }
    // Until the save has ended: its notification, or a message other than the one shown before. The documents
    // are written on the save thread meanwhile.
    void pressSave() {
        // The spy and the earlier text must be taken before the click, or a quick save could go
        // unnoticed. On a second save "Saved." may still be on screen, so the text does not change
        // and only the signal tells that the save ended.
        QSignalSpy saved(controller.get(), &AppController::changed);
        const QString before = messageBar();
        click("saveSettingsButton");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !messageBar().isEmpty() && (saved.count() > 0 || messageBar() != before); }, 3000));
    }
    QString messageBar() const {
        QString text;
        for (auto* label : window->findChildren<QLabel*>(QStringLiteral("messageBarText")))
            if (label->isVisible()) text = label->text();
        return text;
    }
    // The settings as they are on disk: null when the file cannot be opened. Broken JSON gives a
    // discarded value instead of an exception.
    Json storedSettings() const {
        QFile file(controller->store.documentPath(QStringLiteral("settings.json")));
        if (!file.open(QIODevice::ReadOnly)) return Json();
        return Json::parse(file.readAll().toStdString(), nullptr, false);
    }

    std::shared_ptr<FakeFileDialogs> dialogs;
};

TEST_F(SettingsScreenTest, AFreshSaveStoresRsAndEmptyTextsAndNoDecimals) {
    SettingsScreen* screen = openSettings();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(field("currency")->text(), QStringLiteral("Rs"));
    EXPECT_EQ(field("business")->text(), QString());
    EXPECT_FALSE(find<SwitchRow>(QStringLiteral("decimalsSwitch"))->isChecked());
    pressSave();
    EXPECT_EQ(messageBar(), QStringLiteral("Saved."));
    // There is no "decimals" key, because the switch was not touched. Comparing the dumps also
    // catches an extra key or a number stored in place of a text.
    const Json expected = {{"business", ""}, {"address", ""}, {"phone", ""}, {"currency", "Rs"}, {"footer", ""}};
    EXPECT_EQ(controller->database.settings.dump(), expected.dump());
    EXPECT_EQ(storedSettings().dump(), expected.dump());
}

TEST_F(SettingsScreenTest, FieldsAreTrimmedBlanksStoredEmptyAndTheDetailsHeadTheDocuments) {
    openSettings();
    field("business")->setText(QStringLiteral("  Larkmoor Estates "));
    // Blanks alone are trimmed to an empty text, which is stored as such; the key is not left out.
    field("address")->setText(QStringLiteral("   "));
    field("phone")->setText(QStringLiteral("+92 300 1234567"));
    field("currency")->setText(QStringLiteral(" AED"));
    field("footer")->setText(QStringLiteral("Thank you.\t"));
    pressSave();
    const Json& settings = controller->database.settings;
    EXPECT_EQ(settings["business"], "Larkmoor Estates");
    EXPECT_EQ(settings["address"], "");
    EXPECT_EQ(settings["currency"], "AED");
    EXPECT_EQ(settings["footer"], "Thank you.");
    // What a printed receipt is headed with, and the amounts the screens show.
    const DocumentHeader header = documentHeader(controller->database);
    EXPECT_EQ(header.businessName, QStringLiteral("Larkmoor Estates"));
    EXPECT_EQ(header.phone, QStringLiteral("+92 300 1234567"));
    EXPECT_EQ(header.footerNote, QStringLiteral("Thank you."));
    // The screens' amounts use the new currency straight after the save, without the window being
    // opened again.
    EXPECT_EQ(formatMoney(moneyFormatter(*controller), 1500), QStringLiteral("AED 1,500"));
}

// The key has three states: absent while the switch is untouched, 2 once it is on, and 0 after it
// is turned off again. Turning it off does not remove the key.
TEST_F(SettingsScreenTest, DecimalsAreWrittenOnlyOnceTheSwitchIsTurned) {
    openSettings();
    auto* decimals = find<SwitchRow>(QStringLiteral("decimalsSwitch"));
    pressSave();
    EXPECT_FALSE(controller->database.settings.contains("decimals"));

    click("decimalsSwitch");
    EXPECT_TRUE(decimals->isChecked());
    EXPECT_FALSE(controller->database.settings.contains("decimals")); // nothing stored before "Save"
    pressSave();
    EXPECT_EQ(controller->database.settings["decimals"], 2);
    EXPECT_EQ(storedSettings()["decimals"], 2);
    EXPECT_EQ(formatMoney(moneyFormatter(*controller), 1500), QStringLiteral("Rs 1,500.00"));

    click("decimalsSwitch");
    pressSave();
    EXPECT_EQ(controller->database.settings["decimals"], 0);
    EXPECT_EQ(formatMoney(moneyFormatter(*controller), 1500), QStringLiteral("Rs 1,500"));
}

TEST_F(SettingsScreenTest, NumbersShowAsTextAndKeysTheScreenDoesNotShowSurvive) {
    open();
    // Set after open() and before openSettings(), so the fields are filled from these values when
    // the screen is built.
    controller->database.settings = {{"phone", 5551234}, {"logo", "x"}, {"decimals", 2}, {"currency", nullptr}};
    openSettings();
    EXPECT_EQ(field("phone")->text(), QStringLiteral("5551234"));
    EXPECT_EQ(field("currency")->text(), QStringLiteral("Rs")); // null counts as absent
    EXPECT_TRUE(find<SwitchRow>(QStringLiteral("decimalsSwitch"))->isChecked());
    pressSave();
    const Json& settings = controller->database.settings;
    // The phone was stored as a number and comes back as text, since the save writes what the
    // field holds.
    EXPECT_EQ(settings["phone"], "5551234");
    // The screen has no field for "logo", so the save must add to the stored settings rather than
    // replace them as a whole.
    EXPECT_EQ(settings["logo"], "x");
    EXPECT_EQ(settings["decimals"], 2);
    EXPECT_EQ(settings["currency"], "Rs");
}

TEST_F(SettingsScreenTest, AFailedWriteShowsItsErrorInsteadOfSaved) {
    openSettings();
    // A folder where the temporary file must go: the write fails whoever runs the test.
    QDir().mkpath(controller->store.documentPath(QStringLiteral("settings.json")) + QStringLiteral(".tmp"));
    field("business")->setText(QStringLiteral("Larkmoor Estates"));
    // No message was shown before, so the error message is enough to end the wait in pressSave().
    pressSave();
    EXPECT_NE(messageBar(), QStringLiteral("Saved."));
    EXPECT_TRUE(messageBar().contains(QStringLiteral("settings.json")));
    // Still pending, so the next save writes it.
    EXPECT_TRUE(controller->database.changed.take().contains(settingsDocumentName));
}

TEST_F(SettingsScreenTest, ChoosingALanguageChangesEveryScreenAndIsKept) {
    openSettings();
    auto* list = find<QComboBox>(QStringLiteral("languageList"));
    ASSERT_EQ(list->count(), 17);
    EXPECT_EQ(list->currentText(), QStringLiteral("English"));
    const int german = list->findData(QStringLiteral("de"));
    list->setCurrentIndex(german);
    // Qt emits activated() only when a user picks an entry, not for setCurrentIndex(), so the test
    // emits it itself.
    emit list->activated(german);
    EXPECT_TRUE(QTest::qWaitFor([] { return CurrentLanguage::instance().code() == QLatin1String("de"); }, 3000));
    settle();
    EXPECT_EQ(find<QLabel>(QStringLiteral("languageTitle"))->text(), translateText(QStringLiteral("Language")));
    // Shows that the German text differs from the English one; otherwise the comparisons around it
    // would also pass for a screen left untranslated.
    EXPECT_NE(translateText(QStringLiteral("Language")), QStringLiteral("Language"));
    EXPECT_EQ(field("business")->label(), translateText(QStringLiteral("Business name")));
    EXPECT_EQ(list->currentText(), QStringLiteral("Deutsch"));
    EXPECT_EQ(fakeSecureStore()->values.value(QStringLiteral("qk.lang.v1")), QStringLiteral("de"));
    EXPECT_FALSE(controller->database.changed.take().contains(settingsDocumentName)); // no "Save" needed
}

TEST_F(SettingsScreenTest, ABackupSavedThenRestoredBringsTheBusinessBackAndTheFieldsShowIt) {
    open();
    putRecord(*controller, QStringLiteral("items"), {{"name", "Plot 7"}});
    controller->database.settings = {{"business", "Before"}, {"currency", "Rs"}};
    openSettings();
    click("saveBackupButton");
    // The save dialog is answered by a task, so the bytes arrive some time after the click.
    EXPECT_TRUE(QTest::qWaitFor([this] { return dialogs->savedBytes.has_value(); }, 3000));
    ASSERT_TRUE(dialogs->savedBytes);
    EXPECT_EQ(dialogs->savedName, backupFileName(*controller));
    // Compared before the database changes below, while building the document again still gives
    // the same content.
    EXPECT_EQ(QString::fromUtf8(*dialogs->savedBytes), buildBackupDocument(*controller));
    EXPECT_TRUE(messageBar().isEmpty()); // a backup shows nothing afterwards

    // Changed since the backup, the name typed in but not saved.
    putRecord(*controller, QStringLiteral("items"), {{"name", "Plot 8"}});
    controller->database.settings["business"] = "After";
    field("business")->setText(QStringLiteral("Typed"));
    // The fake hands these bytes to the next open dialog, so the restore reads exactly what the
    // backup wrote.
    dialogs->pick(QStringLiteral("backup.json"), *dialogs->savedBytes);
    click("restoreBackupButton");
    // No message was showing before the click, as checked above, so the first one to appear
    // belongs to the restore.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !messageBar().isEmpty(); }, 3000));
    EXPECT_EQ(messageBar(), QStringLiteral("Backup restored."));
    // "Plot 8" was added after the backup and is gone: a restore replaces the records, it does not
    // merge them.
    EXPECT_EQ(controller->database.table(QStringLiteral("items")).size(), 1u);
    EXPECT_EQ(controller->database.settings["business"], "Before");
    // "Save" now keeps what was restored rather than putting the earlier details back.
    EXPECT_EQ(field("business")->text(), QStringLiteral("Before"));
}

// Answers the save dialog after a while, as a user does.
class SlowFileDialogs : public FakeFileDialogs {
public:
    // The arguments are taken by value, so they live in the coroutine while it sleeps, even after
    // the caller's own are gone.
    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QByteArray bytes) override {
        co_await QCoro::sleepFor(wait);
        co_return co_await FakeFileDialogs::saveFile(suggestedName, bytes);
    }
    std::chrono::milliseconds wait{0};
};

TEST_F(SettingsScreenTest, ABackupShowsItsProgressOnlyWhenItTakesLongerThanAMoment) {
    auto slow = std::make_shared<SlowFileDialogs>();
    platform().fileDialogs = slow;
    SettingsScreen* screen = openSettings();
    auto* restore = find<QPushButton>(QStringLiteral("restoreBackupButton"));

    // Long enough for the progress to appear while the dialog is still waiting for its answer.
    slow->wait = std::chrono::milliseconds(900);
    click("saveBackupButton");
    EXPECT_TRUE(screen->dataActionRunning());
    EXPECT_FALSE(restore->isEnabled()); // no second action meanwhile
    // The action is already running, but its progress is held back for a moment.
    EXPECT_FALSE(screen->showsProgress());
    // The limit of 800 ms is below the dialog's 900, so the progress has to appear during the wait
    // and not after it.
    EXPECT_TRUE(QTest::qWaitFor([screen] { return screen->showsProgress(); }, 800));
    EXPECT_TRUE(QTest::qWaitFor([screen] { return !screen->dataActionRunning(); }, 3000));
    EXPECT_FALSE(screen->showsProgress());
    EXPECT_TRUE(restore->isEnabled());

    slow->wait = std::chrono::milliseconds(0);
    // qWaitFor() calls its condition again and again, so this remembers whether the progress was
    // visible in one of those rounds, even if it was hidden again by the end.
    bool shown = false;
    click("saveBackupButton");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            shown = shown || screen->showsProgress();
            return !screen->dataActionRunning();
        },
        3000));
    EXPECT_FALSE(shown);
}

TEST_F(SettingsScreenTest, SampleDataIsAddedAtOnceWithoutAMessage) {
    openSettings();
    click("sampleDataButton");
    EXPECT_TRUE(QTest::qWaitFor([this] { return !controller->database.table(QStringLiteral("items")).empty(); }, 3000));
    EXPECT_EQ(controller->database.table(QStringLiteral("items")).size(), 1u);
    // Gives a late message the chance to appear before the test states that there is none.
    settle();
    EXPECT_TRUE(messageBar().isEmpty());
}

} // namespace
} // namespace morvane::testing
