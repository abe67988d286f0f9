// sorvex presets: the stored settings and presets, as the command itself
// reads them. The program knows the module only through its descriptor, so
// it runs the command on a one-point object made in memory, with a copy of
// the settings file, and a driver that reads the panel as it opens, picks
// each preset in turn and cancels.
#include <cstdio>

#include "cli/commands.h"
#include "cli/module_panel.h"
#include "cli/options.h"
#include "cli/report.h"
#include "cli/scratch.h"
#include "cli/settings_files.h"
#include "cli/text.h"
#include "modeler/services/host.h"
#include "modeler/services/loader.h"

namespace {

struct PresetsOptions {
    std::string settingsDirectory;
    std::string modulePath;
    bool json = false;
    bool help = false;
};

bool parsePresetsOptions(const std::vector<std::string> &args, PresetsOptions &options, std::string &error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            return true;
        }
        std::string *slot = arg == "--settings-dir" ? &options.settingsDirectory
                            : arg == "--module"     ? &options.modulePath
                                                    : nullptr;
        if (slot) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = arg + " needs a name";
                return false;
            }
            *slot = args[++i];
        } else if (arg == "--json") {
            options.json = true;
        } else {
            bool option = arg.size() > 1 && arg[0] == '-';
            error = option ? "unknown option " + arg : "takes no object file: \"" + arg + "\"";
            return false;
        }
    }
    return true;
}

// A one-point object with one weight map: enough for the command to show
// its panel.
Object panelObject() {
    Object object;
    Layer &layer = object.layers.emplace_back();
    layer.number = 1;
    layer.points.push_back({0, 0, 0});
    float weight = 1;
    setMapValue(addMap(layer, LWVMAP_WGHT, "Left", 1), 0, &weight, 1);
    return object;
}

int readStored(const PresetsOptions &options, const std::string &directory, StoredSettings &stored,
               std::string &error) {
    ScratchDir copy;
    if (copy.path.empty()) {
        error = "cannot make a temporary folder for the settings";
        return kExitFile;
    }
    std::string warning;
    if (!settingsFileUsable(directory, warning))
        std::fprintf(stderr, "sorvex presets: %s\n", shownText(warning).c_str());
    if (!copySettings(directory, copy.path, error)) return kExitFile;
    Object object = panelObject();
    Toolkit toolkit;
    toolkit.driver = storedSettingsReader(stored);
    Host host;
    host.object = &object;
    host.settingsDirectory = copy.path.u8string();
    attachToolkit(host, toolkit);
    std::string module = options.modulePath.empty() ? defaultModulePath() : options.modulePath;
    int result = 0;
    if (!runSorvex(module, host, 3, result, error)) return kExitModule;
    if (result == 0 && stored.shown) return kExitDone;
    error = module + ": the command did not show its panel";
    return kExitModule;
}

std::string settingsText(const PanelSettings &settings) {
    return directionWords(settings.direction) + ", " + positionWords(settings.tokenPosition) + ", source " +
           quotedName(settings.sourceToken) + ", target " + quotedName(settings.targetToken);
}

std::string settingsJson(const PanelSettings &settings, bool named) {
    std::string json = "{";
    if (named) json += jsonName("name", settings.name) + ",";
    json += "\"direction\":" + jsonString(directionWords(settings.direction));
    json += ",\"position\":" + jsonString(positionWords(settings.tokenPosition));
    json += "," + jsonName("source", settings.sourceToken);
    json += "," + jsonName("target", settings.targetToken);
    return json + "}";
}

std::string formatStored(const std::string &file, const StoredSettings &stored, bool json) {
    if (json) {
        std::string out = "{\"settingsFile\":" + jsonString(file) +
                          ",\"settings\":" + settingsJson(stored.opened, false) + ",\"presets\":[";
        for (size_t i = 0; i < stored.presets.size(); ++i)
            out += (i ? "," : "") + settingsJson(stored.presets[i], true);
        return out + "]}\n";
    }
    std::string out = shownText(file) + "\n  next run starts from: " + settingsText(stored.opened) + "\n";
    if (stored.presets.empty()) return out + "  no presets\n";
    for (const PanelSettings &preset : stored.presets)
        out += "  preset " + quotedName(preset.name) + ": " + settingsText(preset) + "\n";
    return out;
}

} // namespace

int presetsCommand(const std::vector<std::string> &args) {
    PresetsOptions options;
    std::string error;
    if (!parsePresetsOptions(args, options, error)) return usageError("presets", error);
    if (options.help) {
        std::fputs(kPresetsUsage, stdout);
        return kExitDone;
    }
    std::string directory =
        options.settingsDirectory.empty() ? defaultSettingsDirectory() : options.settingsDirectory;
    StoredSettings stored;
    int status = readStored(options, directory, stored, error);
    if (status != kExitDone) {
        std::fprintf(stderr, "sorvex presets: %s\n", shownText(error).c_str());
        return status;
    }
    std::fputs(formatStored(settingsFilePath(directory), stored, options.json).c_str(), stdout);
    return kExitDone;
}
