/*
 * Offers an update once a detached check has found a version, and leads the user to the installer.
 * The constructor starts the check through fetchInto(), whose result lands in `latest`; that value
 * decides both whether the button is visible and whether a click opens UpdateDialog. The dialog
 * gets its own copy of the version and, when the user accepts, hands the installer's address to
 * the platform's launcher. The check, the running version and the address come from screenHooks().
 */
#include "morvane_core/ui/update_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "morvane_core/detached_task.h"
#include "morvane_core/logging.h"
#include "morvane_core/platform.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/dialogs.h"
#include "morvane_core/ui/icons.h"
#include "morvane_core/ui/screen_hooks.h"
#include "morvane_core/ui/theme.h"

namespace morvane {

namespace {
const QColor updateOrange(0xFF, 0x98, 0x00);

// Arguments are taken by value because the coroutine can outlive the call that started it. The
// QPointer turns null if the button is destroyed during the wait, and `done` is then skipped.
QCoro::Task<void> fetchInto(QPointer<UpdateButton> button, QString slug,
                            std::function<void(UpdateButton*, std::optional<QString>)> done) {
    std::optional<QString> version;
    try {
        version = co_await screenHooks().latestVersion(slug);
    } catch (const std::exception& error) {
        // The check never reports a failure: no button.
        qCWarning(lcPlatform) << "version check failed:" << error.what();
        version.reset();
    }
    if (button) done(button, version);
}
} // namespace

UpdateButton::UpdateButton(QString productSlug, QWidget* parent) : QPushButton(parent), slug(std::move(productSlug)) {
    setObjectName(QStringLiteral("updateButton"));
    setProperty("variant", QStringLiteral("update"));
    setIconSize(QSize(20, 20));
    setIcon(materialIcon(QStringLiteral("system_update"), updateOrange));
    // Hidden before startCheck(): a check that finishes without waiting shows the button during
    // that call, and a later hide() would undo it.
    hide();
    connect(this, &QPushButton::clicked, this, [this] {
        if (!latest) return;
        UpdateDialog dialog(*latest, slug, window());
        fitDialogToContent(&dialog);
        dialog.exec();
    });
    startCheck();
    refresh();
}

void UpdateButton::startCheck() {
    // Without the hook `latest` stays empty and the button hidden.
    if (!screenHooks().latestVersion) return;
    const auto show = [](UpdateButton* button, std::optional<QString> version) {
        button->latest = std::move(version);
        button->setVisible(button->latest.has_value());
    };
    // The check never reports a failure to the user.
    runDetached(fetchInto(this, slug, show), {}, "the update check");
}

void UpdateButton::refresh() { setText(translateText(QStringLiteral("Update"))); }

QString UpdateDialog::messageText(const QString& version, const QString& current) {
    // Two sentences translated apart and joined by a space: for 2.1.0 over 2.0.4 the English text
    // begins "Version 2.1.0 is ready (you have 2.0.4)."
    return translateText(QStringLiteral("Version {v} is ready (you have {cur})."),
                         {{QStringLiteral("v"), toUtf8(version)}, {QStringLiteral("cur"), toUtf8(current)}}) +
           QLatin1Char(' ') +
           translateText(
               QStringLiteral("Download it and install it over this version; your records stay as they are."));
}

UpdateDialog::UpdateDialog(QString version, QString productSlug, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("updateDialog"));
    setWindowTitle(translateText(QStringLiteral("Update available")));
    setMinimumWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    auto* title = new QLabel(translateText(QStringLiteral("Update available")), this);
    title->setFont(headingFont(title->font(), 1.4));
    column->addWidget(title);
    auto* message = new QLabel(messageText(version, screenHooks().currentVersion), this);
    message->setObjectName(QStringLiteral("updateMessage"));
    message->setWordWrap(true);
    // Keeps QLabel from guessing the format: a version holding markup characters is shown
    // literally.
    message->setTextFormat(Qt::PlainText);
    column->addWidget(message);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* later = new QPushButton(translateText(QStringLiteral("Later")), this);
    later->setObjectName(QStringLiteral("laterButton"));
    later->setProperty("variant", QStringLiteral("text"));
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    auto* download = new QPushButton(translateText(QStringLiteral("Download update")), this);
    download->setObjectName(QStringLiteral("downloadButton"));
    download->setProperty("variant", QStringLiteral("filled"));
    // Closes the dialog first, with the same result as Later, so exec() tells the caller nothing
    // about the choice. When the hook or the launcher is missing, closing is all that happens. The
    // slug is captured by value, as the parameter ends with the constructor.
    connect(download, &QPushButton::clicked, this, [this, productSlug] {
        reject();
        const auto& address = screenHooks().installerAddress;
        const auto& launcher = platform().urlLauncher;
        // A failure to open the address is not reported to the user.
        if (address && launcher) runDetached(launcher->launch(address(productSlug)), {}, "opening the download page");
    });
    buttons->addWidget(later);
    buttons->addWidget(download);
    column->addLayout(buttons);
}

} // namespace morvane
