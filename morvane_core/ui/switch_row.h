#pragma once

#include <QAbstractButton>

namespace morvane {

// A line of text with an on/off switch at its trailing end; the whole line toggles.
class SwitchRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchRow(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovered = false;
};

} // namespace morvane
