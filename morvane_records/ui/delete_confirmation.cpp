/*
 * Asks for confirmation and then deletes a record. The coroutine opens the dialog, waits for its
 * answer, waits for the deletion, and closes the detail page if that succeeded. The page can
 * disappear during either wait, so a guarded pointer to it is checked after each one.
 */
#include "morvane_records/ui/delete_confirmation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "morvane_core/app_controller.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/dialogs.h"
#include "morvane_core/ui/page.h"
#include "morvane_core/ui/theme.h"
#include "morvane_records/record_changes.h"
#include "morvane_records/record_values.h"
#include "morvane_records/ui/failure_messages.h"

namespace morvane {

DeleteConfirmation::DeleteConfirmation(const QString& title, const QString& text, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("deleteConfirmation"));
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(10);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setFont(headingFont(heading->font(), 1.25));
    heading->setWordWrap(true);
    // The texts can contain a record's title; plain text shows characters such as < as typed
    // instead of reading them as markup.
    heading->setTextFormat(Qt::PlainText);
    auto* message = new QLabel(text, this);
    message->setObjectName(QStringLiteral("dialogText"));
    message->setWordWrap(true);
    message->setTextFormat(Qt::PlainText);
    message->setMinimumWidth(360);
    column->addWidget(heading);
    column->addWidget(message);
    column->addSpacing(10);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancel = new QPushButton(translateText(QStringLiteral("Cancel")), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setProperty("variant", QStringLiteral("text"));
    // The two buttons close the dialog with opposite answers, and confirmAndDeleteRecord receives
    // the answer from awaitDialog.
    connect(cancel, &QPushButton::clicked, this, [this] { closeDialogNo(this); });
    remove = new QPushButton(translateText(QStringLiteral("Delete")), this);
    remove->setObjectName(QStringLiteral("deleteButton"));
    remove->setProperty("variant", QStringLiteral("danger"));
    connect(remove, &QPushButton::clicked, this, [this] { closeDialogYes(this); });
    buttons->addWidget(cancel);
    buttons->addWidget(remove);
    column->addLayout(buttons);
    // The default button takes Enter and the focused one takes Space, so both are set to Cancel.
    cancel->setDefault(true);
    cancel->setFocus();
}

// The record is taken by value so that the coroutine keeps its own copy across the waits. The
// controller is held by reference and must outlive them.
QCoro::Task<void> confirmAndDeleteRecord(QWidget* detailScreen, AppController& controller, Record record) {
    // QPointer turns null when the widget is destroyed, whereas detailScreen itself would dangle
    // after a wait.
    QPointer<QWidget> screen(detailScreen);
    const TableDefinition& table = tableByKey(controller.definition, record.tableKey);
    // Lower-cased after translation because it stands inside a sentence: a title "Invoice" gives
    // "Delete this invoice?".
    const QString what = translateText(table.singularTitle).toLower();
    auto* dialog = new DeleteConfirmation(
        translateText(QStringLiteral("Delete this {what}?"), {{QStringLiteral("what"), toUtf8(what)}}),
        translateText(QStringLiteral("{name} will be removed from this device. This cannot be undone."),
                      {{QStringLiteral("name"), toUtf8(recordTitle(controller, &record))}}),
        detailScreen->window());
    const bool yes = co_await awaitDialog(dialog);
    if (!yes || !screen) co_return;
    QCoro::Task<void> deleting = deleteRecord(controller, record);
    // A false result leaves the page open with the record still in view.
    if (!co_await showingFailures(screen, std::move(deleting))) co_return;
    // Checked again, as the page may have gone while the deletion ran.
    if (screen) closePage(screen);
}

} // namespace morvane
