/*
 * Runs the module once on one layer of object, its panel operated by driver: a Host gets the
 * object, layer and settings folder, with the driver's toolkit attached. kExitDone needs result 0
 * and no edit opened; otherwise kExitModule, with error naming the module.
 */
#include "cli/panel_reader.h"

#include "cli/install_paths.h"
#include "cli/program.h"
#include "modeler/services/host.h"
#include "modeler/services/loader.h"

int readThroughPanel(const std::string &modulePath, Object &object, size_t layerIndex,
                     const std::string &settingsDirectory, PanelDriver driver, std::string &error) {
    Toolkit toolkit;
    toolkit.driver = driver;
    Host host;
    host.object = &object;
    host.primaryLayer = layerIndex;
    host.settingsDirectory = settingsDirectory;
    attachToolkit(host, toolkit);
    std::string module;
    if (!findModule(modulePath, module, error)) return kExitModule;
    int result = 0;
    if (!runSorvex(module, host, 3, result, error)) return kExitModule;
    if (result == 0 && host.stats.editsOpened == 0) return kExitDone;
    error = module + ": the command did not run as asked (result " + std::to_string(result) + ")";
    return kExitModule;
}
