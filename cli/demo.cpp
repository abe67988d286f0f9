// sorvex demo: the command on a copy of the bundled sample, with its maps
// shown before and after. The copy and its settings are kept in a new
// folder in the current one, for the user to look at and try more on.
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
#include "cli/text.h"
#include "command/face.h"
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

// Makes a new folder sorvex-demo in the current one, or sorvex-demo-2 and
// so on when that is there: nothing there already is touched. Answers its
// name, or empty with error set.
std::string makeDemoFolder(std::string &error) {
    const int kTries = 100;
    for (int n = 1; n <= kTries; ++n) {
        std::string name = n == 1 ? "sorvex-demo" : "sorvex-demo-" + std::to_string(n);
        std::error_code failed;
        if (fs::create_directory(fs::u8path(name), failed)) return name;
        if (failed) {
            error = "cannot make the folder " + name + ": " + failed.message();
            return "";
        }
    }
    error = "sorvex-demo to sorvex-demo-" + std::to_string(kTries) + " are all there already";
    return "";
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
           "own, and shows the vertex maps before and after. The copy and the settings\n"
           "are kept in a new folder sorvex-demo in the current folder (sorvex-demo-2,\n"
           "... when that is there already).\n"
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
    std::string folder = makeDemoFolder(error);
    if (folder.empty()) {
        std::fprintf(stderr, "sorvex demo: %s\n", error.c_str());
        return kExitFile;
    }
    // UTF-8 paths: on Windows std::filesystem reads a plain string otherwise.
    options.objectPath = (fs::u8path(folder) / "figure.lwo").u8string();
    options.settingsDirectory = (fs::u8path(folder) / "settings").u8string();
    std::error_code failed;
    fs::copy_file(fs::u8path(sample), fs::u8path(options.objectPath), failed);
    if (failed) {
        std::fprintf(stderr, "sorvex demo: cannot copy the sample %s into %s: %s\n", sample.c_str(),
                     folder.c_str(), failed.message().c_str());
        // The folder was made for the copy: the next demo takes its name.
        fs::remove(fs::u8path(folder), failed);
        return kExitFile;
    }

    Object object;
    if (!readObject(options.objectPath, object)) return kExitFile;
    std::printf("Sorvex demo on %s, a copy of %s\n", options.objectPath.c_str(), sample.c_str());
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
    std::fputs(formatReport(report).c_str(), stdout);
    std::string settingsFile = std::string("settings/") + kSettingsFileName;
    std::printf("\nKept in %s/:\n  %-25s the copy, as the run left it\n  %-25s the settings the run saved\n"
                "The sample itself is unchanged.\n",
                folder.c_str(), "figure.lwo", settingsFile.c_str());
    return kExitDone;
}
