#include "morvane_core/ui/sync_card.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "morvane_core/app_controller.h"
#include "morvane_core/sync_engine.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/dialogs.h"
#include "morvane_core/ui/floating_label_field.h"
#include "morvane_core/ui/flow_layout.h"
#include "morvane_core/ui/icons.h"
#include "morvane_core/ui/message_bar.h"
#include "morvane_core/ui/theme.h"

namespace morvane {

namespace {

QPushButton* cardButton(const char* name, const char* variant, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    if (variant) button->setProperty("variant", QString::fromLatin1(variant));
    button->setIconSize(QSize(20, 20));
    return button;
}

QLabel* wrappedLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

QString lastSyncedText(const QDateTime& when) {
    return translateText(QStringLiteral("Sync is on. Last synced {time}."),
                         {{QStringLiteral("time"), toUtf8(when.toLocalTime().toString(QStringLiteral("HH:mm")))}});
}

// ---- SyncPasswordDialog

SyncPasswordDialog::SyncPasswordDialog(bool reset, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("syncPasswordDialog"));
    const QString heading =
        translateText(reset ? QStringLiteral("Set a new sync password") : QStringLiteral("Turn on sync"));
    setWindowTitle(heading);
    setModal(true);
    setMinimumWidth(460);
    setMaximumWidth(560);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(0);
    auto* title = new QLabel(heading, this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(headingFont(title->font(), 1.35));
    column->addWidget(title);
    column->addSpacing(12);

    QLabel* explanation = wrappedLabel("dialogExplanation", this);
    explanation->setText(translateText(
        reset ? QStringLiteral("The copy in the cloud is replaced with the records on this device. Your other devices "
                               "will ask for the new password.")
              : QStringLiteral("On your first device, choose a sync password. On your other devices, enter the same "
                               "password. Your records are encrypted with it, so nobody else can read them, not even "
                               "morvane.")));
    setMuted(explanation);
    column->addWidget(explanation);
    column->addSpacing(20);

    auto* password = new FloatingLabelField(this);
    password->setObjectName(QStringLiteral("syncPasswordField"));
    password->setLabel(translateText(QStringLiteral("Sync password")));
    password->setEchoMode(QLineEdit::Password);
    password->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    field = password;
    column->addWidget(password);
    column->addSpacing(6);
    QLabel* helper = wrappedLabel("passwordHelper", this);
    helper->setText(translateText(QStringLiteral("At least 8 characters. Write it down: it cannot be recovered.")));
    setMuted(helper);
    QFont small = helper->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    helper->setFont(small);
    helper->setContentsMargins(4, 0, 4, 0);
    column->addWidget(helper);
    column->addSpacing(20);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    QPushButton* cancel = cardButton("cancelButton", "text", this);
    cancel->setText(translateText(QStringLiteral("Cancel")));
    cancel->setAutoDefault(false);
    QPushButton* confirm = cardButton("confirmButton", "filled", this);
    confirm->setText(translateText(reset ? QStringLiteral("Set new password") : QStringLiteral("Turn on")));
    confirm->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    password->setFocus();
}

QString SyncPasswordDialog::password() const { return field->text(); }

// ---- SyncCard

SyncCard::SyncCard(AppController& appController, QWidget* parent) : QWidget(parent), controller(appController) {
    setObjectName(QStringLiteral("syncCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    title = new QLabel(this);
    title->setObjectName(QStringLiteral("syncTitle"));
    title->setFont(headingFont(title->font(), 1.15));
    column->addWidget(title);
    column->addSpacing(4);
    description = wrappedLabel("syncDescription", this);
    setMuted(description);
    column->addWidget(description);
    column->addSpacing(12);
    status = wrappedLabel("syncStatus", this);
    column->addWidget(status);
    column->addSpacing(12);

    onButtons = new QWidget(this);
    auto* flow = new FlowLayout(onButtons, 10, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    syncNowButton = cardButton("syncNowButton", "filled", onButtons);
    turnOffButton = cardButton("turnOffButton", nullptr, onButtons);
    newPasswordButton = cardButton("newPasswordButton", "text", onButtons);
    flow->addWidget(syncNowButton);
    flow->addWidget(turnOffButton);
    flow->addWidget(newPasswordButton);
    column->addWidget(onButtons);

    turnOnButton = cardButton("turnOnSyncButton", "filled", this);
    column->addWidget(turnOnButton, 0, Qt::AlignLeading);

    connect(syncNowButton, &QPushButton::clicked, this,
            [this] { runDetached(controller.runSyncNow(), messageBarFor(this), "a sync pass"); });
    connect(turnOffButton, &QPushButton::clicked, this,
            [this] { runDetached(controller.turnSyncOff(), messageBarFor(this), "turning sync off"); });
    connect(newPasswordButton, &QPushButton::clicked, this,
            [this] { runDetached(openSyncSetup(true), messageBarFor(this), "the sync set-up"); });
    connect(turnOnButton, &QPushButton::clicked, this,
            [this] { runDetached(openSyncSetup(false), messageBarFor(this), "the sync set-up"); });
    refresh();
}

QString SyncCard::statusText() const { return status->isHidden() ? QString() : status->text(); }

void SyncCard::refresh() {
    const ColorScheme& scheme = currentTheme().scheme;
    title->setText(translateText(QStringLiteral("Sync between your devices")));
    description->setText(
        translateText(QStringLiteral("Keep this business the same in your browser, on your Windows PC and on your "
                                     "Android phone. Records are encrypted on the device before they are sent.")));

    SyncEngine& engine = controller.syncEngine();
    const bool on = controller.isSyncOn();
    const std::optional<QString> error = engine.lastSyncError();
    QString line;
    bool isError = false;
    if (setUpRunning || (on && controller.isSyncing())) {
        line = translateText(QStringLiteral("Syncing…"));
    } else if (error) {
        line = translateText(*error);
        isError = !on;
    } else if (on) {
        const std::optional<QDateTime> last = engine.lastSyncTime();
        line = last ? lastSyncedText(*last) : translateText(QStringLiteral("Sync is on."));
    }
    status->setText(line);
    status->setVisible(!line.isEmpty());
    status->setStyleSheet(isError ? QStringLiteral("color: %1;").arg(cssColor(scheme.error)) : QString());

    onButtons->setVisible(on);
    turnOnButton->setVisible(!on);
    syncNowButton->setText(translateText(QStringLiteral("Sync now")));
    syncNowButton->setIcon(materialIcon(QStringLiteral("sync"), scheme.onPrimary));
    syncNowButton->setEnabled(!controller.isSyncing() && !setUpRunning);
    turnOffButton->setText(translateText(QStringLiteral("Turn off on this device")));
    turnOffButton->setIcon(materialIcon(QStringLiteral("sync_disabled"), scheme.onSecondaryContainer));
    turnOffButton->setEnabled(!setUpRunning);
    newPasswordButton->setText(translateText(QStringLiteral("Forgot the password? Set a new one")));
    newPasswordButton->setIcon(materialIcon(QStringLiteral("lock_reset"), scheme.primary));
    newPasswordButton->setEnabled(!setUpRunning);
    turnOnButton->setText(translateText(QStringLiteral("Turn on sync")));
    turnOnButton->setIcon(materialIcon(QStringLiteral("sync"), scheme.onPrimary));
    turnOnButton->setEnabled(!setUpRunning);
}

QCoro::Task<void> SyncCard::openSyncSetup(bool reset) {
    AppController& app = controller;
    QPointer<SyncCard> card(this);
    // The outcome shows also when the user has left the settings screen meanwhile: on the card's page while it
    // is open, else on the page that held it.
    const QPointer<QWidget> host = messageBarHost(this);

    QPointer<SyncPasswordDialog> dialog = new SyncPasswordDialog(reset, window());
    fitDialogToContent(dialog);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog) co_return;
    const QString password = dialog->password();
    delete dialog.data();
    if (result != QDialog::Accepted) co_return;

    if (card) {
        setUpRunning = true;
        refresh();
    }
    QString message;
    try {
        co_await app.turnSyncOn(password, reset);
        message = translateText(QStringLiteral("Sync is on."));
    } catch (const SyncError& error) {
        message = translateText(error.message);
    } catch (const std::exception& error) {
        message = translateText(failureMessage(error));
    }
    if (card) {
        setUpRunning = false;
        refresh();
        showMessageBar(card, message);
    } else if (host) {
        showMessageBar(host, message);
    }
}

} // namespace morvane
