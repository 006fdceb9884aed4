#pragma once

#include <QLayout>
#include <QList>

namespace morvane {

// Lays items out in rows from the leading edge, wrapping onto further rows when the width runs out; rows can
// be centred. Follows the widget's layout direction. Items sit in the middle of their row's height, or at its
// top when their alignment (QLayout::setAlignment) says AlignTop.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int hSpacing = 12, int vSpacing = 12);
    ~FlowLayout() override;

    void setCentered(bool value) { centered = value; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int doLayout(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> items;
    int hSpace;
    int vSpace;
    bool centered = false;
};

} // namespace morvane
