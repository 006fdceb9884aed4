#pragma once

#include <QTimer>
#include <QWidget>

namespace morvane {

// A spinning arc in the brand colour; turns only while visible.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {44, 44}; }
    bool isSpinning() const { return timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer timer;
    int angle = 0;
};

} // namespace morvane
