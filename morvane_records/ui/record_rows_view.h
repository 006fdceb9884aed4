#pragma once

#include <QListView>
#include <vector>

#include "morvane_records/schema.h"

namespace morvane {

class AppController;
class RecordListModel;

// Rows of one table's records, painted by the delegate. A click, Enter or Space on a row opens its detail page.
// Embedded (in a page that scrolls itself) it is as tall as its rows and does not scroll.
class RecordRowsView : public QListView {
    Q_OBJECT
public:
    RecordRowsView(AppController& controller, const TableDefinition& table, QWidget* parent = nullptr);
    RecordListModel* rows() const { return model; }
    void setEmbedded(bool embedded);
    void setIds(std::vector<QString> ids);
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void openRow(const QModelIndex& index);
    void fitHeight();
    AppController& controller;
    const TableDefinition& table;
    RecordListModel* model = nullptr;
    bool embedded = false;
};

} // namespace morvane
