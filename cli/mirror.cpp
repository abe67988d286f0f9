// sorvex mirror: the destination side of each map pair made the mirror
// image of the source side, by position, on each object given.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "cli/batch_entry.h"
#include "cli/commands.h"
#include "cli/mirror_object.h"
#include "cli/mirror_options.h"
#include "cli/mirror_report.h"
#include "cli/object_file.h"
#include "cli/program.h"
#include "cli/report_text.h"
#include "cli/text.h"

namespace fs = std::filesystem;

namespace {

bool ranToTheEnd(int status) {
    return status == kExitDone || status == kExitMessage || status == kExitStrict;
}

// The report goes to standard output, unless the object does.
void printReport(const MirrorRunOptions &options, const MirrorRunReport &report) {
    std::string text = options.json ? jsonLine(mirrorReportJson(report)) : formatMirrorReport(report);
    std::fputs(text.c_str(), options.outputPath == "-" ? stderr : stdout);
}

void printMessages(const MirrorRunReport &report) {
    for (const std::string &message : report.run.messages)
        std::fprintf(stderr, "sorvex mirror: %s\n", messageLine(report.run, message).c_str());
}

int mirrorOne(const MirrorRunOptions &options) {
    if (options.outputPath == "-" && !options.dryRun && standardOutputIsTerminal())
        return usageError("mirror", "-o - writes the object to standard output, which is a terminal here");
    MirrorRunReport report;
    std::string error;
    int status = mirrorFromOptions(options, report, error);
    if (!ranToTheEnd(status)) {
        std::fprintf(stderr, "sorvex mirror: %s\n", shownText(error).c_str());
        return status;
    }
    printMessages(report);
    if (report.run.messages.empty() || options.json) printReport(options, report);
    return status;
}

std::string sameFile(const std::string &path) {
    std::error_code failed;
    fs::path canonical = fs::weakly_canonical(fs::u8path(path), failed);
    return failed ? path : canonical.u8string();
}

// An object given twice, or two objects that would be written to one file
// of the output folder, are refused before anything runs.
int checkObjects(const MirrorRunOptions &options) {
    std::map<std::string, size_t> files, outputs;
    const std::vector<std::string> &paths = options.objectPaths;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!files.emplace(sameFile(paths[i]), i).second)
            return usageError("mirror", paths[i] + " is given twice");
        if (options.outputFolder.empty()) continue;
        std::string output = sameFile(pathInFolder(options.outputFolder, paths[i]));
        auto [first, added] = outputs.emplace(output, i);
        if (!added)
            return usageError("mirror", paths[first->second] + " and " + paths[i] +
                                            " would both be written to " +
                                            pathInFolder(options.outputFolder, paths[i]));
    }
    std::string error;
    if (options.outputFolder.empty() || checkOutputFolder(options.outputFolder, error)) return kExitDone;
    std::fprintf(stderr, "sorvex mirror: %s\n", shownText(error).c_str());
    return kExitFile;
}

// Each object in turn, in this process, with a line as each ends and a
// summary. The saved settings are only read, so every object reads the same.
int mirrorObjects(const MirrorRunOptions &options) {
    int status = checkObjects(options);
    if (status != kExitDone) return status;
    std::vector<MirrorEntry> entries;
    for (const std::string &path : options.objectPaths) {
        MirrorRunOptions one = options;
        one.objectPaths = {path};
        one.objectPath = path;
        MirrorRunReport report;
        std::string error;
        int ended = mirrorFromOptions(one, report, error);
        entries.push_back(mirrorEntry(path, ended, report, error));
        status = worseStatus(status, ended);
        if (options.json) continue;
        std::printf("%s\n", mirrorEntryLine(entries.back(), report).c_str());
        std::fflush(stdout);
    }
    std::string summary =
        options.json ? mirrorSummaryJson(entries, status) : mirrorSummaryText(entries, status);
    std::fputs(summary.c_str(), stdout);
    return status;
}

} // namespace

int mirrorCommand(const std::vector<std::string> &args) {
    MirrorRunOptions options;
    std::string error;
    if (!parseMirrorOptions(args, options, error)) return usageError("mirror", error);
    if (options.help) {
        std::fputs(mirrorUsage().c_str(), stdout);
        return kExitDone;
    }
    return options.objectPaths.size() > 1 ? mirrorObjects(options) : mirrorOne(options);
}
