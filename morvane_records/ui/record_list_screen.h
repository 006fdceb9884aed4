#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <vector>

#include "morvane_core/ui/page.h"
#include "morvane_records/schema.h"
#include "morvane_records/ui/record_list_filter.h"

class QComboBox;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace morvane {

class AppController;

// The longest a list spends on searching or gathering before it lets the window paint and take input again.
inline constexpr std::chrono::milliseconds listSliceBudget{10};
class EmptyStateView;

// The ids of the records a list shows; a row's texts are computed by the delegate when it is painted.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { idRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Replaces the rows; the same ids again only repaint them.
    void setIds(std::vector<QString> ids);
    // Adds the ids past the rows held, which must be the start of `ids`.
    void appendIds(const std::vector<QString>& ids);
    const std::vector<QString>& ids() const { return rows; }

private:
    std::vector<QString> rows;
};

class RecordListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    RecordListDelegate(AppController& controller, const TableDefinition& table, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    AppController& controller;
    const TableDefinition& table;
};

// The records of one table: search box, filter drop-down, "New {what}", the "More" menu, and the rows.
class RecordListScreen : public Page {
    Q_OBJECT
public:
    RecordListScreen(AppController& controller, const TableDefinition& table, QWidget* parent = nullptr);

    AppController& controller;
    const TableDefinition& table;

    QString searchText() const { return search; }
    // A search is still running in slices; shownIds() holds what it found so far, or the rows before it.
    bool isSearching() const { return searchTimer.isActive(); }
    // Texts are still being gathered ahead of the next keystroke.
    bool isGathering() const { return gatherTimer.isActive(); }
    QString filterValue() const { return filter; }
    const std::vector<QString>& shownIds() const { return model->ids(); }
    void refresh() override;

private:
    void applyTexts();
    // Starts the search; `showAsFound` shows matches as they are found, else the rows stay until it is done.
    void updateRows(bool showAsFound);
    void continueRows(std::chrono::milliseconds budget);
    void openNew();

    QString search;
    QString filter;
    RecordListFilter records;
    QLineEdit* searchBox = nullptr;
    QComboBox* filterBox = nullptr;
    QPushButton* newButton = nullptr;
    QToolButton* moreButton = nullptr;
    QMenu* moreMenu = nullptr;
    QStackedWidget* content = nullptr;
    QListView* list = nullptr;
    RecordListModel* model = nullptr;
    EmptyStateView* empty = nullptr;
    // Gathers the searched texts in slices while the user is idle, so the first keystroke finds them ready.
    QTimer gatherTimer;
    // Runs the rest of a search that did not end within one slice.
    QTimer searchTimer;
    bool showingAsFound = false;
    std::uint64_t shownGeneration = 0;
};

} // namespace morvane
