// sorvex presets: the stored settings and presets, as the command itself
// reads them. The program knows the module only through its descriptor, so
// it runs the command on a one-point object made in memory, with a copy of
// the settings file, and a driver that reads the panel as it opens, picks
// each preset in turn and cancels.
#include <cstdio>
#include <filesystem>

#include "cli/commands.h"
#include "cli/install_paths.h"
#include "cli/json.h"
#include "cli/module_panel.h"
#include "cli/option_table.h"
#include "cli/panel_reader.h"
#include "cli/program.h"
#include "cli/report_json.h"
#include "cli/report_text.h"
#include "cli/scratch.h"
#include "cli/settings_files.h"
#include "cli/text.h"

namespace {

// Empty strings stand for the defaults: settingsDirectoryOf picks the default folder, and for an
// empty modulePath readStored's error names installedModulePath().
struct PresetsOptions {
    std::string settingsDirectory;
    std::string modulePath;
    bool json = false;
};

const auto readJson = readSwitch<PresetsOptions, &PresetsOptions::json>;

// Defined at namespace scope and before kPresetsOptions, which stores its c_str(). Within one file
// this string is built first and lives as long as the table.
const std::string kSettingsHelp =
    std::string("where the settings file lives\n(default ") + kSettingsDefault + ")";

// parseCommandLine and optionsHelp both read this one table, so the options and their help come
// from the same entries.
const std::vector<Option<PresetsOptions>> kPresetsOptions = {
    {{"--settings-dir"},
     "DIR",
     kSettingsHelp.c_str(),
     readName<PresetsOptions, &PresetsOptions::settingsDirectory>},
    {{"--module"},
     "FILE",
     "the module to load (default: sorvex.p beside this program)",
     readName<PresetsOptions, &PresetsOptions::modulePath>},
    {{"--json"}, nullptr, "print the same as JSON", readJson},
    {{"-h", "--help"}, nullptr, "show this help", readJson},
};

std::string presetsUsage() {
    return "usage: sorvex presets [--settings-dir DIR] [--module FILE] [--json]\n"
           "\n"
           "Lists the settings the next run starts from and the stored presets, each with its\n"
           "direction, token position and tokens, as the command itself reads them.\n"
           "\n" +
           optionsHelp(kPresetsOptions) +
           "\n"
           "exit status: 0 listed, 1 wrong usage, 3 the module could not be loaded.\n";
}

// A one-point object with one weight map: enough for the command to show
// its panel.
Object panelObject() {
    // This layer is index 0, which readStored hands to readThroughPanel. Point 0 sits at the
    // origin, and the map gives it the single value 1.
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
    // The steps run in this order: make a scratch folder, warn (but do not refuse) when the
    // settings file looks unusable, copy the settings into the scratch folder, then run the
    // command against that copy, so whatever it saves lands in the copy.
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
    int status = readThroughPanel(options.modulePath, object, 0, copy.path.u8string(),
                                  storedSettingsReader(stored), error);
    // A failed run keeps its own status. A run that ended done without the driver ever seeing the
    // panel is turned into kExitModule below.
    if (status != kExitDone || stored.shown) return status;
    error = (options.modulePath.empty() ? installedModulePath() : options.modulePath) +
            ": the command did not show its panel";
    return kExitModule;
}

// For example, direction 1 and token position 0 give "to x > 0, prefix, source ..., target ...".
std::string settingsText(const PanelSettings &settings) {
    return directionWords(settings.direction) + ", " + positionWords(settings.tokenPosition) + ", source " +
           quotedName(settings.sourceToken) + ", target " + quotedName(settings.targetToken);
}

Json settingsJson(const PanelSettings &settings, bool named) {
    Json json;
    // Only presets carry a name; the opened settings are written without one.
    if (named) setName(json, "name", settings.name);
    // Any direction that is not positive, 0 included, is written as "neg".
    json["direction"] = settings.direction > 0 ? "pos" : "neg";
    json["position"] = positionWords(settings.tokenPosition);
    setName(json, "source", settings.sourceToken);
    setName(json, "target", settings.targetToken);
    return json;
}

// Why the command starts from its defaults, when it does: a folder that is
// really a file can never hold settings, so "not there yet" would mislead.
std::string absenceNote(const std::string &file) {
    namespace fs = std::filesystem;
    // The error_code overloads answer false instead of throwing, so a folder that cannot be looked
    // at is treated as absent.
    std::error_code failed;
    if (fs::exists(fs::u8path(file), failed)) return "";
    fs::path folder = fs::u8path(file).parent_path();
    // Only a parent that exists and is not a folder gets the "cannot be there" note. In every
    // other case the file is simply not made yet.
    if (fs::exists(folder, failed) && !fs::is_directory(folder, failed))
        return " (cannot be there: " + shownText(folder.u8string()) +
               " is not a folder; the command's defaults)";
    return " (not there yet: the command's defaults)";
}

std::string formatStored(const std::string &file, const StoredSettings &stored, bool json) {
    if (json) {
        Json document;
        // status and error are set as in presetsCommand's failure line, so a JSON reader finds the
        // same two keys either way.
        document["status"] = kExitDone;
        document["error"] = nullptr;
        setText(document, "settingsFile", file);
        document["settings"] = settingsJson(stored.opened, false);
        document["presets"] = Json::array();
        for (const PanelSettings &preset : stored.presets)
            document["presets"].push_back(settingsJson(preset, true));
        return jsonLine(document);
    }
    std::string out = shownText(file) + absenceNote(file) +
                      "\n  next run starts from: " + settingsText(stored.opened) + "\n";
    if (stored.presets.empty()) return out + "  no presets\n";
    for (const PanelSettings &preset : stored.presets)
        out += "  preset " + quotedName(preset.name) + ": " + settingsText(preset) + "\n";
    return out;
}

} // namespace

int presetsCommand(const std::vector<std::string> &args) {
    PresetsOptions options;
    CommandLine line;
    std::string error;
    // The order is: parse the options, then handle help, then refuse any object path, then read.
    // So --help given with a bad option is still refused.
    if (!parseCommandLine(args, kPresetsOptions, options, line, error))
        return refuseUsage("presets", args, error);
    if (line.help) {
        std::fputs(presetsUsage().c_str(), stdout);
        return kExitDone;
    }
    if (!line.objects.paths.empty())
        return refuseUsage("presets", args, "takes no object file: \"" + line.objects.paths.front() + "\"");
    std::string directory = settingsDirectoryOf(options.settingsDirectory);
    StoredSettings stored;
    int status = readStored(options, directory, stored, error);
    // The error always goes to stderr. With --json, a line holding the status and error also goes
    // to stdout.
    if (status != kExitDone) {
        std::fprintf(stderr, "sorvex presets: %s\n", shownText(error).c_str());
        if (options.json)
            std::fputs(jsonLine(Json{{"status", status},
                                     {"error", errorJson(errorKindOf(status), shownText(error))}})
                           .c_str(),
                       stdout);
        return status;
    }
    // The path shown is the real settings file, not the scratch copy the command read.
    std::fputs(formatStored(settingsFilePath(directory), stored, options.json).c_str(), stdout);
    return kExitDone;
}
