#pragma once

#include <QString>
#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "morvane_core/ui/page.h"
#include "morvane_records/schema.h"

class QScrollArea;
class QToolButton;

namespace morvane {

class AppController;

// Opens the click-to-chat address of a reminder. The application's own opener, set by the entry point; while
// none is set the reminder button does nothing.
using ReminderOpener = std::function<QCoro::Task<void>(Reminder)>;
ReminderOpener& reminderOpener();
// The decimal digits in a phone text.
int phoneDigitCount(const QString& phone);

// Runs a record action for the record shown on `context`'s page. The message of a UserError shows in that
// page's message bar for 4 seconds; so does the text of any other failure (a failed write of the documents
// above all: the change then lives only in memory). Nothing shows once the page is closed.
QCoro::Task<void> runRecordAction(RecordAction action, QWidget* context, AppController& controller, Record record);
// Builds the template's document for the record and hands it to the print service (preview, print, PDF).
QCoro::Task<void> printRecordDocument(AppController& controller, DocumentTemplate document, Record record);

// One record in full: its badge, its fields, its computed columns, the buttons of its table's actions and
// documents and the reminder, the detail sections, and the lists of its child records; "Edit" and "Delete" in
// the header. It holds the table key and id and finds the record again whenever it is refreshed, so it shows
// the stored state and turns into "Deleted" when the record goes.
class RecordDetailScreen : public TitledPage {
    Q_OBJECT
public:
    RecordDetailScreen(AppController& controller, QString tableKey, QString recordId, QWidget* parent = nullptr);

    AppController& controller;
    const QString tableKey;
    const QString recordId;

    bool showsDeleted() const { return deleted; }
    // The tables whose parent field refers to this record's table, in definition order.
    std::vector<const TableDefinition*> childTables() const;
    // The ids of a child table's records of this record, in the order shown.
    std::vector<QString> childRecordIds(const TableDefinition& child, const Record& record) const;
    void addChildRecord(const TableDefinition& child, const Record& record);
    void editRecord();
    void deleteRecordAsked();
    void refresh() override;

private:
    void rebuild();
    QWidget* buildBody(const TableDefinition& table, const Record& record);
    QWidget* childRecordsSection(const TableDefinition& child, const Record& record, QWidget* parent);

    QToolButton* editButton = nullptr;
    QToolButton* deleteButton = nullptr;
    QScrollArea* scroll = nullptr;
    bool deleted = false;
};

} // namespace morvane
