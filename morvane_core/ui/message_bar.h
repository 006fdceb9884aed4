#pragma once

#include <QString>

class QWidget;

namespace morvane {

inline constexpr int messageBarMilliseconds = 4000;

// Shows `text` for 4 seconds at the bottom of the page that `from` belongs to. The bar belongs to that page:
// it is hidden while another page covers it and goes with it. A new message replaces the one showing.
void showMessageBar(QWidget* from, const QString& text);

} // namespace morvane
