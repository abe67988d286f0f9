// sorvex run: the command on one object file, its panel worked by the
// options, a script or the user at the terminal.
#include <cstdio>

#include "cli/commands.h"
#include "cli/module_panel.h"
#include "cli/options.h"
#include "cli/report.h"
#include "cli/run_object.h"
#include "modeler/toolkit/scripted.h"

namespace {

bool readScript(const std::string &path, std::vector<PanelAction> &actions, std::string &error) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": cannot be read";
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    std::fclose(file);
    if (!parseScript(text, actions, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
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
        if (!readScript(options.scriptPath, run.script.actions, error)) {
            std::fprintf(stderr, "sorvex run: %s\n", error.c_str());
            return kExitUsage;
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
