// sorvex run: the command on one object file, its panel worked by the
// options, a script or the user at the terminal.
#include <cstdio>

#include "cli/commands.h"
#include "cli/module_panel.h"
#include "cli/options.h"
#include "cli/report.h"
#include "cli/run_object.h"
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

void printReport(const RunReport &report, bool json) {
    std::fputs((json ? formatReportJson(report) : formatReport(report)).c_str(), stdout);
}

} // namespace

int runCommand(const std::vector<std::string> &args) {
    RunOptions options;
    std::string error;
    if (!parseRunOptions(args, options, error)) {
        std::fprintf(stderr, "sorvex run: %s\n\n%s", error.c_str(), kRunUsage);
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(kRunUsage, stdout);
        return kExitDone;
    }
    ObjectRun run;
    OptionActions planned;
    if (options.interactive) {
        run.interactive = true;
    } else if (!options.scriptPath.empty()) {
        int status = readScript(options.scriptPath, run.script.actions, error);
        if (status != kExitDone) {
            std::fprintf(stderr, "sorvex run: %s\n", error.c_str());
            return status;
        }
    } else {
        planned = optionActions(options);
        run.script.actions = planned.actions;
    }
    RunReport report;
    int status = runObject(options, run, report, error);
    if (status == kExitUsage && run.script.failed && options.scriptPath.empty() && !options.interactive)
        error = optionError(planned, run.script, run.toolkit);
    if (status != kExitDone && status != kExitMessage) {
        std::fprintf(stderr, "sorvex run: %s\n", error.c_str());
        return status;
    }
    printReport(report, options.json);
    return status;
}
