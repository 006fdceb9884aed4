#pragma once

#include <QLineEdit>

namespace morvane {

// A bordered one-line field whose label sits inside it while it is empty and moves up onto its top edge once it
// holds text or the focus; the hint shows only then, below the risen label.
class FloatingLabelField : public QLineEdit {
    Q_OBJECT
public:
    explicit FloatingLabelField(QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return labelText; }
    void setHint(const QString& hint);
    QString hint() const { return hintText; }
    bool labelRisen() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void updateHint();
    QString labelText;
    QString hintText;
};

} // namespace morvane
