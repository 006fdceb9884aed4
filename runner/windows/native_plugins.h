#pragma once

namespace runner {

class EngineInstance;
struct PluginRegistrar;

// The registration names under which the engine hands out the plugins' registrars.
inline constexpr const char* secureStoragePluginName = "SecureStoragePlugin";
inline constexpr const char* printingPluginName = "PrintingPlugin";
inline constexpr const char* urlLauncherPluginName = "UrlLauncherPlugin";

// The plugin libraries' registration functions.
void registerSecureStoragePlugin(PluginRegistrar* registrar);
void registerPrintingPlugin(PluginRegistrar* registrar);
void registerUrlLauncherPlugin(PluginRegistrar* registrar);

// Registers the secure-storage, printing and URL-launcher plugins with the engine, in that order.
void registerNativePlugins(EngineInstance& engine);

} // namespace runner
