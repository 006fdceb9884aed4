#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QString>

class QLabel;

namespace morvane {

// The height of one-line editors under the theme's style sheet, so boxes drawn here line up with text boxes.
inline constexpr int formFieldHeight = 48;

// A one-line text box with a fixed text before the input (the currency of a money field) or after it (the "%"
// of a percent field), at the leading and trailing edges of the reading direction.
class AffixLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit AffixLineEdit(QWidget* parent = nullptr);
    void setPrefix(const QString& text);
    void setSuffix(const QString& text);
    QString prefix() const;
    QString suffix() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void place();
    QLabel* before = nullptr;
    QLabel* after = nullptr;
};

// The box of a date field: the shown date (or nothing) and a calendar mark, drawn like a text box. A click,
// Space, F4 or Alt+Down asks for a date (`clicked`); Enter is left to the form.
class DateBox : public QAbstractButton {
    Q_OBJECT
public:
    explicit DateBox(QWidget* parent = nullptr);
    void setInvalid(bool invalid);
    bool isInvalid() const { return invalid; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool invalid = false;
    bool hovered = false;
};

// A switch with its title: the title at the leading edge, the switch at the trailing one. Space or a click
// switches it.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace morvane
