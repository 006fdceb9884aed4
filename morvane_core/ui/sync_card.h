#pragma once

#include <QDialog>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;

namespace morvane {

class AppController;

// Asks for the sync password: to turn sync on (reset false) or to set a new one (reset true). Closes accepted by
// its confirm button, the default one (Enter), and rejected by Cancel or Escape.
class SyncPasswordDialog : public QDialog {
    Q_OBJECT
public:
    SyncPasswordDialog(bool reset, QWidget* parent = nullptr);
    // What was typed, exactly (not trimmed).
    QString password() const;
    QLineEdit* passwordField() const { return field; }

private:
    QLineEdit* field = nullptr;
};

// The sync section at the end of the settings screen: what sync does, its status and its buttons. Shows the
// controller's and the sync engine's state at every refresh.
class SyncCard : public QWidget {
    Q_OBJECT
public:
    explicit SyncCard(AppController& controller, QWidget* parent = nullptr);
    AppController& controller;

    void refresh();
    // The status line while sync is on, the error line while it is off; empty when neither shows.
    QString statusText() const;
    // While a set-up runs the card shows it and takes no second one.
    bool settingUp() const { return setUpRunning; }

    // Asks for the password and turns sync on with it (a new shared copy when `reset`); the outcome goes to the
    // card's message bar.
    QCoro::Task<void> openSyncSetup(bool reset = false);

private:
    QLabel* title = nullptr;
    QLabel* description = nullptr;
    QLabel* status = nullptr;
    QWidget* onButtons = nullptr;
    QPushButton* syncNowButton = nullptr;
    QPushButton* turnOffButton = nullptr;
    QPushButton* newPasswordButton = nullptr;
    QPushButton* turnOnButton = nullptr;
    bool setUpRunning = false;
};

// "Sync is on. Last synced {time}." with the local time of day as 09:05.
QString lastSyncedText(const QDateTime& when);

} // namespace morvane
