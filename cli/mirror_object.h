// sorvex mirror on one object file: read it, ask the command for its
// settings and pairs, mirror the maps by position, report, draw, save.
#pragma once

#include <string>
#include <vector>

#include "cli/mirror_options.h"
#include "cli/run_report.h"
#include "modeler/mirror/mirror.h"

struct MirrorRunReport {
    // The object and its layer, the settings and pairs the command's panel
    // showed (each pair's counts left at 0), the command's messages, the
    // warnings and what became of the object. confirmed is set once the
    // settings were read and the mirror ran.
    RunReport run;
    double tolerance = 0;
    bool centreMaps = false;
    MirrorReport mirror;            // the points and the counts; partners are dropped at the end
    std::vector<TargetMap> targets; // by pair: whether its target map existed, was made or is not there
};

// Mirrors options.objectPath as the options say, and writes it where they
// say (into options.outputFolder under its own name, when that is given).
// Answers an ExitStatus; on kExitUsage, kExitFile and kExitModule error
// says why. The report is filled for kExitDone, kExitMessage and kExitStrict.
int mirrorFromOptions(const MirrorRunOptions &options, MirrorRunReport &report, std::string &error);
