#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

#include "morvane_records/schema.h"

namespace morvane {

class AppController;

// The records a list shows for a search text and a filter value, in list order (newest first where the table
// asks for it). The lower-cased texts searched (title and every field's display text) are kept per record and
// built again when any table, the settings or the language changed, so each keystroke only scans them.
class RecordListFilter {
public:
    RecordListFilter(AppController& controller, const TableDefinition& table);

    std::vector<QString> matching(const QString& searchText, const QString& filterValue);
    // The choice field that the drop-down filters by: the table's first choice field, if any.
    const FieldDefinition* filterField() const { return filterBy; }
    std::size_t tableSize();

private:
    QString searchTexts(const Record& record);
    std::vector<std::uint64_t> currentSignature();

    AppController& controller;
    const TableDefinition& table;
    const FieldDefinition* filterBy = nullptr;
    std::vector<std::uint64_t> signature;
    QHash<QString, QString> texts;
};

} // namespace morvane
