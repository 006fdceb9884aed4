/*
 * Shows one stored record as a scrolling page and starts the work its buttons ask for. Of the
 * record, the screen keeps only the table key and id: rebuild() looks it up, throws the old body
 * away and, while the record exists, has buildBody() make a new one, so the constructor and each
 * refresh take the same path. The table definition decides what appears, through optional
 * callbacks that are tested before use. Buttons in the body hold copies of what was drawn; edit
 * and delete look the record up again. Actions, prints, reminders and deletions run detached.
 */
#include "morvane_records/ui/record_detail_screen.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

#include "morvane_core/app_controller.h"
#include "morvane_core/formatting.h"
#include "morvane_core/logging.h"
#include "morvane_core/translation.h"
#include "morvane_core/ui/flow_layout.h"
#include "morvane_core/ui/icons.h"
#include "morvane_core/ui/message_bar.h"
#include "morvane_core/ui/theme.h"
#include "morvane_records/print/print_document.h"
#include "morvane_records/record_values.h"
#include "morvane_records/report_cells.h"
#include "morvane_records/ui/delete_confirmation.h"
#include "morvane_records/ui/empty_state_view.h"
#include "morvane_records/ui/failure_messages.h"
#include "morvane_records/ui/record_form_screen.h"
#include "morvane_records/ui/record_list_row.h"
#include "morvane_records/ui/record_list_screen.h"
#include "morvane_records/ui/record_rows_view.h"
#include "morvane_records/ui/report_table_view.h"

namespace morvane {

namespace {
constexpr int cellWidth = 250;
// A phone text with fewer digits than this gets no reminder button; "12-34 567" has exactly 7.
constexpr int minimumReminderDigits = 7;

QLabel* sectionHeading(const QString& text, QWidget* parent) {
    auto* heading = new QLabel(text, parent);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    heading->setFont(headingFont(heading->font(), 1.15));
    heading->setTextFormat(Qt::PlainText);
    return heading;
}

// One label and value of the record: the label small and muted, the value (or "—") below it, bold in the
// highlight colour when there is one.
QWidget* detailCell(const QString& label, const QString& value, const std::optional<QColor>& highlight,
                    QWidget* parent) {
    auto* cell = new QWidget(parent);
    cell->setObjectName(QStringLiteral("detailCell"));
    cell->setFixedWidth(cellWidth);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(2);
    auto* name = new QLabel(translateText(label), cell);
    name->setObjectName(QStringLiteral("cellLabel"));
    QFont small = name->font();
    small.setPointSizeF(small.pointSizeF() * 0.88);
    name->setFont(small);
    name->setWordWrap(true);
    setMuted(name);
    auto* text = new QLabel(value.isEmpty() ? QStringLiteral("\u2014") : value, cell);
    text->setObjectName(QStringLiteral("cellValue"));
    text->setWordWrap(true);
    // Without this the label would guess the format, and a value that looks like markup would be
    // rendered as markup.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Selectable text takes its direction from its first letter; it stands at the reading direction's start all
    // the same, as the label above it does.
    text->setAlignment(Qt::AlignTop | leadingEdge(parent->layoutDirection() == Qt::RightToLeft));
    if (highlight) {
        QFont bold = text->font();
        bold.setWeight(QFont::Bold);
        text->setFont(bold);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(*highlight)));
    }
    column->addWidget(name);
    column->addWidget(text);
    return cell;
}

QFrame* card(QWidget* parent, const QString& name) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setProperty("card", true);
    return frame;
}

QPushButton* actionButton(const QString& text, const QString& icon, const QString& variant, const QColor& iconColour,
                          QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setIcon(materialIcon(icon, iconColour));
    button->setIconSize(QSize(20, 20));
    if (!variant.isEmpty()) button->setProperty("variant", variant);
    return button;
}
} // namespace

// One opener for the whole program, created empty at the first call; the reference lets the caller
// replace it.
ReminderOpener& reminderOpener() {
    static ReminderOpener opener;
    return opener;
}

// Counts only 0 to 9, so spaces, signs and digits of other scripts add nothing: "+12 (34) 567"
// gives 7.
int phoneDigitCount(const QString& phone) {
    return static_cast<int>(std::count_if(phone.begin(), phone.end(),
                                          [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }));
}

// The action and the record are taken by value so that they live in the coroutine's frame until
// the work ends; if `action.run` holds a coroutine lambda, its captures live in that function
// object, not in the task. An action without a function ends at once.
QCoro::Task<void> runRecordAction(RecordAction action, QWidget* context, AppController& controller, Record record) {
    if (!action.run) co_return;
    ActionContext actionContext{context, &controller, std::move(record)};
    // A coroutine started here runs up to its first suspension; an exception from inside it is
    // kept in the task and comes out in showingFailures(), which awaits it.
    QCoro::Task<void> running = action.run(std::move(actionContext));
    co_await showingFailures(QPointer<QWidget>(context), std::move(running));
}

// Builds the document from the record copy and the database as they are at the call, then waits
// for the printing. It catches nothing: a failure goes on to whoever awaits or runs the task.
QCoro::Task<void> printRecordDocument(AppController& controller, DocumentTemplate document, Record record) {
    if (!document.builder) co_return;
    co_await printDocument(controller, document.builder(record, controller.database));
}

RecordDetailScreen::RecordDetailScreen(AppController& appController, QString table, QString id, QWidget* parent)
    : TitledPage(QString(), parent), controller(appController), tableKey(std::move(table)), recordId(std::move(id)) {
    setObjectName(QStringLiteral("recordDetailPage"));
    editButton = new QToolButton(this);
    editButton->setObjectName(QStringLiteral("editButton"));
    editButton->setIconSize(QSize(22, 22));
    connect(editButton, &QToolButton::clicked, this, &RecordDetailScreen::editRecord);
    deleteButton = new QToolButton(this);
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    deleteButton->setIconSize(QSize(22, 22));
    connect(deleteButton, &QToolButton::clicked, this, &RecordDetailScreen::deleteRecordAsked);
    headerActions()->addWidget(editButton);
    headerActions()->addWidget(deleteButton);

    body()->setContentsMargins(0, 0, 0, 0);
    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("detailScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body()->addWidget(scroll);
    scrollWithKeys(scroll);
    // Last, because it uses both header buttons and the scroll area; it also sets the title, left
    // empty above.
    rebuild();
}

void RecordDetailScreen::refresh() {
    TitledPage::refresh();
    rebuild();
}

// A table counts as a child when its parent field exists and is a reference to this screen's
// table; a parent field that points to another table leaves it out. The pointers lead into the
// controller's definition, so they hold only while its list of tables is unchanged.
std::vector<const TableDefinition*> RecordDetailScreen::childTables() const {
    std::vector<const TableDefinition*> children;
    for (const TableDefinition& table : controller.definition.tables) {
        if (!table.parentField) continue;
        const FieldDefinition* parent = fieldByKey(table, *table.parentField);
        if (parent && parent->type == FieldType::ref && parent->referenceTable == tableKey) children.push_back(&table);
    }
    return children;
}

// Finds the records whose parent field holds this record's id. `child.parentField` must be set, as
// it is for the tables childTables() returns.
std::vector<QString> RecordDetailScreen::childRecordIds(const TableDefinition& child, const Record& record) const {
    std::vector<Record> records =
        recordsWhere(controller.database, child.key, *child.parentField, Value(toUtf8(record.id)));
    if (child.newestFirst) {
        // By the number texts, greatest first; records without a number come last.
        const QString number = QStringLiteral("number");
        // The comparison is of text, not of amounts: "0012" comes before "0009". Records with
        // equal numbers keep the order recordsWhere() gave them.
        std::stable_sort(records.begin(), records.end(), [&number](const Record& a, const Record& b) {
            return QString::compare(recordText(a, number), recordText(b, number)) > 0;
        });
    }
    std::vector<QString> ids;
    ids.reserve(records.size());
    for (const Record& r : records)
        ids.push_back(r.id);
    return ids;
}

// Replaces the whole body with one made from the stored record, or with the "Deleted" notice when
// the id is no longer found. Focus, its mark and the scroll position are read first, since
// deleting the old body destroys the focused control inside it.
void RecordDetailScreen::rebuild() {
    const Record* record = findRecord(controller.database, tableKey, recordId);
    const TableDefinition& table = tableByKey(controller.definition, tableKey);
    deleted = record == nullptr;
    editButton->setVisible(!deleted);
    deleteButton->setVisible(!deleted);

    // The same control keeps the keyboard across the rebuild, and the reading position stays.
    QWidget* focused = QApplication::focusWidget();
    // Only a control inside the old body needs this; the header buttons outlive the rebuild. It is
    // remembered by object name, because the new body has a new widget under the same name.
    const QString focusedName =
        focused && scroll->widget() && scroll->widget()->isAncestorOf(focused) ? focused->objectName() : QString();
    const bool focusMarked = hasFocusMark(focused);
    const int position = scroll->verticalScrollBar()->value();

    QWidget* content = nullptr;
    if (deleted) {
        setTitle(QString());
        content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->addWidget(new EmptyStateView(table.icon, translateText(QStringLiteral("Deleted")), QString(), content));
        column->addStretch(1);
    } else {
        setTitle(translateText(table.singularTitle) + QStringLiteral(" \u00B7 ") + recordTitle(controller, record));
        editButton->setIcon(materialIcon(QStringLiteral("edit"), currentTheme().scheme.onSurface));
        editButton->setToolTip(translateText(QStringLiteral("Edit")));
        deleteButton->setIcon(materialIcon(QStringLiteral("delete"), currentTheme().scheme.onSurface));
        deleteButton->setToolTip(translateText(QStringLiteral("Delete")));
        content = buildBody(table, *record);
    }
    content->setObjectName(QStringLiteral("scrollContent"));
    delete scroll->takeWidget();
    scroll->setWidget(content);
    // The content gets its size before the position is restored, because a scroll bar clamps the
    // value to its range: with a range of 0 to 0, a position of 400 would become 0. A body that is
    // now shorter ends at its new maximum.
    content->adjustSize();
    scroll->verticalScrollBar()->setValue(position);
    if (!focusedName.isEmpty()) {
        // The control may be gone, for instance an action that is no longer shown; takeFocus() is
        // the fallback then. The focus reason depends on whether the old control showed its mark.
        if (auto* again = content->findChild<QWidget*>(focusedName))
            again->setFocus(focusMarked ? Qt::TabFocusReason : Qt::OtherFocusReason);
        else
            takeFocus();
    }
}

// The returned widget has no parent: rebuild() hands it to the scroll area, which then owns it.
// The click handlers below outlive this call, so they copy the record instead of holding the
// reference into the database.
QWidget* RecordDetailScreen::buildBody(const TableDefinition& table, const Record& record) {
    const Theme& theme = currentTheme();
    RecordDatabase& database = controller.database;
    const std::optional<Badge> badge = table.badge ? table.badge(record, database) : std::nullopt;
    const std::optional<Reminder> reminder =
        table.reminder ? table.reminder(record, database, moneyFormatter(controller)) : std::nullopt;

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(0);

    if (badge) {
        column->addWidget(new StatusBadge(badge->text, badge->colour, content), 0, Qt::AlignLeading);
        column->addSpacing(12);
    }

    QFrame* fields = card(content, QStringLiteral("detailCard"));
    auto* fieldFlow = new FlowLayout(fields, 16, 0);
    fieldFlow->setContentsMargins(16, 10, 16, 10);
    // Cells in a row can differ in height when a value wraps; aligned at the top, their labels
    // stay level.
    const auto addCell = [](FlowLayout* flow, QWidget* cell) {
        flow->addWidget(cell);
        flow->setAlignment(cell, Qt::AlignTop);
    };
    if (table.numberPrefix)
        addCell(fieldFlow, detailCell(QStringLiteral("Number"), recordText(record, QStringLiteral("number")),
                                      std::nullopt, fields));
    for (const FieldDefinition& field : table.fields)
        addCell(fieldFlow,
                detailCell(field.label, fieldDisplayText(controller, record, field.key), std::nullopt, fields));
    column->addWidget(fields);

    if (!table.listColumns.empty()) {
        column->addSpacing(12);
        QFrame* columns = card(content, QStringLiteral("columnCard"));
        // The rule names this frame, so the cells inside do not take on its background; a bare
        // `background` would apply to them too.
        columns->setStyleSheet(QStringLiteral("QFrame#columnCard { background: %1; border: none; }")
                                   .arg(cssColor(withOpacity(theme.scheme.primaryContainer, 0.35))));
        auto* columnFlow = new FlowLayout(columns, 16, 0);
        columnFlow->setContentsMargins(16, 10, 16, 10);
        for (const ListColumn& listColumn : table.listColumns) {
            // A column without a value function gives an empty cell rather than being left out, so
            // its label still shows.
            const Cell value = listColumn.value ? listColumn.value(record, database) : Cell();
            const std::optional<QColor> highlight =
                listColumn.highlight ? listColumn.highlight(record, database) : std::nullopt;
            addCell(columnFlow,
                    detailCell(listColumn.label, cellText(controller, value, listColumn.money), highlight, columns));
        }
        column->addWidget(columns);
    }

    column->addSpacing(8);
    auto* buttons = new QWidget(content);
    buttons->setObjectName(QStringLiteral("detailButtons"));
    auto* buttonFlow = new FlowLayout(buttons, 8, 8);
    buttonFlow->setContentsMargins(0, 8, 0, 0);
    for (std::size_t i = 0; i < table.actions.size(); ++i) {
        const RecordAction& action = table.actions[i];
        // `shown` is asked only while the body is built, so a change in its answer appears at the
        // next rebuild; an action without it gets its button regardless.
        if (action.shown && !action.shown(record, database)) continue;
        QPushButton* button = actionButton(translateText(action.label), action.icon, QString(),
                                           theme.scheme.onSecondaryContainer, buttons);
        // Named by place in the definition, not among the visible buttons: with action 0 hidden,
        // the next is still "action_1", so rebuild() returns focus to the same action.
        button->setObjectName(QStringLiteral("action_%1").arg(i));
        connect(button, &QPushButton::clicked, this, [this, action, record] {
            runDetached(runRecordAction(action, this, controller, record), messageBarFor(this), "a record action");
        });
        buttonFlow->addWidget(button);
    }
    for (std::size_t i = 0; i < table.documents.size(); ++i) {
        const DocumentTemplate& document = table.documents[i];
        QPushButton* button = actionButton(translateText(document.title), QStringLiteral("print"),
                                           QStringLiteral("outlined"), theme.scheme.primary, buttons);
        button->setObjectName(QStringLiteral("document_%1").arg(i));
        connect(button, &QPushButton::clicked, this, [this, document, record] {
            runDetached(printRecordDocument(controller, document, record), messageBarFor(this), "a print");
        });
        buttonFlow->addWidget(button);
    }
    if (reminder && phoneDigitCount(reminder->phone) >= minimumReminderDigits) {
        QPushButton* button = actionButton(translateText(QStringLiteral("WhatsApp reminder")), QStringLiteral("chat"),
                                           QStringLiteral("outlined"), theme.scheme.primary, buttons);
        button->setObjectName(QStringLiteral("reminderButton"));
        const Reminder shown = *reminder;
        connect(button, &QPushButton::clicked, this, [this, shown] {
            // Read at the click, so an opener installed after the page was built is used too.
            if (const ReminderOpener& open = reminderOpener())
                runDetached(open(shown), messageBarFor(this), "the reminder");
            else
                qCWarning(lcPlatform) << "no reminder opener is installed";
        });
        buttonFlow->addWidget(button);
    }
    column->addWidget(buttons);

    for (const DetailSection& section : table.detailSections) {
        column->addSpacing(20);
        column->addWidget(sectionHeading(translateText(section.title), content));
        column->addSpacing(8);
        // A section without a builder still gets its heading, over an empty table.
        column->addWidget(new ReportTableView(
            controller, section.builder ? section.builder(record, database) : ReportTable{}, content));
    }

    for (const TableDefinition* child : childTables()) {
        column->addSpacing(20);
        auto* heading = new QHBoxLayout;
        heading->setContentsMargins(0, 0, 0, 0);
        heading->addWidget(sectionHeading(translateText(child->pluralTitle), content), 1);
        auto* add = new QPushButton(translateWithTitle(QStringLiteral("Add {what}"), child->singularTitle), content);
        add->setObjectName(QStringLiteral("add_") + child->key);
        add->setProperty("variant", QStringLiteral("text"));
        add->setIcon(materialIcon(QStringLiteral("add"), theme.scheme.primary));
        add->setIconSize(QSize(20, 20));
        const Record parent = record;
        // Captures the child table by pointer, which is good as long as the definition's list of
        // tables is unchanged, and the parent record by copy.
        connect(add, &QPushButton::clicked, this, [this, child, parent] { addChildRecord(*child, parent); });
        heading->addWidget(add);
        column->addLayout(heading);
        column->addSpacing(4);
        column->addWidget(childRecordsSection(*child, record, content));
    }
    // Takes up the spare height, so a short record stays at the top of the page.
    column->addStretch(1);
    return content;
}

// Returns either a muted note or a card with the child rows; `parent` owns whichever it is. The
// ids are collected here, and again at each rebuild.
QWidget* RecordDetailScreen::childRecordsSection(const TableDefinition& child, const Record& record, QWidget* parent) {
    std::vector<QString> ids = childRecordIds(child, record);
    if (ids.empty()) {
        auto* none = new QLabel(translateText(QStringLiteral("None yet.")), parent);
        none->setObjectName(QStringLiteral("noneYet_") + child.key);
        none->setContentsMargins(8, 8, 8, 8);
        setMuted(none);
        return none;
    }
    QFrame* frame = card(parent, QStringLiteral("childCard_") + child.key);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 4, 1, 4);
    auto* rows = new RecordRowsView(controller, child, frame);
    rows->setObjectName(QStringLiteral("rows_") + child.key);
    rows->setEmbedded(true);
    rows->setIds(std::move(ids));
    layout->addWidget(rows);
    return frame;
}

// The preset links the new record to this one before the form opens: for a parent field "customer"
// and the record id "c7" it is {"customer": "c7"}. `child.parentField` must be set.
void RecordDetailScreen::addChildRecord(const TableDefinition& child, const Record& record) {
    Json preset = Json::object();
    preset[toUtf8(*child.parentField)] = toUtf8(record.id);
    startRecordForm(this, controller, controller.newRecord(child, preset));
}

void RecordDetailScreen::editRecord() {
    const Record* record = findRecord(controller.database, tableKey, recordId);
    if (!record) return;
    // A copy: the stored record changes only when the form saves.
    startRecordForm(this, controller, Record{record->tableKey, record->id, record->values});
}

// With the record already gone, no question is asked. After a deletion the screen changes to its
// "Deleted" state at the next rebuild, when the id is no longer found.
void RecordDetailScreen::deleteRecordAsked() {
    const Record* record = findRecord(controller.database, tableKey, recordId);
    if (!record) return;
    runDetached(confirmAndDeleteRecord(this, controller, *record), messageBarFor(this), "a deletion");
}

} // namespace morvane
