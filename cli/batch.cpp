#include "cli/batch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/batch_entry.h"
#include "cli/batch_summary.h"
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
// The children running now, so that a stop reaches each of them.
struct Children {
    std::mutex lock;
    std::vector<ChildProcess> running;
    int stopping = 0; // the stop signal the batch got, or 0
};

struct Batch {
    const RunOptions &options;
    Children children;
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
// Starts a child unless the batch is stopping; notes it as running.
bool startNoted(Batch &batch, size_t index, const std::string &settings, ChildProcess &child,
                std::string &reason) {
    ChildSetup setup;
    setup.pipeOutput = true;
    std::lock_guard<std::mutex> hold(batch.children.lock);
    if (batch.children.stopping) {
        reason = "not started: the batch was stopped";
        return false;
    }
    if (!startChild(batch.program, childArguments(batch, index, settings), setup, child, reason))
        return false;
    batch.children.running.push_back(child);
    return true;
}

void noteEnded(Batch &batch, const ChildProcess &child) {
    std::lock_guard<std::mutex> hold(batch.children.lock);
    std::vector<ChildProcess> &running = batch.children.running;
    for (size_t i = 0; i < running.size(); ++i) {
        if (running[i].handle != child.handle) continue;
        running.erase(running.begin() + long(i));
        return;
    }
}

BatchEntry runChild(Batch &batch, size_t index, const std::string &settings) {
    const std::string &objectPath = batch.options.objectPaths[index];
    ChildProcess child;
    std::string reason, text;
    if (!startNoted(batch, index, settings, child, reason))
        return failedEntry(objectPath, kExitModule, "module-failed", reason);
    bool read = readOutput(child, text, reason);
    ChildEnd end;
    waitForChild({child}, end);
    noteEnded(batch, child);
    BatchEntry entry;
    if (read && end.signal == 0 && readEntryText(text, entry)) return entry;
    // As shells report a program stopped by a signal: 128 and its number.
    if (end.signal != 0) return failedEntry(objectPath, 128 + end.signal, "module-failed", end.how);
    std::string how = end.how.empty() ? "exit status " + std::to_string(end.status) : end.how;
    int status = end.status > kExitDone && end.status <= kExitStrict ? end.status : kExitModule;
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
    std::string saved =
        options.settingsDirectory.empty() ? defaultSettingsDirectory() : options.settingsDirectory;
    return copySettings(saved, fs::u8path(folder), error);
}

void dropSettingsCopy(const std::string &folder) {
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(fs::u8path(folder), ignored);
}

// The entry of one object's run, here or in a child, with its settings in
// their own folder (or the saved settings themselves).
BatchEntry runOne(Batch &batch, size_t index, bool ownSettings) {
    std::string copy, error;
    if (!ownSettings && !copiedSettings(batch, index, copy, error)) {
        dropSettingsCopy(copy);
        return failedEntry(batch.options.objectPaths[index], kExitFile, "write-failed", error);
    }
    std::string settings = ownSettings ? batch.options.settingsDirectory : copy;
    BatchEntry entry =
        batch.program.empty() ? runHere(batch, index, settings) : runChild(batch, index, settings);
    dropSettingsCopy(copy);
    return entry;
}

// Passes a stop the batch got on to its children, waits for them (the
// workers see them end), and ends as the signal would have ended it.
[[noreturn]] void stopBatch(Batch &batch, int signal, std::vector<std::thread> &workers) {
    {
        std::lock_guard<std::mutex> hold(batch.children.lock);
        batch.children.stopping = signal;
        for (const ChildProcess &child : batch.children.running)
            stopChild(child, signal);
    }
    for (std::thread &worker : workers)
        worker.join();
    clearCount(batch);
    endByStopSignal(signal);
}

// Runs the objects from first to end, atOnce at a time: each in a child
// waited for by a thread of its own, or here one after another. The lines
// are printed here, as the runs end. Stop signals are held off meanwhile,
// and passed on to the children when they come.
void runObjects(Batch &batch, size_t first, size_t end, bool ownSettings) {
    if (batch.program.empty()) {
        for (size_t index = first; index < end; ++index)
            finish(batch, index, runOne(batch, index, ownSettings));
        return;
    }
    holdStopSignals();
    std::mutex lock;
    std::condition_variable changed;
    size_t next = first;
    std::deque<std::pair<size_t, BatchEntry>> ended;
    auto work = [&] {
        for (;;) {
            std::unique_lock<std::mutex> hold(lock);
            if (next == end) return;
            size_t index = next++;
            hold.unlock();
            BatchEntry entry = runOne(batch, index, ownSettings);
            hold.lock();
            ended.emplace_back(index, std::move(entry));
            changed.notify_one();
        }
    };
    std::vector<std::thread> workers;
    for (size_t i = 0; i < std::min(batch.atOnce, end - first); ++i)
        workers.emplace_back(work);
    for (size_t done = first; done < end; ++done) {
        std::unique_lock<std::mutex> hold(lock);
        while (!changed.wait_for(hold, std::chrono::milliseconds(50), [&] { return !ended.empty(); })) {
            if (int signal = pendingStopSignal()) {
                hold.unlock();
                stopBatch(batch, signal, workers);
            }
        }
        std::pair<size_t, BatchEntry> run = std::move(ended.front());
        ended.pop_front();
        hold.unlock();
        finish(batch, run.first, std::move(run.second));
        if (int signal = pendingStopSignal()) stopBatch(batch, signal, workers);
    }
    for (std::thread &worker : workers)
        worker.join();
    releaseStopSignals();
}

// The settings a run confirms are the same for every object of a batch, so
// one run reads and writes the settings file as a single run would, and the
// others run against copies of what it saved: a preset is added once.
// Objects run alone, one after another, until one keeps its settings; with
// -i each run is the user's own, so every run keeps its settings.
size_t runSettlingSettings(Batch &batch) {
    const RunOptions &options = batch.options;
    if (options.dryRun || options.fresh || options.cancel) return 0; // nothing of theirs is saved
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
    int status = checkObjectFiles("run", options.objectPaths, options.outputFolder);
    if (status != kExitDone) return status;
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
    for (const BatchEntry &entry : batch.entries)
        status = worseStatus(status, entry.status);
    if (options.quiet && !options.json) return status;
    std::string summary =
        options.json ? summaryJson(batch.entries, status) : summaryText(batch.entries, status);
    std::fputs(summary.c_str(), stdout);
    return status;
}
