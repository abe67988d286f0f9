#include "cli/run_object.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "cli/module_panel.h"
#include "cli/picture.h"
#include "cli/program.h"
#include "cli/report_text.h"
#include "cli/scratch.h"
#include "cli/settings_files.h"
#include "cli/text.h"
#include "modeler/files/files.h"
#include "modeler/lwo/lwo.h"
#include "modeler/services/host.h"
#include "modeler/terminal/terminal.h"
#include "modeler/toolkit/scripted.h"

namespace {

// Prints a progress line on stderr once a scan has taken more than a second.
struct Progress {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool shown = false;
    void update(size_t done, size_t total) {
        // The scan reports its first point before any other: the clock starts there.
        if (done == 0) start = std::chrono::steady_clock::now();
        if (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) return;
        std::fprintf(stderr, "\rsorvex: %zu of %zu points", done, total);
        shown = true;
    }
    void finish() {
        if (shown) std::fputs("\n", stderr);
    }
};

// Runs the module; kExitDone unless it could not be loaded or refused to run.
int activateModule(const RunOptions &options, Host &host, Progress &progress, std::string &error) {
    // A run in a batch's child leaves the terminal to the batch's own count.
    if (!options.batchChild)
        host.scanProgress = [&progress](size_t done, size_t total) { progress.update(done, total); };
    int status = runModule(options.modulePath, host, error);
    progress.finish();
    return status;
}

// Where the command keeps its settings in a run. A dry run and --strict
// hand it a copy of the saved settings, and --fresh none at all: it saves
// into the copy, which --strict puts in place once the run is not refused.
struct SettingsPlace {
    std::string saved; // the folder of the saved settings
    bool throwaway = false;
    std::optional<ScratchDir> copy;
    SettingsBefore before; // the file the command reads and saves, before the run
    bool unusable = false; // the saved file is there, but the command does not read it
    FileLock lock;         // held from the command's read of the saved file to its save
};

void sayWaiting(const std::string &path) {
    std::fprintf(stderr, "sorvex run: waiting for another run on %s to finish\n", shownText(path).c_str());
}

bool placeSettings(const RunOptions &options, Host &host, SettingsPlace &place, std::string &error) {
    place.saved = settingsDirectoryOf(options.settingsDirectory);
    place.throwaway = options.dryRun || options.fresh || options.strict;
    host.settingsDirectory = place.saved;
    std::string warning;
    place.unusable = !options.fresh && !settingsFileUsable(place.saved, warning);
    if (place.unusable) std::fprintf(stderr, "sorvex run: %s\n", shownText(warning).c_str());
    // Another run that saves the settings (--strict puts its copy in place)
    // waits until this one has saved them, then reads what it saved: neither
    // run's preset is lost.
    std::string unlocked;
    if (!options.fresh && !options.dryRun && !place.unusable)
        lockFile(settingsFilePath(place.saved), place.lock, sayWaiting, unlocked);
    if (!place.throwaway) {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::u8path(place.saved), ignored);
    } else if (place.copy.emplace().path.empty()) {
        error = "cannot make a temporary folder for the settings";
        return false;
    } else if (!options.fresh && !copySettings(place.saved, place.copy->path, error)) {
        return false;
    } else {
        host.settingsDirectory = place.copy->path.u8string();
    }
    place.before = noteSettings(host.settingsDirectory);
    return true;
}

void saySettingsNotSaved(const std::string &directory, const std::string &why) {
    std::string line = "sorvex run: the settings could not be saved in " + settingsFilePath(directory);
    if (!why.empty()) line += ": " + why;
    std::fprintf(stderr, "%s\n", shownText(line).c_str());
}

// After the command saved its settings on OK: says when they could not be
// saved, and why (a preset added then is not reported as added), and puts
// those of a --strict run in place.
void keepSettings(const RunOptions &options, const Host &host, const SettingsPlace &place,
                  RunSettings &settings) {
    // A file the command could not read is left as it is, by --strict too.
    bool install = options.strict && !options.dryRun && !options.fresh && !place.unusable;
    if (place.throwaway && !install) {
        // A dry or fresh run's settings go with its copy: no preset was added.
        settings.presetAdded = false;
        return;
    }
    std::string error;
    if (!place.throwaway && !settingsSaved(host.settingsDirectory, place.before, settings.presetAdded)) {
        saySettingsNotSaved(place.saved, settingsNotSavedReason(place.saved));
        settings.presetAdded = false;
    }
    if (install && !installSettings(place.copy->path, place.saved, error)) {
        saySettingsNotSaved(place.saved, error);
        settings.presetAdded = false;
    }
}

// With -v, how long each phase of a run took goes to stderr; with
// SORVEX_TIMINGS set the same, for the benchmarks. Marks are the start,
// read, scan start, scan end, report and write.
void printTimings(const RunOptions &options, const std::chrono::steady_clock::time_point (&marks)[6]) {
    auto seconds = [&](int k) { return std::chrono::duration<double>(marks[k + 1] - marks[k]).count(); };
    if (options.verbose)
        std::fprintf(stderr,
                     "sorvex run: %s: read %.3f s, panel %.3f s, scan %.3f s, report %.3f s, write %.3f s\n",
                     shownText(options.objectPath).c_str(), seconds(0), seconds(1), seconds(2), seconds(3),
                     seconds(4));
    if (!std::getenv("SORVEX_TIMINGS")) return;
    std::fprintf(stderr, "sorvex: timings: read %.6f, panel %.6f, scan %.6f, report %.6f, write %.6f\n",
                 seconds(0), seconds(1), seconds(2), seconds(3), seconds(4));
}

int writeObject(const RunOptions &options, const Object &object, const LwoSource &source, RunReport &report,
                std::string &error) {
    // In place, an unchanged object is left alone; a new output file is
    // written all the same, so that it is there.
    std::string target = options.outputPath.empty() ? options.objectPath : options.outputPath;
    if (options.dryRun || (!report.changed && options.outputPath.empty())) return kExitDone;
    int status = saveObjectFile(object, source, target, report, error);
    if (status != kExitDone) return status;
    report.outputPath = target;
    return kExitDone;
}

// Fills the report from what the command showed and did. kExitMessage when
// it showed a message, kExitStrict when --strict refuses to go on.
int reportRun(const RunOptions &options, const Host &host, const ObjectRun &run, Object &object,
              size_t mapsBefore, RunReport &report, std::string &error) {
    for (const HostMessage &message : host.messages)
        report.messages.push_back(message.hasLine2 ? message.line1 + " " + message.line2 : message.line1);
    if (!report.messages.empty()) return failed(report, "no-weight-maps", kExitMessage);
    readPanel(run.toolkit, report);
    if (!report.confirmed || !report.hasLayer) return kExitDone;
    Layer &layer = object.layers[host.primaryLayer];
    report.pointsOnPlane = host.stats.pointsOnPlane;
    if (host.stats.fetchFailures > 0) {
        LwoError fetchError;
        fetchError.file = options.objectPath;
        if (!lwoFetchError(object, fetchError)) fetchError.fault = LwoFault::Changed;
        error = lwoErrorText(fetchError);
        return failed(report, lwoErrorKind(fetchError), kExitFile);
    }
    if (host.stats.outOfMemory > 0) {
        error = options.objectPath + ": not enough memory for the command's changes; nothing written";
        return failed(report, "out-of-memory", kExitModule);
    }
    if (host.stats.editsKept == 0) {
        // No edit, or one the command closed with an error (it failed
        // partway, as when memory runs short) or the modeler dropped.
        error = options.objectPath + ": the command's changes were not applied (" +
                (host.stats.editsOpened == 0 ? "the modeler gave it no edit" : "its edit was not kept") +
                "); nothing written";
        return failed(report, "module-failed", kExitModule);
    }
    countTransfers(layer, mapsBefore, report.settings.mapType, host.stats.keptFlows, report.pairs);
    noteEmptyTargets(object, layer, mapsBefore, report.settings.mapType, report.pairs);
    report.changed = layerChanged(layer);
    report.warnings = findWarnings(layer, report);
    report.refused = options.strict && !report.warnings.empty();
    return report.refused ? failed(report, "strict", kExitStrict) : kExitDone;
}

} // namespace

int runObject(const RunOptions &options, ObjectRun &run, RunReport &report, std::string &error) {
    // Another run that writes the same file (the object in place, or an
    // output that is there already, whatever its name) waits until this one
    // has saved, then reads what it saved.
    report.objectPath = options.objectPath;
    report.dryRun = options.dryRun;
    report.fresh = options.fresh;
    report.planeTolerance = options.planeTolerance;
    FileLock lock;
    bool inPlace = options.outputPath.empty();
    std::string target = inPlace ? options.objectPath : options.outputPath;
    bool locks = !options.dryRun && target != "-" && (inPlace || stampFile(target).exists);
    if (locks && lockObjectFile(target, inPlace, lock, sayWaiting, report, error) != kExitDone)
        return kExitFile;
    std::chrono::steady_clock::time_point marks[6] = {std::chrono::steady_clock::now()};
    Object object;
    LwoSource source;
    if (readObjectFile(options.objectPath, object, source, report, error) != kExitDone) return kExitFile;
    marks[1] = std::chrono::steady_clock::now();
    size_t layerIndex;
    if (!pickLayer(object, options.objectPath, options.layer, report, layerIndex, error))
        return failed(report, "no-layer", kExitUsage);
    TerminalRun terminal;
    if (run.interactive && !terminalUsable(error)) return failed(report, "usage", kExitUsage);
    run.script.aliases = panelAliases();
    terminal.glosses = panelGlosses();
    terminal.objectName = options.objectPath;
    run.toolkit.driver = run.interactive ? terminalDriver(terminal) : scriptedDriver(run.script);

    Host host;
    host.faults = run.faults;
    host.object = &object;
    host.primaryLayer = layerIndex;
    host.planeTolerance = options.planeTolerance;
    SettingsPlace settings;
    if (!placeSettings(options, host, settings, error)) return failed(report, "write-failed", kExitFile);
    attachToolkit(host, run.toolkit);
    Layer *layer = primaryLayer(host);
    size_t mapsBefore = layer ? layer->maps.size() : 0;
    fillLayer(layer, report);

    Progress progress;
    int status = activateModule(options, host, progress, error);
    marks[2] = progress.start;
    marks[3] = std::chrono::steady_clock::now();
    if (status != kExitDone) return failed(report, "module-failed", status);
    if (run.script.failed || terminal.failed) {
        error = run.toolkit.errors.empty() ? "the panel script failed" : run.toolkit.errors.back();
        return failed(report, "usage", kExitUsage);
    }
    report.openedSaved = settings.before.stamp.exists && !settings.unusable && !options.fresh;
    noteGivenSettings(options, report);
    status = reportRun(options, host, run, object, mapsBefore, report, error);
    if (status != kExitDone || !report.confirmed || !layer) return status;
    keepSettings(options, host, settings, report.settings);
    if (!options.picturePath.empty()) {
        status = drawRunPicture(options.picturePath, object, source, layerIndex, report, error);
        if (status != kExitDone) return failed(report, "write-failed", status);
        report.picturePath = options.picturePath;
    }
    marks[4] = std::chrono::steady_clock::now();
    status = writeObject(options, object, source, report, error);
    marks[5] = std::chrono::steady_clock::now();
    if (status == kExitDone) printTimings(options, marks);
    return status;
}

namespace {

// Reads the panel actions of a script file: kExitDone, kExitFile when the
// file cannot be read, kExitUsage when it is not a script.
int readScript(const std::string &path, std::vector<PanelAction> &actions, std::string &error) {
    // A script of panel actions is a few lines; an endless stream is not one.
    const uint64_t kMostScriptBytes = uint64_t(1) << 20;
    std::string text, reason;
    if (!readWholeFile(path, kMostScriptBytes, text, reason)) {
        error = path + ": cannot be read: " + reason;
        return kExitFile;
    }
    if (!parseScript(text, actions, error)) {
        error = path + ": " + error;
        return kExitUsage;
    }
    return kExitDone;
}

// Says why a run failed in the user's words: the option or the line of the
// script that could not be carried out.
std::string failure(const RunOptions &options, const OptionActions &planned, const ObjectRun &run, int status,
                    const std::string &error) {
    if (status != kExitUsage || !run.script.failed || options.interactive) return error;
    if (!options.scriptPath.empty()) return options.scriptPath + ": " + error;
    return optionError(planned, run.script, run.toolkit);
}

} // namespace

namespace {

int runAsOptionsSay(const RunOptions &given, RunReport &report, std::string &error) {
    RunOptions options = given;
    if (!options.outputFolder.empty()) {
        const char *kind = nullptr;
        if (!checkOutputFolder(options.outputFolder, error, kind)) return failed(report, kind, kExitFile);
        options.outputPath = pathInFolder(options.outputFolder, options.objectPath);
    }
    ObjectRun run;
    OptionActions planned;
    if (options.interactive) {
        run.interactive = true;
    } else if (!options.scriptPath.empty()) {
        int status = readScript(options.scriptPath, run.script.actions, error);
        if (status != kExitDone)
            return failed(report, status == kExitUsage ? "usage" : unopenedKind(options.scriptPath), status);
    } else {
        planned = optionActions(options);
        run.script.actions = planned.actions;
    }
    int status = runObject(options, run, report, error);
    if (status != kExitDone && status != kExitMessage && status != kExitStrict)
        error = failure(options, planned, run, status, error);
    return status;
}

} // namespace

int runFromOptions(const RunOptions &given, RunReport &report, std::string &error) {
    int status = runAsOptionsSay(given, report, error);
    report.objectPath = given.objectPath;
    report.status = status;
    if (status == kExitDone) return status;
    if (report.errorKind.empty()) report.errorKind = errorKindOf(status);
    report.errorMessage = status == kExitMessage  ? messageLine(report, report.messages.front())
                          : status == kExitStrict ? outcomeWords(report)
                                                  : shownText(error);
    return status;
}
