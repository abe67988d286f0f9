// sorvex run: the command on object files, its panel worked by the options,
// a script or the user at the terminal.
#include <algorithm>
#include <cstdio>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/program.h"
#include "cli/report_json.h"
#include "cli/report_text.h"
#include "cli/run_object.h"
#include "cli/run_options.h"
#include "cli/text.h"

namespace {

// The report goes to standard output, unless the object does; with -q only
// its warnings, on standard error.
void printReport(const RunOptions &options, const RunReport &report) {
    // With -q and no --json, only the warnings and a --strict refusal are written, both to
    // standard error, and the full report is not printed.
    if (options.quiet && !options.json) {
        for (const RunWarning &warning : report.warnings)
            std::fprintf(stderr, "sorvex run: %s: warning: %s\n", shownText(report.objectPath).c_str(),
                         warning.text.c_str());
        if (report.refused)
            std::fprintf(stderr, "sorvex run: %s: %s\n", shownText(report.objectPath).c_str(),
                         outcomeWords(report).c_str());
        return;
    }
    std::string text = options.json ? formatReportJson(report) : formatReport(report);
    // When -o - sends the object to standard output, the report goes to standard error so that the
    // two do not mix.
    std::fputs(text.c_str(), options.outputPath == "-" ? stderr : stdout);
}

void printMessages(const RunReport &report) {
    for (const std::string &message : report.messages)
        std::fprintf(stderr, "sorvex run: %s\n", messageLine(report, message).c_str());
}

} // namespace

int runCommand(const std::vector<std::string> &args) {
    RunOptions options;
    std::string error;
    // A command line that fails to parse is refused with the usage status, and in JSON too when
    // --json is among the words.
    if (!parseRunOptions(args, options, error)) return refuseUsage("run", args, error);
    if (options.help) {
        std::fputs(runUsage().c_str(), stdout);
        return kExitDone;
    }
    // A batch child, or a run on several objects, is handed to the batch code before any
    // single-object check.
    if (options.batchChild) return runBatchChild(options);
    if (options.objectPaths.size() > 1) return runBatch(options);
    // A dry run writes no object, so -o - to a terminal is refused only when the object would be
    // written.
    if (options.outputPath == "-" && !options.dryRun && standardOutputIsTerminal())
        return refuseUsage("run", args,
                           "-o - writes the object to standard output, which is a terminal here");
    RunReport report;
    int status = runFromOptions(options, report, error);
    // Done, message and strict are the statuses of a run that went through. Any other status
    // prints the error and, with --json, the report as far as it got.
    if (status != kExitDone && status != kExitMessage && status != kExitStrict) {
        std::fprintf(stderr, "sorvex run: %s\n", shownText(error).c_str());
        if (options.json) printReport(options, report);
        return status;
    }
    printMessages(report);
    // Without --json, the report is left out when the command showed messages, since those are
    // already on standard error.
    if (report.messages.empty() || options.json) printReport(options, report);
    return status;
}
