/*
 * Drives the settings screen's sync card through a real window, with mouse clicks and key presses,
 * against a fake sync service and a fake secure store. The fixture points the platform's addresses
 * at the fake service, and the helpers bring up the card, answer its password dialog and wait
 * until the set-up and its first pass are over. Tests then compare what the card and the message
 * bar show with what the controller, the secure store and the service hold. Platform settings are
 * shared by the whole process, so a test that needs another store sets it before the window opens,
 * and a second device swaps them only while its controller is built.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <QPointer>

#include "morvane_core/sync_crypto.h"
#include "morvane_core/sync_engine.h"
#include "morvane_core/ui/settings_screen.h"
#include "morvane_core/ui/sync_card.h"
#include "morvane_records/backup.h"
#include "support/fake_sync_service.h"
#include "support/qt_printers.h"
#include "window_fixture.h"

namespace morvane::testing {
namespace {

// Long enough to pass the length check. Both devices use it, since the second one joins with the
// same password.
const QString password = QStringLiteral("correct horse");

// While `locked`, reads give nothing and writes keep nothing, as a locked keyring behind a store that passes its
// failures for success.
class LockableStore : public FakeSecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        // The stored values are left untouched, so whatever was written before the lock can be
        // read again after it.
        if (locked) co_return std::nullopt;
        co_return co_await FakeSecureStore::read(key);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        if (!locked) co_await FakeSecureStore::write(key, value);
    }
    // Starts open, so that a test can complete a first set-up and lock the store afterwards.
    bool locked = false;
};

// One more device of the business beside the fixture's: its own data folder, secure store and window.
struct SecondDevice {
    // The store and the folder are reached through the shared platform, so this device's own are
    // put there for a moment and the fixture's are put back before any window is built.
    explicit SecondDevice(const AppDefinition& definition) {
        Platform& p = platform();
        const auto previousStore = p.secureStore;
        const auto previousFolder = p.applicationSupportFolder;
        p.secureStore = secrets;
        // The function captures a copy of the path rather than the device itself, so it does not
        // depend on this object's address or lifetime.
        const QString path = folder.path();
        p.applicationSupportFolder = [path]() -> std::optional<QString> { return path; };
        controller = std::make_unique<AppController>(definition);
        // Both results are dropped. The calls stand here so that the data folder and the engine
        // are first asked for while the platform still holds this device's values; after the
        // restore below they would meet the fixture's.
        controller->store.dataFolder();
        controller->syncEngine();
        p.secureStore = previousStore;
        p.applicationSupportFolder = previousFolder;
        window = std::make_unique<QMainWindow>();
        root = new RootView(*controller, window.get());
        window->setCentralWidget(root);
        window->resize(1280, 900);
        window->show();
        runTask(controller->loadDocuments());
        // The last destination is the settings screen, and card() finds nothing until it has been
        // selected.
        root->shell()->selectDestination(int(root->shell()->navigationDestinations().size()) - 1);
    }
    // The window goes first because the RootView inside it was built on a reference to the
    // controller. The folder and the secrets are members and outlast both.
    ~SecondDevice() {
        window.reset();
        controller.reset();
    }
    // Looked up anew on each call, as the card belongs to the screen and can go away with it; null
    // when there is none.
    SyncCard* card() const { return window->findChild<SyncCard*>(); }

    QTemporaryDir folder;
    std::shared_ptr<FakeSecureStore> secrets = std::make_shared<FakeSecureStore>();
    std::unique_ptr<AppController> controller;
    std::unique_ptr<QMainWindow> window;
    // Not owned here: the window takes ownership when this becomes its central widget.
    RootView* root = nullptr;
};

class SyncCardTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        installSettingsScreen({runBackupAction, runRestoreAction});
        platform().addresses.syncService = service.address();
        // Keeps a request without an answer shorter than the waits in these tests, which run from
        // 3000 to 10000 ms.
        platform().addresses.syncRequestBound = std::chrono::milliseconds(1500);
    }
    // The window is taken down while the addresses still lead to the fake service; only then do
    // the regular ones return for later tests.
    void TearDown() override {
        WindowTest::TearDown();
        platform().addresses = buildServiceAddresses();
    }

    // The window owns the returned card. Selecting another destination deletes it, so a caller
    // that navigates must not keep the plain pointer.
    SyncCard* openCard() {
        open(1280, 900);
        shell()->selectDestination(int(shell()->navigationDestinations().size()) - 1);
        settle();
        return window->findChild<SyncCard*>();
    }

    // A sync state as the engine would have left it, loaded by a fresh controller.
    SyncCard* openCardWithState(const Json& state, bool keys) {
        open(1280, 900);
        // The document and the keys must both be in place before loadSyncState() runs, because the
        // engine judges from the two together whether sync is on.
        runTask(controller->store.writeDocument(syncStateDocument, fromUtf8(state.dump())));
        if (keys) {
            // Two different 32-byte keys. The display tests need them only to be present and well
            // formed, as nothing is exchanged with the service.
            fakeSecureStore()->values.insert(encryptionKeySecureKey, base64Text(QByteArray(32, 'e')));
            fakeSecureStore()->values.insert(macKeySecureKey, base64Text(QByteArray(32, 'm')));
        }
        runTask(controller->syncEngine().loadSyncState());
        // The state was loaded behind the controller's back, so the signal is sent by hand to make
        // the widgets read it.
        emit controller->changed();
        shell()->selectDestination(int(shell()->navigationDestinations().size()) - 1);
        settle();
        return window->findChild<SyncCard*>();
    }

    static QPushButton* button(SyncCard* card, const char* name) {
        return card->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // Asks about visibility relative to the card, so a hidden button is told apart from one whose
    // window or screen merely isn't showing.
    static bool shown(SyncCard* card, const char* name) { return button(card, name)->isVisibleTo(card); }

    // Clicks the card's button, types the password into the dialog that opens and closes it with `key` (Enter or
    // Escape); then waits for the set-up and its first pass.
    static void answerDialog(SyncCard* card, const char* buttonName, const QString& typed, Qt::Key key) {
        QTest::mouseClick(button(card, buttonName), Qt::LeftButton);
        auto* dialog = card->window()->findChild<SyncPasswordDialog*>();
        // A failed ASSERT returns from this helper only; the calling test carries on after it.
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_EQ(dialog->passwordField()->echoMode(), QLineEdit::Password);
        QTest::keyClicks(dialog->passwordField(), typed);
        // The dialog is deleted once answered. The guarded pointer turns null then, where the
        // plain one would dangle.
        QPointer<SyncPasswordDialog> open(dialog);
        QTest::keyClick(dialog->passwordField(), key);
        // Gone once the card has its answer; the set-up (with its first pass) runs from there.
        EXPECT_TRUE(QTest::qWaitFor([open] { return !open; }, 3000));
        // Only meaningful after the wait above: before the dialog is gone the set-up has not
        // begun, and both conditions could already hold.
        EXPECT_TRUE(QTest::qWaitFor([card] { return !card->settingUp() && !card->controller.isSyncing(); }, 10000));
        settle();
    }

    // Gives the text of the last visible bar, or an empty string if none is visible. Bars left
    // from an earlier step count too, so a test that expects silence has to remove them first.
    static QString messageBar(SyncCard* card) {
        QString text;
        for (auto* label : card->window()->findChildren<QLabel*>(QStringLiteral("messageBarText")))
            if (label->isVisible()) text = label->text();
        return text;
    }

    FakeSyncService service;
};

TEST_F(SyncCardTest, EachSyncStateShowsItsLineAndButtons) {
    // Built in local time, as the card prints it, so the expected 09:05 does not depend on the
    // machine's time zone.
    const qint64 nineOFive = QDateTime(QDate(2024, 3, 5), QTime(9, 5)).toMSecsSinceEpoch();
    const Json on = {{"on", true}, {"v", "x"}, {"cursor", 0}, {"shadow", Json::object()}};
    // Copies the plain "on" state and lays the given fields over it; adding "joined" and "last"
    // gives six fields and leaves `on` itself unchanged.
    const auto with = [&on](const Json& more) {
        Json state = on;
        state.update(more);
        return state;
    };
    struct Case {
        const char* name;
        Json state;
        bool keys;
        QString line;
        bool syncOn;
    };
    const Case cases[] = {
        {"off", Json::object(), false, QString(), false},
        {"off with an error", {{"error", toUtf8(passwordChangedMessage)}}, false, passwordChangedMessage, false},
        {"on, never complete", on, true, QStringLiteral("Sync is on."), true},
        {"on, complete", with({{"joined", true}, {"last", nineOFive}}), true,
         QStringLiteral("Sync is on. Last synced 09:05."), true},
        {"on, last pass failed", with({{"last", nineOFive}, {"error", toUtf8(noConnectionMessage)}}), true,
         noConnectionMessage, true},
        {"on in the document but no keys", on, false, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three of the cases store keys. Without this, those keys would still be there for the
        // last case, which must find none and show sync as off.
        fakeSecureStore()->values.clear();
        SyncCard* card = openCardWithState(c.state, c.keys);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->statusText(), c.line);
        EXPECT_EQ(shown(card, "syncNowButton"), c.syncOn);
        EXPECT_EQ(shown(card, "turnOffButton"), c.syncOn);
        EXPECT_EQ(shown(card, "newPasswordButton"), c.syncOn);
        EXPECT_EQ(shown(card, "turnOnSyncButton"), !c.syncOn);
        // The error of sync that is off stands in the error colour.
        const bool errorColour = card->findChild<QLabel*>(QStringLiteral("syncStatus"))->styleSheet().contains("color");
        // Only "off with an error" satisfies both halves. "on, last pass failed" shows its message
        // too, but in the ordinary colour, because sync is still on.
        EXPECT_EQ(errorColour, !c.syncOn && !c.line.isEmpty());
    }
    EXPECT_EQ(lastSyncedText(QDateTime(QDate(2024, 3, 5), QTime(21, 7))),
              QStringLiteral("Sync is on. Last synced 21:07."));

    // The engine's English messages show in the chosen language.
    runTask(setLanguage(QStringLiteral("de")));
    settle();
    // Taken after the switch to German. The check that it differs from the English text keeps the
    // comparison below from passing with an untranslated message.
    const QString german = translateText(noConnectionMessage);
    EXPECT_NE(german, noConnectionMessage);
    EXPECT_EQ(window->findChild<SyncCard*>()->statusText(), QString()); // the last case: sync off, no error
    // Case 4 is "on, last pass failed": its document holds the English message, so the translation
    // has to happen when the card shows it.
    SyncCard* card = openCardWithState(cases[4].state, true);
    EXPECT_EQ(card->statusText(), german);
}

TEST_F(SyncCardTest, AShortPasswordOrCancelSendsNothing) {
    SyncCard* card = openCard();
    // The same short text is answered in two ways: Escape must stay silent, while Enter must name
    // the length as the reason.
    answerDialog(card, "turnOnSyncButton", QStringLiteral("7 chars"), Qt::Key_Escape);
    EXPECT_TRUE(service.operations.isEmpty());
    EXPECT_TRUE(messageBar(card).isEmpty());

    answerDialog(card, "turnOnSyncButton", QStringLiteral("7 chars"), Qt::Key_Return);
    EXPECT_EQ(messageBar(card), passwordTooShortMessage);
    EXPECT_TRUE(service.operations.isEmpty());
    EXPECT_FALSE(controller->isSyncOn());
    EXPECT_TRUE(shown(card, "turnOnSyncButton"));
}

TEST_F(SyncCardTest, TheLengthIsCheckedBeforeTheKeyring) {
    // Without a keyring, or with a locked one, a short password still hears about its length.
    auto failing = std::make_shared<FakeSecureStore>();
    failing->failing = true;
    auto locked = std::make_shared<LockableStore>();
    locked->locked = true;
    // Both elements need the same type for the braced list, hence the explicit conversion. The
    // store is replaced before openCard(), so the window works with it from the start.
    for (const std::shared_ptr<FakeSecureStore>& store : {failing, std::shared_ptr<FakeSecureStore>(locked)}) {
        platform().secureStore = store;
        SyncCard* card = openCard();
        answerDialog(card, "turnOnSyncButton", QStringLiteral("5 chr"), Qt::Key_Return);
        EXPECT_EQ(messageBar(card), passwordTooShortMessage);
        EXPECT_TRUE(service.operations.isEmpty());
    }
}

TEST_F(SyncCardTest, TheOutcomeOfASetUpShowsAfterTheSettingsScreenWasLeft) {
    struct Case {
        const char* name;
        std::optional<FakeSyncService::Fault> fault;
        QString message;
    };
    const Case cases[] = {
        {"set up", std::nullopt, QStringLiteral("Sync is on.")},
        {"failed", FakeSyncService::Fault(FakeSyncService::FaultKind::status, 503), QStringLiteral("Sync failed (503).")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncCard* card = openCard();
        // The user goes to the dashboard while the set-up waits for the service.
        service.beforeHandling = [this](const QString& operation, const Json&) {
            // Leaving the screen deletes the card in the middle of its set-up, before the outcome
            // is known.
            if (operation == QLatin1String("state")) shell()->selectDestination(0);
        };
        if (c.fault) service.failNext(QStringLiteral("init"), *c.fault);
        // answerDialog() reads the card after the dialog closes, so it cannot serve here. This
        // pointer shows when the card is gone.
        QPointer<SyncCard> watched(card);
        QTest::mouseClick(button(card, "turnOnSyncButton"), Qt::LeftButton);
        auto* dialog = window->findChild<SyncPasswordDialog*>();
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->passwordField(), password);
        QTest::keyClick(dialog->passwordField(), Qt::Key_Return);
        // Waiting for the deletion first makes sure that the message is looked for in a window
        // that no longer has the card that started the set-up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !watched; }, 5000));
        const auto shownText = [this] {
            for (auto* label : window->findChildren<QLabel*>(QStringLiteral("messageBarText")))
                if (label->isVisible()) return label->text();
            return QString();
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownText() == c.message; }, 10000)) << shownText().toStdString();
        service.beforeHandling = {};
        service.clearFaults();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !controller->isSyncing(); }, 5000));
        // Sync is turned off on the device and the service's copies are dropped, so the next case
        // is a first set-up again.
        runTask(controller->turnSyncOff());
        service.copies.clear();
    }
}

TEST_F(SyncCardTest, TurningSyncOffWhileAPassWaitsShowsNoError) {
    SyncCard* card = openCard();
    answerDialog(card, "turnOnSyncButton", password, Qt::Key_Return);
    ASSERT_TRUE(controller->isSyncOn());
    // The set-up left its "Sync is on." bar. It has to go, or the check for an empty message bar
    // at the end would find it.
    for (auto* bar : window->findChildren<QFrame*>(QStringLiteral("messageBar")))
        delete bar;
    putRecord(*controller, QStringLiteral("items"), {{"name", "Plot 9"}});
    save();

    service.holdNext(QStringLiteral("pull"));
    QTest::mouseClick(button(card, "syncNowButton"), Qt::LeftButton);
    // One held request proves that the pass is under way and waiting when sync is turned off.
    ASSERT_TRUE(QTest::qWaitFor([this] { return service.heldCount() == 1; }, 5000));
    QTest::mouseClick(button(card, "turnOffButton"), Qt::LeftButton);
    // Checked while the request is still held: the card must change without waiting for the pass
    // to end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(card, "turnOnSyncButton"); }, 3000));
    // The answer now reaches a pass whose sync is already off; it must end without leaving an
    // error or a message.
    service.releaseHeld();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !controller->isSyncing(); }, 5000));
    settle();
    // The absence of a message cannot be waited for, so a late one gets a moment to appear.
    QTest::qWait(100);
    EXPECT_EQ(messageBar(card), QString());
    EXPECT_EQ(card->statusText(), QString());
    EXPECT_TRUE(shown(card, "turnOnSyncButton"));
    EXPECT_FALSE(controller->syncEngine().lastSyncError());
}

TEST_F(SyncCardTest, TurningSyncOnFromTheCardAndASecondDeviceJoiningWithTheSamePassword) {
    SyncCard* card = openCard();
    const Record plot = putRecord(*controller, QStringLiteral("items"), {{"name", "Plot 7"}});
    save();
    answerDialog(card, "turnOnSyncButton", password, Qt::Key_Return);
    EXPECT_EQ(messageBar(card), QStringLiteral("Sync is on."));
    EXPECT_TRUE(controller->isSyncOn());
    EXPECT_TRUE(card->statusText().startsWith(QStringLiteral("Sync is on. Last synced ")));
    EXPECT_TRUE(shown(card, "syncNowButton"));

    // While a pass runs the card says so and takes no second one.
    QStringList seen;
    // Starts as true so that the check below fails if no pull ever comes.
    bool syncNowEnabled = true;
    service.beforeHandling = [&](const QString& operation, const Json&) {
        if (operation != QLatin1String("pull")) return;
        seen << card->statusText();
        syncNowEnabled = button(card, "syncNowButton")->isEnabled();
    };
    QTest::mouseClick(button(card, "syncNowButton"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !controller->isSyncing(); }, 5000));
    // The handler refers to local variables and would also record the second device's pulls, so it
    // is removed before that device joins.
    service.beforeHandling = {};
    EXPECT_EQ(seen, QStringList{QStringLiteral("Syncing…")});
    EXPECT_FALSE(syncNowEnabled);

    // Its data folder starts empty, so the plot it holds later can only have come through the
    // service.
    SecondDevice second(definition);
    settle();
    ASSERT_NE(second.card(), nullptr);
    answerDialog(second.card(), "turnOnSyncButton", password, Qt::Key_Return);
    EXPECT_EQ(messageBar(second.card()), QStringLiteral("Sync is on."));
    const Record* received = second.controller->database.table(QStringLiteral("items")).find(plot.id);
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->values["name"], "Plot 7");

    // Off on this device at once, without a question; the other stays on.
    QTest::mouseClick(button(card, "turnOffButton"), Qt::LeftButton);
    EXPECT_FALSE(controller->isSyncOn());
    // The card follows once the cleared state is written.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(card, "turnOnSyncButton"); }, 3000));
    settle();
    EXPECT_EQ(card->statusText(), QString());
    EXPECT_TRUE(shown(card, "turnOnSyncButton"));
    // No timer is left that could start another pass.
    EXPECT_EQ(controller->periodicSyncTimer(), nullptr);
    EXPECT_TRUE(second.controller->isSyncOn());
}

TEST_F(SyncCardTest, ASecureStoreThatCannotKeepTheKeysLeavesSyncOffAndSaysSo) {
    SyncCard* card = openCard();
    // Set only after the card is open, so the failure is met by the set-up and not by the opening
    // of the window.
    fakeSecureStore()->failing = true;
    answerDialog(card, "turnOnSyncButton", password, Qt::Key_Return);
    fakeSecureStore()->failing = false;
    EXPECT_EQ(messageBar(card), keysNotKeptMessage);
    // The store is tried before the service is contacted, so a failure here leaves nothing behind
    // on the service.
    EXPECT_TRUE(service.operations.isEmpty());
    EXPECT_FALSE(controller->isSyncOn());
    EXPECT_TRUE(shown(card, "turnOnSyncButton"));
}

TEST_F(SyncCardTest, ANewPasswordWhileTheKeyringIsLockedLeavesTheEarlierSetUpAsItWas) {
    auto store = std::make_shared<LockableStore>();
    platform().secureStore = store;
    SyncCard* card = openCard();
    answerDialog(card, "turnOnSyncButton", password, Qt::Key_Return);
    ASSERT_TRUE(controller->isSyncOn());
    const auto secretsBefore = store->values;
    const Json stateBefore = controller->syncEngine().syncState().toJson();
    const QString verifierBefore = service.copies[QStringLiteral("larkmoor")].verifier;
    // Empties the log of the first set-up's requests, so that anything found later belongs to the
    // password change.
    service.takeOperations();

    store->locked = true;
    // Long enough to pass the length check, which leaves the locked store as the reason for the
    // refusal.
    answerDialog(card, "newPasswordButton", QStringLiteral("a brand new secret"), Qt::Key_Return);
    store->locked = false;
    EXPECT_EQ(messageBar(card), keysNotKeptMessage);
    // Found out before the shared copy was replaced.
    EXPECT_TRUE(service.takeOperations().isEmpty());
    EXPECT_EQ(service.copies[QStringLiteral("larkmoor")].verifier, verifierBefore);
    EXPECT_EQ(store->values, secretsBefore);
    EXPECT_EQ(controller->syncEngine().syncState().toJson(), stateBefore);
    EXPECT_TRUE(controller->isSyncOn());
}

TEST_F(SyncCardTest, TheDialogHidesThePasswordAndAnswersEnterAndEscape) {
    for (const bool reset : {false, true}) {
        // One dialog class serves both purposes; the flag chooses the title and the button text,
        // while hiding and key handling stay the same.
        SyncPasswordDialog dialog(reset);
        auto* confirm = dialog.findChild<QPushButton*>(QStringLiteral("confirmButton"));
        EXPECT_TRUE(confirm->isDefault());
        EXPECT_EQ(confirm->text(), reset ? QStringLiteral("Set new password") : QStringLiteral("Turn on"));
        EXPECT_EQ(dialog.windowTitle(),
                  reset ? QStringLiteral("Set a new sync password") : QStringLiteral("Turn on sync"));
        EXPECT_EQ(dialog.passwordField()->echoMode(), QLineEdit::Password);
        dialog.show();
        QTest::keyClicks(dialog.passwordField(), QStringLiteral(" spaced out "));
        EXPECT_EQ(dialog.password(), QStringLiteral(" spaced out ")); // as typed, not trimmed
        QTest::keyClick(dialog.passwordField(), Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
}

} // namespace
} // namespace morvane::testing
