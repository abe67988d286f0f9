#include "cli/batch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "cli/batch_entry.h"
#include "cli/batch_summary.h"
#include "cli/child_runs.h"
#include "cli/program.h"
#include "cli/report_json.h"
#include "cli/run_object.h"
#include "cli/scratch.h"
#include "cli/settings_files.h"
#include "cli/text.h"
#include "modeler/files/files.h"
#include "modeler/process/process.h"

namespace fs = std::filesystem;

int runBatchChild(const RunOptions &options) {
    RunReport report;
    std::string error;
    int status = runFromOptions(options, report, error);
    std::string text = entryText(batchEntry(options, status, report, error));
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return status;
    std::fprintf(stderr, "sorvex run: %s: the run's account cannot be handed to the batch\n",
                 shownText(options.objectPath).c_str());
    return status;
}

namespace {

// The runs of a batch as they end: their entries in the order the objects
// were given, and a count on a terminal.
struct Batch {
    const RunOptions &options;
    std::vector<BatchEntry> entries;
    size_t ended = 0;
    bool counting = false; // standard error is a terminal
    ScratchDir scratch;    // the settings copies and the children's results
    std::string program;   // this program, for the children; empty: every run here
    size_t atOnce = 1;

    explicit Batch(const RunOptions &given) : options(given), entries(given.objectPaths.size()) {}
};

void clearCount(const Batch &batch) {
    if (!batch.counting) return;
    std::string blank(std::to_string(batch.entries.size()).size() * 2 + 1, ' ');
    std::fprintf(stderr, "\r%s\r", blank.c_str());
}

void showCount(const Batch &batch) {
    if (!batch.counting) return;
    std::fprintf(stderr, "\r%zu/%zu", batch.ended, batch.entries.size());
    std::fflush(stderr);
}

void finish(Batch &batch, size_t index, BatchEntry entry) {
    entry.objectPath = batch.options.objectPaths[index];
    ++batch.ended;
    clearCount(batch);
    // With -q, only the runs that failed or warned, on standard error.
    bool worth = entry.status != kExitDone || entry.warnings > 0;
    if (!batch.options.json && (!batch.options.quiet || worth)) {
        std::fprintf(batch.options.quiet ? stderr : stdout, "%s\n", entry.line.c_str());
        std::fflush(batch.options.quiet ? stderr : stdout);
    }
    batch.entries[index] = std::move(entry);
    showCount(batch);
}

// The options of the run of one object, with its settings in that folder
// (empty: where the options say).
RunOptions oneObject(const RunOptions &options, size_t index, const std::string &settings) {
    RunOptions one = options;
    one.objectPaths = {options.objectPaths[index]};
    one.objectPath = options.objectPaths[index];
    if (!settings.empty()) one.settingsDirectory = settings;
    return one;
}

BatchEntry runHere(const Batch &batch, size_t index, const std::string &settings) {
    RunOptions one = oneObject(batch.options, index, settings);
    RunReport report;
    std::string error;
    int status = runFromOptions(one, report, error);
    return batchEntry(one, status, report, error);
}

std::string scratchFile(const Batch &batch, const std::string &kind, size_t index) {
    return (batch.scratch.path / (kind + "-" + std::to_string(index + 1))).u8string();
}

std::vector<std::string> childArguments(const Batch &batch, size_t index, const std::string &settings) {
    const RunOptions &options = batch.options;
    std::vector<std::string> args = {"run"};
    args.insert(args.end(), options.passOn.begin(), options.passOn.end());
    if (!settings.empty()) args.insert(args.end(), {"--settings-dir", settings});
    if (!options.outputFolder.empty()) args.insert(args.end(), {"--out-dir", options.outputFolder});
    args.insert(args.end(), {"--batch-child", "--", options.objectPaths[index]});
    return args;
}

// Runs one object in a child, which hands its entry back through its
// standard output; a child that hands none is named for how it ended.
// The entry a child handed back, or why there is none.
BatchEntry childEntry(const Batch &batch, size_t index, const ChildRun &run) {
    const std::string &objectPath = batch.options.objectPaths[index];
    if (!run.prepared) return failedEntry(objectPath, kExitFile, "write-failed", run.reason);
    if (!run.started) return failedEntry(objectPath, kExitModule, "module-failed", run.reason);
    BatchEntry entry;
    if (run.end.signal == 0 && readEntryText(run.output, entry)) return entry;
    // As shells report a program stopped by a signal: 128 and its number.
    if (run.end.signal != 0)
        return failedEntry(objectPath, 128 + run.end.signal, "module-failed", run.end.how);
    std::string how = run.end.how.empty() ? "exit status " + std::to_string(run.end.status) : run.end.how;
    int status = run.end.status > kExitDone && run.end.status <= kExitStrict ? run.end.status : kExitModule;
    return failedEntry(objectPath, status, errorKindOf(status),
                       "the run ended without handing back its account (" + how + ")");
}

// A throwaway folder with a copy of the settings file as the runs before
// have left it: the run reads the settings, and what it saves is dropped.
bool copiedSettings(const Batch &batch, size_t index, std::string &folder, std::string &error) {
    const RunOptions &options = batch.options;
    folder = scratchFile(batch, "settings", index);
    std::error_code failed;
    fs::create_directories(fs::u8path(folder), failed);
    if (failed) {
        error = "cannot make a folder for a copy of the settings: " + failed.message();
        return false;
    }
    // A fresh run neither reads nor saves settings: nothing to copy.
    return options.fresh ||
           copySettings(settingsDirectoryOf(options.settingsDirectory), fs::u8path(folder), error);
}

void dropSettingsCopy(const std::string &folder) {
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(fs::u8path(folder), ignored);
}

// The run of one object here, with its settings in their own folder (or
// the saved settings themselves).
BatchEntry runOneHere(Batch &batch, size_t index, bool ownSettings) {
    std::string copy, error;
    if (!ownSettings && !copiedSettings(batch, index, copy, error)) {
        dropSettingsCopy(copy);
        return failedEntry(batch.options.objectPaths[index], kExitFile, "write-failed", error);
    }
    BatchEntry entry = runHere(batch, index, ownSettings ? batch.options.settingsDirectory : copy);
    dropSettingsCopy(copy);
    return entry;
}

// Runs the objects from first to end, atOnce at a time in children, or
// here one after another. The lines are printed here, as the runs end.
void runObjects(Batch &batch, size_t first, size_t end, bool ownSettings) {
    if (batch.program.empty()) {
        for (size_t index = first; index < end; ++index)
            finish(batch, index, runOneHere(batch, index, ownSettings));
        return;
    }
    ChildRuns runs;
    runs.program = batch.program;
    runs.atOnce = batch.atOnce;
    runs.prepare = [&](size_t index, std::vector<std::string> &args, std::string &reason) {
        std::string copy;
        if (!ownSettings && !copiedSettings(batch, index, copy, reason)) return false;
        args = childArguments(batch, index, ownSettings ? batch.options.settingsDirectory : copy);
        return true;
    };
    runs.ended = [&](size_t index, const ChildRun &run) {
        if (!ownSettings) dropSettingsCopy(scratchFile(batch, "settings", index));
        finish(batch, index, childEntry(batch, index, run));
    };
    runs.stopping = [&] { clearCount(batch); };
    runChildren(runs, first, end);
}

// The settings a run confirms are the same for every object of a batch, so
// one run reads and writes the settings file as a single run would, and the
// others run against copies of what it saved: a preset is added once.
// Objects run alone, one after another, until one keeps its settings; with
// -i each run is the user's own, so every run keeps its settings.
size_t runSettlingSettings(Batch &batch) {
    const RunOptions &options = batch.options;
    if (options.fresh) return 0; // nothing of theirs is read or saved
    if (options.dryRun || options.cancel) {
        // Every run reads a copy, which holds nothing of a file the command
        // would not read: said once, as a single run says it.
        std::string warning;
        if (!settingsFileUsable(settingsDirectoryOf(options.settingsDirectory), warning))
            std::fprintf(stderr, "sorvex run: %s\n", shownText(warning).c_str());
        return 0;
    }
    size_t count = batch.entries.size();
    for (size_t index = 0; index < count; ++index) {
        runObjects(batch, index, index + 1, true);
        if (batch.entries[index].settled && !options.interactive) return index + 1;
    }
    return count;
}

size_t runsAtOnce(const RunOptions &options) {
    if (options.interactive) return 1;
    size_t jobs = options.jobs > 0 ? size_t(options.jobs) : size_t(std::thread::hardware_concurrency());
    return std::clamp<size_t>(jobs, 1, kMostChildren);
}

} // namespace

int runBatch(const RunOptions &options) {
    Refusal refusal;
    if (!checkObjectFiles(options.objectPaths, options.outputFolder, refusal))
        return refuseCommandLine("run", options.json, refusal.status, refusal.kind, refusal.problem);
    Batch batch(options);
    if (batch.scratch.path.empty()) {
        std::fprintf(stderr, "sorvex run: cannot make a temporary folder for the runs\n");
        return kExitFile;
    }
    batch.counting = standardErrorIsTerminal();
    batch.atOnce = runsAtOnce(options);
    // One at a time, the runs stay in this process.
    if (batch.atOnce > 1) batch.program = programPath();
    showCount(batch);
    size_t settled = runSettlingSettings(batch);
    runObjects(batch, settled, batch.entries.size(), false);
    clearCount(batch);
    int status = kExitDone;
    for (const BatchEntry &entry : batch.entries)
        status = worseStatus(status, entry.status);
    if (options.quiet && !options.json) return status;
    std::string summary =
        options.json ? summaryJson(batch.entries, status) : summaryText(batch.entries, status);
    std::fputs(summary.c_str(), stdout);
    return status;
}
