#include "morvane_core/ui/settings_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <qcoro/qcorotimer.h>
#include <tuple>
#include <utility>

#include "morvane_core/app_controller.h"
#include "morvane_core/formatting.h"
#include "morvane_core/record_database.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/busy_indicator.h"
#include "morvane_core/ui/floating_label_field.h"
#include "morvane_core/ui/flow_layout.h"
#include "morvane_core/ui/icons.h"
#include "morvane_core/ui/inputs.h"
#include "morvane_core/ui/message_bar.h"
#include "morvane_core/ui/screen_hooks.h"
#include "morvane_core/ui/switch_row.h"
#include "morvane_core/ui/sync_card.h"
#include "morvane_core/ui/theme.h"

namespace morvane {

namespace {

constexpr int columnWidth = 640;
// How long a data action may run before its notice shows.
constexpr int progressDelayMs = 400;
// A backup of this many records takes longer than a moment to build, and the build gives the loop no turn in
// which a delayed notice could appear, so it shows at once.
constexpr std::size_t longBackupRecords = 20000;

struct BusinessField {
    QString label;
    QString hint;
};

// In the order of businessDetailKeys.
std::array<BusinessField, 5> businessFields() {
    return {{{QStringLiteral("Business name"), QString()},
             {QStringLiteral("Address"), QString()},
             {QStringLiteral("Phone"), QString()},
             {QStringLiteral("Currency symbol"), QStringLiteral("Rs, $, AED, ₹, €")},
             {QStringLiteral("Note at the bottom of documents"), QStringLiteral("Thank you for your business.")}}};
}

class SectionDivider : public QWidget {
public:
    explicit SectionDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(40); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() / 2, width(), 1), currentTheme().scheme.outlineVariant);
    }
};

QLabel* sectionTitle(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(headingFont(label->font(), 1.15));
    return label;
}

QLabel* noteLine(const char* name, QWidget* parent, double scale = 1.0) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    setMuted(label);
    if (scale != 1.0) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * scale);
        label->setFont(font);
    }
    return label;
}

// A section's title and the note under it, added to the column.
std::pair<QLabel*, QLabel*> addSectionHeading(QBoxLayout* column, QWidget* holder, const char* title,
                                              const char* note) {
    QLabel* heading = sectionTitle(title, holder);
    column->addWidget(heading);
    column->addSpacing(4);
    QLabel* line = noteLine(note, holder);
    column->addWidget(line);
    return {heading, line};
}

QPushButton* actionButton(const char* name, const char* variant, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    if (variant) button->setProperty("variant", QString::fromLatin1(variant));
    button->setIconSize(QSize(20, 20));
    return button;
}

// The stored value as the field shows it: texts as they are, a number as its text.
QString settingText(const Json& settings, const char* key) {
    const auto it = settings.find(key);
    if (it == settings.end() || it->is_null()) return QString();
    return textForm(*it);
}

QCoro::Task<void> chooseLanguage(AppController& controller, QString code) {
    co_await setLanguage(code);
    emit controller.changed();
}

std::size_t recordCount(AppController& controller) {
    std::size_t count = 0;
    for (const TableDefinition& table : controller.definition.tables)
        count += controller.database.table(table.key).size();
    return count;
}

} // namespace

SettingsScreen::SettingsScreen(AppController& appController, DataActions actions, QWidget* parent)
    : Page(parent), controller(appController), data(std::move(actions)) {
    setObjectName(QStringLiteral("settingsScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("scrollContent"));
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(20, 20, 20, 20);
    auto* holder = new QWidget(content);
    holder->setMaximumWidth(columnWidth);
    row->addWidget(holder, 1, Qt::AlignTop);
    row->addStretch(0);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    languageTitle = sectionTitle("languageTitle", holder);
    column->addWidget(languageTitle);
    column->addSpacing(8);
    languageList = new DropDown(holder);
    languageList->setObjectName(QStringLiteral("languageList"));
    for (const LanguageEntry& language : supportedLanguages())
        languageList->addItem(language.nativeName, language.code);
    connect(languageList, &QComboBox::activated, this, [this](int index) {
        if (index < 0) return;
        runDetached(chooseLanguage(controller, languageList->itemData(index).toString()), messageBarFor(this),
                    "choosing a language");
    });
    column->addWidget(languageList);
    column->addSpacing(4);
    languageNote = noteLine("languageNote", holder, 0.9);
    column->addWidget(languageNote);
    column->addWidget(new SectionDivider(holder));

    std::tie(businessTitle, businessNote) = addSectionHeading(column, holder, "businessTitle", "businessNote");
    column->addSpacing(16);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) column->addSpacing(12);
        fields[i] = new FloatingLabelField(holder);
        fields[i]->setObjectName(QStringLiteral("field_") + QString::fromLatin1(businessDetailKeys[i]));
        column->addWidget(fields[i]);
    }
    column->addSpacing(8);
    decimalsSwitch = new SwitchRow(holder);
    decimalsSwitch->setObjectName(QStringLiteral("decimalsSwitch"));
    // Into the copy only; "Save" stores it.
    connect(decimalsSwitch, &QAbstractButton::toggled, this, [this](bool on) { working["decimals"] = on ? 2 : 0; });
    column->addWidget(decimalsSwitch);
    column->addSpacing(8);
    saveButton = actionButton("saveSettingsButton", "filled", holder);
    connect(saveButton, &QPushButton::clicked, this,
            [this] { runDetached(saveBusinessSettings(), messageBarFor(this), "saving the settings"); });
    column->addWidget(saveButton, 0, Qt::AlignLeading);
    column->addWidget(new SectionDivider(holder));

    std::tie(dataTitle, dataNote) = addSectionHeading(column, holder, "dataTitle", "dataNote");
    column->addSpacing(12);
    auto* buttons = new QWidget(holder);
    auto* flow = new FlowLayout(buttons, 10, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    backupButton = actionButton("saveBackupButton", nullptr, buttons);
    restoreButton = actionButton("restoreBackupButton", nullptr, buttons);
    sampleButton = actionButton("sampleDataButton", nullptr, buttons);
    flow->addWidget(backupButton);
    flow->addWidget(restoreButton);
    flow->addWidget(sampleButton);
    column->addWidget(buttons);
    connect(backupButton, &QPushButton::clicked, this, [this] {
        if (!data.saveBackup) return;
        startDataAction(
            translateText(QStringLiteral("Saving the backup…")), [this] { return data.saveBackup(controller); },
            recordCount(controller) >= longBackupRecords);
    });
    connect(restoreButton, &QPushButton::clicked, this, [this] {
        if (!data.restoreBackup) return;
        startDataAction(translateText(QStringLiteral("Restoring the backup…")), [this] {
            QPointer<SettingsScreen> screen(this);
            return data.restoreBackup(controller, [screen](const QString& text) {
                if (screen) showMessageBar(screen, text);
            });
        });
    });
    connect(sampleButton, &QPushButton::clicked, this, [this] {
        startDataAction(translateText(QStringLiteral("Adding the sample data…")), controller.addSampleDataAction());
    });

    progressRow = new QWidget(holder);
    progressRow->setObjectName(QStringLiteral("dataProgress"));
    auto* progressLine = new QHBoxLayout(progressRow);
    progressLine->setContentsMargins(0, 12, 0, 0);
    progressLine->setSpacing(12);
    progressSpinner = new BusyIndicator(progressRow);
    progressSpinner->setFixedSize(28, 28);
    progressLabel = new QLabel(progressRow);
    progressLabel->setObjectName(QStringLiteral("dataProgressText"));
    progressLine->addWidget(progressSpinner);
    progressLine->addWidget(progressLabel, 1);
    progressRow->hide();
    column->addWidget(progressRow);
    progressDelay.setSingleShot(true);
    progressDelay.setInterval(progressDelayMs);
    connect(&progressDelay, &QTimer::timeout, this, &SettingsScreen::showProgress);
    column->addWidget(new SectionDivider(holder));

    sync = new SyncCard(controller, holder);
    column->addWidget(sync);
    column->addStretch(1);

    scroll->setWidget(content);
    outer->addWidget(scroll);
    takeSettings();
    refresh();
}

void SettingsScreen::takeSettings() {
    const Json& settings = controller.database.settings;
    working = settings.is_object() ? settings : Json::object();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const char* key = businessDetailKeys[i];
        const auto stored = working.find(key);
        const bool none = stored == working.end() || stored->is_null();
        fields[i]->setText(none && QLatin1String(key) == QLatin1String("currency") ? moneyFormatter(controller).currency
                                                                                   : settingText(working, key));
    }
    // What was stored, whatever its type, decides the switch; turning it is what writes the key.
    const QSignalBlocker quiet(decimalsSwitch);
    const auto decimals = working.find("decimals");
    decimalsSwitch->setChecked(decimals != working.end() && decimals->is_number() && decimals->get<double>() == 2);
}

void SettingsScreen::refresh() {
    const int scrolled = scroll->verticalScrollBar()->value();
    updateTexts();
    sync->refresh();
    scroll->verticalScrollBar()->setValue(scrolled);
}

void SettingsScreen::updateTexts() {
    const ColorScheme& scheme = currentTheme().scheme;
    languageTitle->setText(translateText(QStringLiteral("Language")));
    {
        const QSignalBlocker quiet(languageList);
        languageList->setCurrentIndex(languageList->findData(languageByCode(CurrentLanguage::instance().code()).code));
    }
    languageNote->setText(translateText(
        QStringLiteral("Printed documents stay in English so they can be read by customers and banks everywhere.")));
    businessTitle->setText(translateText(QStringLiteral("Business details")));
    businessNote->setText(translateText(QStringLiteral("Printed at the top of receipts, statements and reports.")));
    const auto labels = businessFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        fields[i]->setLabel(translateText(labels[i].label));
        fields[i]->setHint(labels[i].hint.isEmpty() ? QString() : translateText(labels[i].hint));
    }
    decimalsSwitch->setText(translateText(QStringLiteral("Show 2 decimal places")));
    saveButton->setText(translateText(QStringLiteral("Save")));
    saveButton->setIcon(materialIcon(QStringLiteral("check"), scheme.onPrimary));
    dataTitle->setText(translateText(QStringLiteral("Your data")));
    dataNote->setText(translateText(
        QStringLiteral("Everything stays on this device. Make a backup regularly and keep it somewhere safe.")));
    backupButton->setText(translateText(QStringLiteral("Save backup")));
    backupButton->setIcon(materialIcon(QStringLiteral("save_alt"), scheme.onSecondaryContainer));
    restoreButton->setText(translateText(QStringLiteral("Restore backup")));
    restoreButton->setIcon(materialIcon(QStringLiteral("restore"), scheme.onSecondaryContainer));
    sampleButton->setText(translateText(QStringLiteral("Add sample data")));
    sampleButton->setIcon(materialIcon(QStringLiteral("auto_awesome"), scheme.primary));
    sampleButton->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; }"
                       "QPushButton:hover { background: %3; } QPushButton:disabled { color: %4; border-color: %5; }")
            .arg(cssColor(scheme.primary), cssColor(withOpacity(scheme.outline, 0.7)),
                 cssColor(withOpacity(scheme.primary, 0.08)), cssColor(withOpacity(scheme.onSurface, 0.38)),
                 cssColor(withOpacity(scheme.onSurface, 0.12))));
    for (QPushButton* button : {backupButton, restoreButton, sampleButton})
        button->setEnabled(!dataBusy);
}

QCoro::Task<void> SettingsScreen::saveBusinessSettings() {
    QPointer<SettingsScreen> screen(this);
    AppController& app = controller;
    for (std::size_t i = 0; i < fields.size(); ++i)
        working[businessDetailKeys[i]] = toUtf8(fields[i]->text().trimmed());
    app.database.settings = working;
    app.database.changed.add(settingsDocumentName);
    co_await app.saveChangedDocuments();
    if (screen) showMessageBar(screen, translateText(QStringLiteral("Saved.")));
}

bool SettingsScreen::showsProgress() const { return !progressRow->isHidden(); }

void SettingsScreen::showProgress() {
    if (!dataBusy) return;
    progressRow->show();
}

void SettingsScreen::startDataAction(const QString& progressText, std::function<QCoro::Task<void>()> action,
                                     bool longFromTheStart) {
    if (dataBusy) return;
    runDetached(runDataAction(progressText, std::move(action), longFromTheStart), messageBarFor(this), "a data action");
}

QCoro::Task<void> SettingsScreen::runDataAction(QString progressText, std::function<QCoro::Task<void>()> action,
                                                bool longFromTheStart) {
    QPointer<SettingsScreen> screen(this);
    const Json settingsBefore = controller.database.settings;
    dataBusy = true;
    progressLabel->setText(progressText);
    updateTexts();
    if (longFromTheStart) {
        showProgress();
        // The work that follows holds the loop; the notice is drawn first.
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
    } else {
        progressDelay.start();
    }
    std::exception_ptr failure;
    try {
        if (screen) {
            const auto run = action;
            co_await run();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (screen) {
        progressDelay.stop();
        progressRow->hide();
        dataBusy = false;
        // A restore replaced the settings under the copy: the fields show what was restored, so that "Save" does
        // not put the old details back.
        if (controller.database.settings != settingsBefore) takeSettings();
        refresh();
    }
    if (failure) std::rethrow_exception(failure);
}

void installSettingsScreen(DataActions actions) {
    screenHooks().settingsScreen = [actions = std::move(actions)](AppController& controller) -> Page* {
        return new SettingsScreen(controller, actions);
    };
}

} // namespace morvane
