#include <QLabel>
#include <QMainWindow>

#include "morvane_core/app_host.h"

extern "C" __attribute__((visibility("default"))) int larkmoor_app_main(AppHost* host) {
    if (!host || !host->window) return 1;
    if (auto* window = qobject_cast<QMainWindow*>(host->window)) {
        auto* placeholder = new QLabel(QStringLiteral("Larkmoor"), window);
        placeholder->setAlignment(Qt::AlignCenter);
        window->setCentralWidget(placeholder);
    }
    return 0;
}
