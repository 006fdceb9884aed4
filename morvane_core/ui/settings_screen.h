#pragma once

#include <QString>
#include <QTimer>
#include <array>
#include <functional>

#include <qcoro/qcorotask.h>

#include "morvane_core/json.h"
#include "morvane_core/ui/page.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace morvane {

class AppController;
class BusyIndicator;
class DropDown;
class FloatingLabelField;
class SwitchRow;
class SyncCard;

// The backup and restore of the records engine, which the core's screen does not reach by itself; the entry point
// hands them over.
struct DataActions {
    std::function<QCoro::Task<void>(AppController&)> saveBackup;
    // Shows its outcome, a failure included, through `showMessage`.
    std::function<QCoro::Task<void>(AppController&, std::function<void(const QString&)> showMessage)> restoreBackup;
};

// The settings keys of the business details, in the order of their fields.
inline const std::array<const char*, 5> businessDetailKeys = {"business", "address", "phone", "currency", "footer"};

// The shell's last entry: the language, the business details that head the printed documents, the two-decimals
// switch, backup, restore and sample data, and the sync card. Edits a copy of the settings taken when it opens,
// until "Save".
class SettingsScreen : public Page {
    Q_OBJECT
public:
    SettingsScreen(AppController& controller, DataActions actions, QWidget* parent = nullptr);

    AppController& controller;
    void refresh() override;

    // The trimmed fields (a blank one as the empty text) go into the copy, which replaces the settings with every
    // key it holds; then the settings are saved and "Saved." shows. A failed save passes its error on.
    QCoro::Task<void> saveBusinessSettings();

    const Json& workingSettings() const { return working; }
    SyncCard* syncCard() const { return sync; }
    // A backup, restore or sample data runs; the three buttons wait for it.
    bool dataActionRunning() const { return dataBusy; }
    // The notice of a data action that takes longer than a moment.
    bool showsProgress() const;

private:
    // The working copy and the field texts, from the database's settings.
    void takeSettings();
    QCoro::Task<void> runDataAction(QString progressText, std::function<QCoro::Task<void>()> action,
                                    bool longFromTheStart);
    void startDataAction(const QString& progressText, std::function<QCoro::Task<void>()> action,
                         bool longFromTheStart = false);
    void showProgress();
    void updateTexts();

    DataActions data;
    Json working = Json::object();
    bool dataBusy = false;
    QTimer progressDelay;

    QScrollArea* scroll = nullptr;
    QLabel* languageTitle = nullptr;
    DropDown* languageList = nullptr;
    QLabel* languageNote = nullptr;
    QLabel* businessTitle = nullptr;
    QLabel* businessNote = nullptr;
    std::array<FloatingLabelField*, 5> fields{};
    SwitchRow* decimalsSwitch = nullptr;
    QPushButton* saveButton = nullptr;
    QLabel* dataTitle = nullptr;
    QLabel* dataNote = nullptr;
    QPushButton* backupButton = nullptr;
    QPushButton* restoreButton = nullptr;
    QPushButton* sampleButton = nullptr;
    QWidget* progressRow = nullptr;
    BusyIndicator* progressSpinner = nullptr;
    QLabel* progressLabel = nullptr;
    SyncCard* sync = nullptr;
};

// Installs the settings screen as the shell's settings entry.
void installSettingsScreen(DataActions actions);

} // namespace morvane
