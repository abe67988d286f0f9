// sorvex mirror: the destination side of each map pair made the mirror
// image of the source side, by position, on each object given.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "cli/batch_entry.h"
#include "cli/child_runs.h"
#include "cli/commands.h"
#include "cli/mirror_object.h"
#include "cli/mirror_options.h"
#include "cli/mirror_report.h"
#include "cli/object_file.h"
#include "cli/program.h"
#include "cli/report_json.h"
#include "cli/report_text.h"
#include "cli/settings_files.h"
#include "cli/text.h"

namespace fs = std::filesystem;

namespace {

// These are the three statuses for which mirrorFromOptions fills the report; with any other
// status, error holds the reason and the report may be incomplete.
bool ranToTheEnd(int status) {
    return status == kExitDone || status == kExitMessage || status == kExitStrict;
}

// The report goes to standard output, unless the object does.
void printReport(const MirrorRunOptions &options, const MirrorRunReport &report) {
    // A JSON report is printed as one line. When -o - sends the object to standard output, the
    // report moves to standard error so the two do not mix.
    std::string text = options.json ? jsonLine(mirrorReportJson(report)) : formatMirrorReport(report);
    std::fputs(text.c_str(), options.outputPath == "-" ? stderr : stdout);
}

// Each message the command showed gets its own prefixed line on standard error, worded by
// messageLine.
void printMessages(const MirrorRunReport &report) {
    for (const std::string &message : report.run.messages)
        std::fprintf(stderr, "sorvex mirror: %s\n", messageLine(report.run, message).c_str());
}

// The refusal applies only when an object would really be written to a terminal, so a dry run with
// -o - is allowed.
int mirrorOne(const MirrorRunOptions &options) {
    if (options.outputPath == "-" && !options.dryRun && standardOutputIsTerminal())
        return refuseCommandLine("mirror", options.json, kExitUsage, "usage",
                                 "-o - writes the object to standard output, which is a terminal here");
    MirrorRunReport report;
    std::string error;
    int status = mirrorFromOptions(options, report, error);
    // In JSON mode a failed run still prints its report, so a reader of standard output always
    // gets one line; text mode prints only the error.
    if (!ranToTheEnd(status)) {
        std::fprintf(stderr, "sorvex mirror: %s\n", shownText(error).c_str());
        if (options.json) printReport(options, report);
        return status;
    }
    printMessages(report);
    // In text mode the report is left out when the command showed messages, as those lines were
    // just printed; JSON mode always prints it.
    if (report.run.messages.empty() || options.json) printReport(options, report);
    return status;
}

// The mirror of one object in a child of a batch: hands its entry to the
// batch on standard output, printing nothing else there.
int mirrorChild(const MirrorRunOptions &options) {
    // The entry is the child's whole output on standard output. If writing or flushing it fails,
    // the status is still returned and the object's path is named on standard error.
    MirrorRunReport report;
    std::string error;
    int status = mirrorFromOptions(options, report, error);
    std::string text = mirrorEntryText(mirrorEntry(options.objectPath, status, report, error));
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return status;
    std::fprintf(stderr, "sorvex mirror: %s: the account cannot be handed to the batch\n",
                 shownText(options.objectPath).c_str());
    return status;
}

// The entry a child handed back, or why there is none.
MirrorEntry childEntry(const std::string &objectPath, const ChildRun &run) {
    // A child that never started has no output to read, so its entry carries the launch failure's
    // reason.
    if (!run.started) return failedMirrorEntry(objectPath, kExitModule, "module-failed", run.reason);
    MirrorEntry entry;
    entry.objectPath = objectPath;
    // An entry is accepted only from a child that exited normally and whose output reads back as
    // an entry.
    if (run.end.signal == 0 && readMirrorEntryText(run.output, entry)) return entry;
    // As shells report a program stopped by a signal: 128 and its number.
    if (run.end.signal != 0)
        return failedMirrorEntry(objectPath, 128 + run.end.signal, "module-failed", run.end.how);
    std::string how = run.end.how.empty() ? "exit status " + std::to_string(run.end.status) : run.end.how;
    // A status from kExitDone (exclusive) through kExitStrict keeps its meaning. An exit with
    // kExitDone but no entry, or a status outside that range, is recorded as kExitModule.
    int status = run.end.status > kExitDone && run.end.status <= kExitStrict ? run.end.status : kExitModule;
    return failedMirrorEntry(objectPath, status, errorKindOf(status),
                             "the mirror ended without handing back its account (" + how + ")");
}

// entries holds one slot per object, by its index on the command line; finish fills the slots in
// whatever order the runs end.
struct MirrorBatch {
    const MirrorRunOptions &options;
    std::vector<MirrorEntry> entries;
};

// The entry always takes the path exactly as given. In text mode each line is flushed as its
// object ends, so progress shows in finishing order rather than index order; JSON mode prints only
// the summary.
void finish(MirrorBatch &batch, size_t index, MirrorEntry entry) {
    entry.objectPath = batch.options.objectPaths[index];
    if (!batch.options.json) {
        std::printf("%s\n", entry.line.c_str());
        std::fflush(stdout);
    }
    batch.entries[index] = std::move(entry);
}

// Runs one object in this process on a copy of the options narrowed to that object. inBatch stops
// each run from repeating the settings warning already printed once for the batch.
MirrorEntry mirrorHere(const MirrorRunOptions &options, size_t index) {
    MirrorRunOptions one = options;
    one.objectPaths = {options.objectPaths[index]};
    one.objectPath = options.objectPaths[index];
    one.inBatch = true;
    MirrorRunReport report;
    std::string error;
    int status = mirrorFromOptions(one, report, error);
    return mirrorEntry(one.objectPath, status, report, error);
}

// The settings folder and output folder are passed explicitly, and "--" comes before the object
// path, so a path beginning with "-" is not read as an option by the child.
std::vector<std::string> childArguments(const MirrorRunOptions &options, size_t index) {
    std::vector<std::string> args = {"mirror"};
    args.insert(args.end(), options.passOn.begin(), options.passOn.end());
    if (!options.settingsDirectory.empty())
        args.insert(args.end(), {"--settings-dir", options.settingsDirectory});
    if (!options.outputFolder.empty()) args.insert(args.end(), {"--out-dir", options.outputFolder});
    args.insert(args.end(), {"--batch-child", "--", options.objectPaths[index]});
    return args;
}

// Several objects, N at a time in children (or one after another here),
// with a line as each ends and a summary. The saved settings are only read,
// so every object reads the same.
int mirrorObjects(const MirrorRunOptions &options) {
    // Every object and the output folder are checked before any object is mirrored, so a bad
    // argument stops the whole batch with nothing written.
    Refusal refusal;
    if (!checkObjectFiles(options.objectPaths, options.outputFolder, refusal))
        return refuseCommandLine("mirror", options.json, refusal.status, refusal.kind, refusal.problem);
    std::string warning;
    if (!options.fresh && !settingsFileUsable(settingsDirectoryOf(options.settingsDirectory), warning))
        std::fprintf(stderr, "sorvex mirror: %s\n", shownText(warning).c_str());
    MirrorBatch batch{options, std::vector<MirrorEntry>(options.objectPaths.size())};
    // Without -j, hardware_concurrency is used. It may return 0, which the clamp raises to 1; a
    // large -j is cut to kMostChildren. For example, -j 0 on an 8-processor machine gives 8 at a
    // time.
    size_t jobs = options.jobs > 0 ? size_t(options.jobs) : size_t(std::thread::hardware_concurrency());
    size_t atOnce = std::clamp<size_t>(jobs, 1, kMostChildren);
    std::string program = atOnce > 1 ? programPath() : "";
    // With one at a time, or when programPath yields no path, the objects are mirrored here one
    // after another in index order.
    if (program.empty()) {
        for (size_t index = 0; index < batch.entries.size(); ++index)
            finish(batch, index, mirrorHere(options, index));
    } else {
        ChildRuns runs;
        runs.program = program;
        runs.atOnce = atOnce;
        runs.prepare = [&](size_t index, std::vector<std::string> &args, std::string &) {
            args = childArguments(options, index);
            return true;
        };
        // finish runs once for each index as its child ends, filling that index's slot.
        runs.ended = [&](size_t index, const ChildRun &run) {
            finish(batch, index, childEntry(options.objectPaths[index], run));
        };
        runChildren(runs, 0, batch.entries.size());
    }
    // The batch's status is the worst of all its entries' statuses, per worseStatus; the summary
    // always goes to standard output.
    int status = kExitDone;
    for (const MirrorEntry &entry : batch.entries)
        status = worseStatus(status, entry.status);
    std::string summary =
        options.json ? mirrorSummaryJson(batch.entries, status) : mirrorSummaryText(batch.entries, status);
    std::fputs(summary.c_str(), stdout);
    return status;
}

} // namespace

int mirrorCommand(const std::vector<std::string> &args) {
    MirrorRunOptions options;
    std::string error;
    if (!parseMirrorOptions(args, options, error)) return refuseUsage("mirror", args, error);
    if (options.help) {
        std::fputs(mirrorUsage().c_str(), stdout);
        return kExitDone;
    }
    // A batch child never forks further: it mirrors its single object and hands back an entry.
    if (options.batchChild) return mirrorChild(options);
    return options.objectPaths.size() > 1 ? mirrorObjects(options) : mirrorOne(options);
}
