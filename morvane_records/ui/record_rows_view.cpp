/*
 * Shows one table's records as a list of ids painted by a delegate, and opens a record's detail
 * page from a click, an activation or a plain Space, which all end in openRow. An embedded view
 * takes its height from its row count, so setIds and setEmbedded both finish in fitHeight. The
 * model holds ids only, and openRow reads the id back through idRole.
 */
#include "morvane_records/ui/record_rows_view.h"

#include <QKeyEvent>
#include <QScrollBar>

#include "morvane_records/ui/record_list_row.h"
#include "morvane_records/ui/record_list_screen.h"

namespace morvane {

RecordRowsView::RecordRowsView(AppController& appController, const TableDefinition& shown, QWidget* parent)
    : QListView(parent), controller(appController), table(shown) {
    setFrameShape(QFrame::NoFrame);
    // One row's size stands for them all, so the view need not measure each row of a long table.
    setUniformItemSizes(true);
    setMouseTracking(true);
    viewport()->setCursor(Qt::PointingHandCursor);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    model = new RecordListModel(this);
    setModel(model);
    setItemDelegate(new RecordListDelegate(controller, table, this));
    connect(this, &QListView::clicked, this, &RecordRowsView::openRow);
    // Enter, as item views report it on every platform here; Space is taken in keyPressEvent.
    connect(this, &QListView::activated, this, &RecordRowsView::openRow);
}

void RecordRowsView::setEmbedded(bool value) {
    embedded = value;
    setVerticalScrollBarPolicy(embedded ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(embedded ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    fitHeight();
}

void RecordRowsView::setIds(std::vector<QString> ids) {
    model->setIds(std::move(ids));
    fitHeight();
}

QSize RecordRowsView::sizeHint() const {
    if (!embedded) return QListView::sizeHint();
    // Gives layouts the same height that fitHeight fixes; the width stays the base class's.
    return {QListView::sizeHint().width(), model->rowCount() * recordRowHeight};
}

void RecordRowsView::fitHeight() {
    if (!embedded) return;
    setFixedHeight(model->rowCount() * recordRowHeight);
}

void RecordRowsView::openRow(const QModelIndex& index) {
    if (index.isValid()) openRecordDetail(this, controller, table.key, index.data(RecordListModel::idRole).toString());
}

void RecordRowsView::keyPressEvent(QKeyEvent* event) {
    // Space with a modifier, or with no current row, goes on to the base class.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
        openRow(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

// A row that is already current stays current, and an empty list gets none.
void RecordRowsView::focusInEvent(QFocusEvent* event) {
    // Tabbing into the rows lands on the first one, so the mark shows where Enter would go.
    if (!currentIndex().isValid() && model->rowCount() > 0) setCurrentIndex(model->index(0));
    QListView::focusInEvent(event);
}

} // namespace morvane
