#pragma once

#include <QAbstractButton>
#include <vector>

#include "morvane_core/ui/page.h"
#include "morvane_records/schema.h"

class QLabel;

namespace morvane {

class AppController;

// One report in the reports list: a chart mark, the title with the description under it, and a chevron.
class ReportCard : public QAbstractButton {
    Q_OBJECT
public:
    ReportCard(const ReportDefinition& report, QWidget* parent = nullptr);
    const ReportDefinition& report;
    void refresh();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QLabel* mark = nullptr;
    QLabel* title = nullptr;
    QLabel* description = nullptr;
    QLabel* chevron = nullptr;
    bool hovered = false;
};

// The shell's "Reports" entry: a card per report of the definition; a card opens its report's page.
class ReportsScreen : public Page {
    Q_OBJECT
public:
    explicit ReportsScreen(AppController& controller, QWidget* parent = nullptr);
    AppController& controller;
    void refresh() override;
    void openReport(const ReportDefinition& report);
    const std::vector<ReportCard*>& cards() const { return reportCards; }

private:
    std::vector<ReportCard*> reportCards;
};

} // namespace morvane
