#pragma once

#include <QComboBox>
#include <QLineEdit>

class QLabel;

namespace morvane {

// A text field with a search mark at its leading edge.
class SearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchField(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeIcon();
    QLabel* icon = nullptr;
};

// A drop-down that draws its own chevron in the theme's colour (the style sheet hides the platform arrow).
class DropDown : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace morvane
