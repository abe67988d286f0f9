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
#include "cli/report_json.h"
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
        if (options.json) printReport(options, report);
        return status;
    }
    printMessages(report);
    if (report.run.messages.empty() || options.json) printReport(options, report);
    return status;
}

// Each object in turn, in this process, with a line as each ends and a
// summary. The saved settings are only read, so every object reads the same.
int mirrorObjects(const MirrorRunOptions &options) {
    int status = checkObjectFiles("mirror", options.objectPaths, options.outputFolder);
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
    if (!parseMirrorOptions(args, options, error)) {
        if (std::count(args.begin(), args.end(), "--json"))
            std::fputs(jsonLine(Json{{"status", kExitUsage}, {"error", errorJson("usage", error)}}).c_str(),
                       stdout);
        return usageError("mirror", error);
    }
    if (options.help) {
        std::fputs(mirrorUsage().c_str(), stdout);
        return kExitDone;
    }
    return options.objectPaths.size() > 1 ? mirrorObjects(options) : mirrorOne(options);
}
