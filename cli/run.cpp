// sorvex run: the command on one object file, its panel worked by the
// options, a script or the user at the terminal.
#include <cstdio>

#include "cli/commands.h"
#include "cli/module_panel.h"
#include "cli/options.h"
#include "cli/report.h"
#include "cli/run_object.h"
#include "cli/text.h"
#include "modeler/files/files.h"
#include "modeler/toolkit/scripted.h"

namespace {

// Reads the panel actions of a script file: kExitDone, kExitFile when the
// file cannot be read, kExitUsage when it is not a script.
int readScript(const std::string &path, std::vector<PanelAction> &actions, std::string &error) {
    std::string text, reason;
    if (!readWholeFile(path, text, reason)) {
        error = path + ": cannot be read: " + reason;
        return kExitFile;
    }
    if (!parseScript(text, actions, error)) {
        error = path + ": " + error;
        return kExitUsage;
    }
    return kExitDone;
}

// The report goes to standard output, unless the object does.
void printReport(const RunOptions &options, const RunReport &report) {
    std::string text = options.json ? formatReportJson(report) : formatReport(report);
    std::fputs(text.c_str(), options.outputPath == "-" ? stderr : stdout);
}

void printMessages(const RunReport &report) {
    for (const std::string &message : report.messages)
        std::fprintf(stderr, "sorvex run: %s\n", messageLine(report, message).c_str());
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

int runCommand(const std::vector<std::string> &args) {
    RunOptions options;
    std::string error;
    if (!parseRunOptions(args, options, error)) return usageError("run", error);
    if (options.help) {
        std::fputs(kRunUsage, stdout);
        return kExitDone;
    }
    if (options.outputPath == "-" && !options.dryRun && standardOutputIsTerminal())
        return usageError("run", "-o - writes the object to standard output, which is a terminal here");
    ObjectRun run;
    OptionActions planned;
    if (options.interactive) {
        run.interactive = true;
    } else if (!options.scriptPath.empty()) {
        int status = readScript(options.scriptPath, run.script.actions, error);
        if (status != kExitDone) {
            std::fprintf(stderr, "sorvex run: %s\n", shownText(error).c_str());
            return status;
        }
    } else {
        planned = optionActions(options);
        run.script.actions = planned.actions;
    }
    RunReport report;
    int status = runObject(options, run, report, error);
    if (status != kExitDone && status != kExitMessage && status != kExitStrict) {
        std::string why = failure(options, planned, run, status, error);
        std::fprintf(stderr, "sorvex run: %s\n", shownText(why).c_str());
        return status;
    }
    printMessages(report);
    if (report.messages.empty() || options.json) printReport(options, report);
    return status;
}
