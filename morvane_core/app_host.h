#pragma once

#include <memory>

#include "morvane_core/platform.h"

class QWidget;

// What the program hands to the application code's entry point: the window to fill and the platform
// services it registered.
struct AppHost {
    int abiVersion = 1;
    QWidget* window = nullptr; // a QMainWindow; the application sets its central widget
    std::shared_ptr<morvane::SecureStore> secureStore;
    std::shared_ptr<morvane::PrintService> printService;
    std::shared_ptr<morvane::UrlLauncher> urlLauncher;
};

// The context under which the program (its print preview) asks Qt's translate() for texts of the application's
// own tables: the application installs a translator that answers it in the current language.
inline constexpr const char* appTextContext = "Larkmoor";

// The entry point that data/app.so exports; returns once the application runs (0 on success).
extern "C" int larkmoor_app_main(AppHost* host);
using AppMainFunction = int (*)(AppHost*);
inline constexpr const char* appMainSymbol = "larkmoor_app_main";
