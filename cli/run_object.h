// Running the command on one object file: load, run the module with a panel
// driver, report, save.
#pragma once

#include <string>

#include "cli/object_file.h"
#include "cli/program.h"
#include "cli/run_options.h"
#include "cli/run_report.h"
#include "modeler/services/host_faults.h"
#include "modeler/toolkit/scripted.h"
#include "modeler/toolkit/toolkit.h"

struct ObjectRun {
    ScriptRun script;         // the panel actions, unless interactive
    bool interactive = false; // the user works the panel at the terminal
    Toolkit toolkit;
    HostFaults faults; // failures a test asks the modeler to answer with
};

// Returns an ExitStatus; on kExitUsage, kExitFile and kExitModule error says
// why. The report is filled for kExitDone, kExitMessage and kExitStrict.
int runObject(const RunOptions &options, ObjectRun &run, RunReport &report, std::string &error);

// Runs the command on options.objectPath, its panel worked by the options,
// the script file or the user, and written where the options say (into
// options.outputFolder under its own name, when that is given). As
// runObject, but error says what failed in the user's words: the option or
// the script's line that could not be carried out.
int runFromOptions(const RunOptions &options, RunReport &report, std::string &error);
