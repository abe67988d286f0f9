#include "cli/run_object.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "cli/module_panel.h"
#include "cli/picture.h"
#include "cli/scratch.h"
#include "modeler/files/files.h"
#include "modeler/lwo/lwo.h"
#include "modeler/services/host.h"
#include "modeler/services/loader.h"
#include "modeler/terminal/terminal.h"

namespace {

bool pickLayer(const Object &object, const RunOptions &options, size_t &index, std::string &error) {
    index = 0;
    if (!options.layer) return true;
    for (size_t i = 0; i < object.layers.size(); ++i) {
        if (object.layers[i].number != *options.layer) continue;
        index = i;
        return true;
    }
    error = options.objectPath + " has no layer " + std::to_string(*options.layer);
    return false;
}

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
    std::string module = options.modulePath.empty() ? defaultModulePath() : options.modulePath;
    int result = 0;
    host.scanProgress = [&progress](size_t done, size_t total) { progress.update(done, total); };
    bool loaded = runSorvex(module, host, 3, result, error);
    progress.finish();
    if (!loaded) return kExitModule;
    if (result == 1) error = module + ": the command does not support this host's interface version";
    if (result == 2) error = module + ": the command found no message service";
    return result == 0 ? kExitDone : kExitModule;
}

bool useSettingsCopy(Host &host, const ScratchDir &copy, std::string &error) {
    if (copy.path.empty()) {
        error = "cannot make a temporary folder for the dry run";
        return false;
    }
    std::filesystem::path file = std::filesystem::u8path(host.settingsDirectory) / kSettingsFileName;
    std::error_code failed;
    if (std::filesystem::exists(file, failed))
        std::filesystem::copy_file(file, copy.path / kSettingsFileName, failed);
    if (failed) {
        error = file.string() + ": " + failed.message();
        return false;
    }
    host.settingsDirectory = copy.path.u8string();
    return true;
}

void sayWaiting(const std::string &path) {
    std::fprintf(stderr, "sorvex run: waiting for another run on %s to finish\n", path.c_str());
}

// With SORVEX_TIMINGS set, how long each phase of a run took goes to stderr,
// for the benchmarks: marks are the start, read, scan start, scan end,
// report and write.
void printTimings(const std::chrono::steady_clock::time_point (&marks)[6]) {
    if (!std::getenv("SORVEX_TIMINGS")) return;
    auto seconds = [&](int k) { return std::chrono::duration<double>(marks[k + 1] - marks[k]).count(); };
    std::fprintf(stderr, "sorvex: timings: read %.6f, panel %.6f, scan %.6f, report %.6f, write %.6f\n",
                 seconds(0), seconds(1), seconds(2), seconds(3), seconds(4));
}

} // namespace

int runObject(const RunOptions &options, ObjectRun &run, RunReport &report, std::string &error) {
    // Another run on the same object waits until this one has saved, then
    // reads what it saved.
    FileLock lock;
    bool inPlace = options.outputPath.empty() && !options.dryRun;
    if (inPlace && !lockFile(options.objectPath, lock, sayWaiting, error)) {
        error = options.objectPath + ": cannot be read: " + error;
        return kExitFile;
    }
    std::chrono::steady_clock::time_point marks[6] = {std::chrono::steady_clock::now()};
    Object object;
    LwoSource source;
    LwoError lwoError;
    if (!readLwo(options.objectPath, object, source, lwoError, LwoValues::WhenNeeded)) {
        error = lwoErrorText(lwoError);
        return kExitFile;
    }
    marks[1] = std::chrono::steady_clock::now();
    size_t layerIndex;
    if (!pickLayer(object, options, layerIndex, error)) return kExitUsage;
    TerminalRun terminal;
    if (run.interactive && !terminalUsable(error)) return kExitUsage;
    run.script.aliases = panelAliases();
    terminal.glosses = panelGlosses();
    run.toolkit.driver = run.interactive ? terminalDriver(terminal) : scriptedDriver(run.script);

    Host host;
    host.object = &object;
    host.primaryLayer = layerIndex;
    host.echoMessages = true;
    host.settingsDirectory =
        options.settingsDirectory.empty() ? defaultSettingsDirectory() : options.settingsDirectory;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::u8path(host.settingsDirectory), ignored);
    // A dry run writes nothing: the command saves its settings into a copy.
    ScratchDir dryRunSettings;
    if (options.dryRun && !useSettingsCopy(host, dryRunSettings, error)) return kExitFile;
    attachToolkit(host, run.toolkit);
    Layer *layer = primaryLayer(host);
    size_t mapsBefore = layer ? layer->maps.size() : 0;

    std::string settingsFile = host.settingsDirectory + "/" + kSettingsFileName;
    FileStamp settingsBefore = stampFile(settingsFile);
    Progress progress;
    int status = activateModule(options, host, progress, error);
    marks[2] = progress.start;
    marks[3] = std::chrono::steady_clock::now();
    if (status != kExitDone) return status;
    if (run.script.failed || terminal.failed) {
        error = run.toolkit.errors.empty() ? "the panel script failed" : run.toolkit.errors.back();
        return kExitUsage;
    }

    report.objectPath = options.objectPath;
    report.layerNumber = layer ? layer->number : 0;
    report.layerName = layer ? layer->name : "";
    report.dryRun = options.dryRun;
    for (const HostMessage &message : host.messages)
        report.messages.push_back(message.line1);
    if (!report.messages.empty()) return kExitMessage;
    readPanel(run.toolkit, report);
    if (!report.confirmed) return kExitDone;
    if (!options.dryRun && sameStamp(settingsBefore, stampFile(settingsFile)))
        std::fprintf(stderr, "sorvex run: the settings could not be saved in %s\n", settingsFile.c_str());
    if (host.stats.fetchFailures > 0) {
        error = options.objectPath + ": the file changed while it was read";
        return kExitFile;
    }
    if (!layer) return kExitDone;
    countTransfers(*layer, mapsBefore, report.settings, report.pairs);
    report.changed = layerChanged(*layer);
    if (!options.picturePath.empty()) {
        status = drawRunPicture(options.picturePath, object, source, layerIndex, report, error);
        if (status != kExitDone) return status;
    }

    // In place, an unchanged object is left alone; a new output file is
    // written all the same, so that it is there.
    std::string target = options.outputPath.empty() ? options.objectPath : options.outputPath;
    bool write = !options.dryRun && (report.changed || !options.outputPath.empty());
    marks[4] = std::chrono::steady_clock::now();
    if (write && !writeLwo(object, &source, target, lwoError)) {
        error = lwoErrorText(lwoError);
        return kExitFile;
    }
    if (write) report.outputPath = target;
    marks[5] = std::chrono::steady_clock::now();
    printTimings(marks);
    return kExitDone;
}
