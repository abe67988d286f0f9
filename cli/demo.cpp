// sorvex demo: the command on a copy of the bundled sample, with its maps
// shown before and after.
#include <cstdio>
#include <filesystem>

#include "cli/commands.h"
#include "cli/install_paths.h"
#include "cli/layers.h"
#include "cli/option_table.h"
#include "cli/program.h"
#include "cli/report_text.h"
#include "cli/run_object.h"
#include "cli/run_options.h"
#include "cli/scratch.h"
#include "cli/text.h"
#include "modeler/lwo/lwo.h"

namespace fs = std::filesystem;

namespace {

void printMaps(const char *heading, const Object &object) {
    std::printf("%s\n  %-4s  %-20s %6s %6s %6s\n", heading, "type", "map", "x<0", "x=0", "x>0");
    const Layer &layer = object.layers.at(0);
    for (const VertexMap &map : layer.maps) {
        SideCounts counts = countSides(layer, map);
        std::printf("  %-4s  %-20s %6u %6u %6u\n", typeName(map.type).c_str(), shownName(map.name).c_str(),
                    counts.negative, counts.plane, counts.positive);
    }
    std::printf("\n");
}

bool readObject(const std::string &path, Object &object) {
    LwoSource source;
    LwoError error;
    if (readLwo(path, object, source, error)) return true;
    std::fprintf(stderr, "sorvex demo: %s\n", lwoErrorText(error).c_str());
    return false;
}

const auto readModule = readName<RunOptions, &RunOptions::modulePath>;

const std::vector<Option<RunOptions>> kDemoOptions = {
    {{"--module"}, "FILE", "the module to load (default: sorvex.p beside this program)", readModule},
    {{"-h", "--help"}, nullptr, "show this help", readModule},
};

std::string demoUsage() {
    return "usage: sorvex demo [--module FILE]\n"
           "\n"
           "Runs the command with its default settings (Left to Right, values moved to\n"
           "x < 0) on a copy of the bundled sample figure, with a settings folder of its\n"
           "own, and shows the weight maps before and after.\n"
           "\n" +
           optionsHelp(kDemoOptions);
}

} // namespace

int demoCommand(const std::vector<std::string> &args) {
    RunOptions options;
    CommandLine line;
    std::string error;
    if (!parseCommandLine(args, kDemoOptions, options, line, error)) return usageError("demo", error);
    if (line.help) {
        std::fputs(demoUsage().c_str(), stdout);
        return kExitDone;
    }
    if (!line.objects.paths.empty())
        return usageError("demo", "unknown argument \"" + line.objects.paths.front() + "\"");
    std::string sample = installedSamplePath();
    ScratchDir scratch; // the copy and the demo's own settings
    std::error_code failed;
    if (scratch.path.empty()) {
        std::fprintf(stderr, "sorvex demo: cannot make a scratch folder\n");
        return kExitFile;
    }
    // UTF-8 paths: on Windows std::filesystem reads a plain string otherwise.
    options.objectPath = (scratch.path / "figure.lwo").u8string();
    options.settingsDirectory = (scratch.path / "settings").u8string();
    fs::copy_file(fs::u8path(sample), fs::u8path(options.objectPath), failed);
    if (failed) {
        std::fprintf(stderr, "sorvex demo: cannot copy the sample %s: %s\n", sample.c_str(),
                     failed.message().c_str());
        return kExitFile;
    }

    Object object;
    if (!readObject(options.objectPath, object)) return kExitFile;
    std::printf("Sorvex demo on a copy of %s\n", sample.c_str());
    std::printf(
        "Settings: source token Left, target token Right, prefix, values moved to the points with x < 0\n\n");
    printMaps("Vertex maps before:", object);

    ObjectRun run;
    run.script.actions.push_back(PanelAction{}); // OK on the options panel
    RunReport report;
    int status = runObject(options, run, report, error);
    if (status != kExitDone) {
        if (!error.empty()) std::fprintf(stderr, "sorvex demo: %s\n", error.c_str());
        return status;
    }
    Object after;
    if (!readObject(options.objectPath, after)) return kExitFile;
    printMaps("Vertex maps after:", after);
    report.objectPath = "figure.lwo";
    report.outputPath = report.outputPath.empty() ? "" : "figure.lwo (the copy)";
    std::fputs(formatReport(report).c_str(), stdout);
    return kExitDone;
}
