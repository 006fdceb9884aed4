#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <optional>

#include "morvane_core/record_database.h"
#include "morvane_records/schema.h"

class QPainter;

namespace morvane {

class AppController;

// What one row shows: computed only when the row is painted.
struct RecordRowContent {
    QString icon;
    QString title;
    QString summary; // the parts joined with " · "; empty shows nothing under the title
    std::optional<Badge> badge;
};

RecordRowContent recordRowContent(AppController& controller, const TableDefinition& table, const Record& record);

inline constexpr int recordRowHeight = 76;

// Paints a row into `rect`: the icon on a tinted circle, title, summary on up to two lines, then the badge or a
// chevron at the trailing edge.
void paintRecordRow(QPainter& painter, const QRect& rect, const RecordRowContent& row, const QFont& font, bool hovered,
                    Qt::LayoutDirection direction);

// The pill of a badge: at most 130 wide, the translated text centred on up to two lines.
QSize statusBadgeSize(const QFont& font, const QString& translatedText);
void paintStatusBadge(QPainter& painter, const QRect& rect, const QString& translatedText, const QColor& colour,
                      const QFont& font);
QFont statusBadgeFont(const QFont& base);

class StatusBadge : public QWidget {
    Q_OBJECT
public:
    StatusBadge(QString text, QColor colour, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QString text() const { return badgeText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString badgeText;
    QColor colour;
};

// One record as a row; tapping it opens the record's detail page.
class RecordListRow : public QWidget {
    Q_OBJECT
public:
    RecordListRow(AppController& controller, const Record& record, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {320, recordRowHeight}; }
    QString recordId() const { return id; }
    const RecordRowContent& content() const { return row; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    AppController& controller;
    QString tableKey;
    QString id;
    RecordRowContent row;
    bool hovered = false;
};

// Pushes the detail page of a record above the page that `from` belongs to.
void openRecordDetail(QWidget* from, AppController& controller, const QString& tableKey, const QString& id);

} // namespace morvane
