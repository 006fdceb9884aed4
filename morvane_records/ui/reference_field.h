#pragma once

#include <QAbstractListModel>
#include <QLineEdit>
#include <QString>
#include <vector>

#include "morvane_core/json.h"
#include "morvane_records/schema.h"

class QCompleter;
class QListView;
class QToolButton;

namespace morvane {

class AppController;

// The entries of a reference drop-down: "None" first for an optional field, then the referenced table's records
// by their titles, lower-cased and compared character by character (equal titles keep their table order).
// Records that share a title carry what tells them apart (their parent's title, else their number), which the
// list shows beside the title in a quieter colour.
class ReferenceEntries : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { idRole = Qt::UserRole + 1, detailRole };
    struct Entry {
        QString title;
        QString id; // empty for "None"
        QString detail;
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void setEntries(std::vector<Entry> entries);
    const std::vector<Entry>& entries() const { return rows; }

private:
    std::vector<Entry> rows;
};

// The entries for a reference field: built from the database, sorted as above.
std::vector<ReferenceEntries::Entry> referenceEntries(AppController& controller, const FieldDefinition& field);

// The editor of a reference field: a box that shows the chosen record's title. Typing filters the entries by
// what the titles contain, in any case; the chevron, Down, F4 or Alt+Down lists them all. The entries are
// gathered when they are first needed and again after the data changed, so a table of many thousand records
// costs nothing until the user reaches for it.
class ReferenceField : public QLineEdit {
    Q_OBJECT
public:
    ReferenceField(AppController& controller, const FieldDefinition& field, QWidget* parent = nullptr);

    // The stored value: shown as its record's title when a record of the table has that id, else as nothing.
    void setValue(const Json& value);
    // The id shown, "" when nothing is chosen (also when the stored id names no record).
    QString chosenId() const { return chosen; }
    bool referencedTableEmpty() const;
    // The entries listed; gathered first when needed.
    ReferenceEntries* entries();
    QCompleter* completion() const { return completer; }
    QListView* popupList() const { return popup; }
    void showAll();
    // Takes what was typed: empty clears the choice, the exact title of one entry chooses it, anything else
    // brings the chosen title back.
    void commitTyping();
    // Whether the box holds typing that is not the chosen record's title.
    bool holdsTyping() const { return text().trimmed() != titleOf(chosen); }
    // Texts again (language) and the entries again when next needed (data).
    void refresh();

signals:
    // The user chose an entry: its id, "" for "None" (or a cleared box).
    void picked(const QString& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void gather();
    void choose(const QString& id);
    QString titleOf(const QString& id) const;
    void placeChevron();
    void applyTexts();
    void fitPopup();

    AppController& controller;
    const FieldDefinition field;
    QString chosen;
    ReferenceEntries* model = nullptr;
    bool stale = true;
    QCompleter* completer = nullptr;
    QListView* popup = nullptr;
    QToolButton* chevron = nullptr;
};

} // namespace morvane
