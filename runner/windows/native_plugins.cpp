/*
 * Gives each plugin's registration function the registrar that the engine hands out under that
 * plugin's name, so the engine must exist first.
 */
#include "native_plugins.h"

#include "engine.h"

namespace runner {

void registerNativePlugins(EngineInstance& engine) {
    registerSecureStoragePlugin(engine.registrarForPlugin(secureStoragePluginName));
    registerPrintingPlugin(engine.registrarForPlugin(printingPluginName));
    registerUrlLauncherPlugin(engine.registrarForPlugin(urlLauncherPluginName));
}

} // namespace runner
