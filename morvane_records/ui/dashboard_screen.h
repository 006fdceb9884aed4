#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "morvane_core/ui/page.h"
#include "morvane_records/schema.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace morvane {

class AppController;
class EmptyStateView;

struct DashboardTile {
    QString label; // translated
    QString value;
    std::optional<QColor> colour;
};

// Tiles across: above 700 wide 4 when the count is a multiple of 4, else 3; 2 at 700 and below.
int dashboardTileColumns(int width, int tileCount);

// One figure: its label on up to two lines above the value, which is scaled down (never up) to fit.
class DashboardTileView : public QWidget {
    Q_OBJECT
public:
    explicit DashboardTileView(QWidget* parent = nullptr);
    void setTile(const DashboardTile& tile);
    const DashboardTile& tile() const { return content; }
    // The factor the value is drawn at (1 when it fits).
    double valueScale() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont valueFont() const;
    DashboardTile content;
};

class DashboardTileGrid : public QWidget {
    Q_OBJECT
public:
    explicit DashboardTileGrid(QWidget* parent = nullptr);
    void setTiles(const std::vector<DashboardTile>& tiles);
    int columnCount() const;
    std::vector<DashboardTileView*> tileViews() const { return views; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    std::vector<DashboardTileView*> views;
};

// The first entry of the shell: the welcome while the business holds no records, the figures, and the lists.
class DashboardScreen : public Page {
    Q_OBJECT
public:
    DashboardScreen(AppController& controller, std::function<void(int)> selectSection, QWidget* parent = nullptr);

    AppController& controller;
    bool isTableEmpty(const TableDefinition& table);
    void openFirstTable();
    bool showsWelcome() const;
    DashboardTileGrid* tileGrid() const { return grid; }
    void refresh() override;

private:
    void fillListCard(std::size_t index);

    std::function<void(int)> selectSection;
    QScrollArea* scroll = nullptr;
    QWidget* welcome = nullptr;
    EmptyStateView* welcomeText = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* sampleButton = nullptr;
    DashboardTileGrid* grid = nullptr;
    struct ListSection {
        QLabel* heading = nullptr;
        QLabel* emptyText = nullptr;
        QWidget* card = nullptr;
        QVBoxLayout* rows = nullptr;
    };
    std::vector<ListSection> lists;
};

} // namespace morvane
