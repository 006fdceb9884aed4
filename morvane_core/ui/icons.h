#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace morvane {

// An outlined Material icon from the resources (":/assets/icons/<name>.svg"), drawn in one colour at any size.
// A name without a resource gives an empty icon.
QIcon materialIcon(const QString& name, const QColor& color);
// The same as a pixmap of `size` logical pixels for the given device pixel ratio.
QPixmap materialPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
bool hasMaterialIcon(const QString& name);

} // namespace morvane
