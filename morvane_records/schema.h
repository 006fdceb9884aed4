#pragma once

#include <QColor>
#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <variant>
#include <vector>

#include <qcoro/qcorotask.h>

#include "morvane_core/json.h"
#include "morvane_core/record.h"
#include "morvane_records/print/print_document_model.h"

namespace morvane {

class AppController;
class RecordDatabase;
struct MoneyFormatter;

// An error the user must correct; its message is shown in the form or in a message bar.
class UserError : public std::runtime_error {
public:
    explicit UserError(QString text) : std::runtime_error(text.toStdString()), message(std::move(text)) {}
    QString message;
};

enum class FieldType { text, multiline, number, money, percent, date, choice, ref, phone, email, toggle };

// A computed value of a list column, report cell or section cell: nothing, a number, a text or a date.
// Counts are whole numbers of their own, so that an export writes them as 5 where an amount reads 5.0.
using Cell = std::variant<std::monostate, double, QString, QDate, long long>;

struct FieldDefinition {
    QString key;
    QString label;
    FieldType type = FieldType::text;
    bool required = false;
    QStringList choices;
    std::optional<QString> referenceTable;
    bool inListSummary = false;
    std::optional<QString> hint;
    // The text "today" stands for today's date; anything else is used as it is.
    std::optional<Value> defaultValue;
};

struct ReportTable {
    QStringList header;
    std::vector<std::vector<Cell>> rows;
    std::optional<std::vector<Cell>> totals;
    std::set<int> moneyColumns;
};

struct ListColumn {
    QString label;
    std::function<Cell(const Record&, RecordDatabase&)> value;
    bool inListRow = false;
    bool money = false;
    std::function<std::optional<QColor>(const Record&, RecordDatabase&)> highlight; // may be empty
};

struct DetailSection {
    QString title;
    std::function<ReportTable(const Record&, RecordDatabase&)> builder;
};

// What a record action's run receives.
struct ActionContext {
    QPointer<QObject> context; // the detail screen (a QWidget) through which dialogs and message bars open
    AppController* controller = nullptr;
    Record record;
};

struct RecordAction {
    QString label;
    QString icon;
    std::function<QCoro::Task<void>(ActionContext)> run;
    std::function<bool(const Record&, RecordDatabase&)> shown;
};

struct DocumentTemplate {
    QString title;
    std::function<PrintDocument(const Record&, RecordDatabase&)> builder;
};

struct Badge {
    QString text;
    QColor colour;
};

struct Reminder {
    QString phone;
    QString message;
};

struct TableDefinition {
    QString key;
    QString pluralTitle;
    QString singularTitle;
    QString icon; // Material icon name, outlined style
    std::vector<FieldDefinition> fields;
    std::optional<QString> titleField;
    std::optional<QString> numberPrefix;
    std::vector<ListColumn> listColumns;
    std::vector<DetailSection> detailSections;
    std::vector<RecordAction> actions;
    std::vector<DocumentTemplate> documents;
    std::function<std::optional<Badge>(const Record&, RecordDatabase&)> badge; // may be empty
    bool inNavigation = true;
    std::optional<QString> parentField;
    bool newestFirst = false;
    std::function<std::optional<Reminder>(const Record&, RecordDatabase&, const MoneyFormatter&)>
        reminder; // may be empty
};

struct DashboardFigure {
    QString label;
    std::function<QString(RecordDatabase&, const MoneyFormatter&)> value;
    std::optional<QColor> colour;
};

struct DashboardList {
    QString title;
    QString emptyText;
    // The records as the database holds them, in the list's order; they stand while the database is unchanged,
    // so a long list costs no copies when only its first rows show.
    std::function<std::vector<const Record*>(RecordDatabase&)> builder;
};

struct ReportDefinition {
    QString title;
    QString description;
    std::function<ReportTable(RecordDatabase&)> builder;
};

struct AppDefinition {
    QString slug;
    QString displayName;
    QString description;
    QString icon;
    std::vector<TableDefinition> tables;
    std::vector<DashboardFigure> dashboardFigures;
    std::vector<DashboardList> dashboardLists;
    std::vector<ReportDefinition> reports;
    std::function<void(RecordDatabase&)> seedDemoData;
    QString defaultCurrency;
    // Runs on the loader's thread on the database just loaded, before the window's thread has it; what it gives
    // runs on the window's thread once it holds that database (to take over what the work kept).
    std::function<std::function<void()>(RecordDatabase&)> prepareLoaded;
};

} // namespace morvane
