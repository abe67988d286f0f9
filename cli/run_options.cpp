/*
 * Defines the options of the run subcommand and turns an argument list into a RunOptions.
 * parseRunOptions resets the options and lets parseCommandLine fill each field through the reader
 * named in the table. It then returns early for help, and otherwise checks clashing options, the
 * object count, the output choice and the limits of a batch, in that order. The same table is
 * handed out by runOptionTable and printed by runUsage, so an entry added there is parsed and
 * documented at once.
 */
#include "cli/run_options.h"

#include <filesystem>

#include "cli/option_values.h"
#include "cli/picture.h"
#include "cli/program.h"
#include "command/face.h"

namespace {

typedef Option<RunOptions> RunOption;

// These wrappers fix RunOptions as the type, so a table entry can name a reader by its field
// alone; the :: prefix makes the call reach the generic template rather than this wrapper.
template <std::string RunOptions::*Field>
bool readName(RunOptions &options, const std::string &name, const std::string &value, std::string &error) {
    return ::readName<RunOptions, Field>(options, name, value, error);
}

template <bool RunOptions::*Field>
bool readSwitch(RunOptions &options, const std::string &name, const std::string &value, std::string &error) {
    return ::readSwitch<RunOptions, Field>(options, name, value, error);
}

// The fields are optional, so an option not given stays distinct from one given with an empty
// value, as --source and --target allow; panelOptionGiven relies on has_value for this.
template <std::optional<std::string> RunOptions::*Field>
bool readText(RunOptions &options, const std::string &name, const std::string &value, std::string &error) {
    return readPanelText<RunOptions, Field>(options, name, value, error);
}

// The path is stored before it is checked; when checkPicturePath rejects it, the reader still
// returns false and the whole parse fails with its error.
bool readPicture(RunOptions &options, const std::string &name, const std::string &value, std::string &error) {
    return readName<&RunOptions::picturePath>(options, name, value, error) &&
           checkPicturePath(name, value, error);
}

// A std::string so the table can take its c_str(); it is defined above kRunOptions in the same
// file, so it is initialized first and the pointer is valid when the table is built.
const std::string kSettingsHelp =
    std::string("where the settings file lives\n(default ") + kSettingsDefault + ")";

#ifdef _WIN32
const char *const kInteractiveHelp = "not available on Windows: give the panel's settings as\n"
                                     "options, or its actions in a file for --script";
#else
const char *const kInteractiveHelp = "show the panel in the terminal and operate it yourself\n(with several "
                                     "objects, one object after another)";
#endif

// Each entry gives the spellings, the value placeholder (nullptr for a switch that takes none),
// the help text and the reader that stores the value, with optional further fields in some
// entries.
const std::vector<RunOption> kRunOptions = {
    {{"-o", "--output"},
     "FILE",
     "write the result there; the input stays as it was\n(-o - writes the object to standard output, "
     "the\nreport to standard error)",
     readOutput<RunOptions>,
     false},
    {{"--out-dir"},
     "DIR",
     "with several objects (--out-dir also with one), write\neach result into the folder DIR, under its own "
     "name",
     readName<&RunOptions::outputFolder>,
     false,
     "-o DIR, --out-dir DIR"},
    {{"-j"},
     "N",
     "with several objects, run N at a time in separate\nprocesses (default: the number of processors)",
     readJobs<RunOptions>,
     false},
    {{"--layer"},
     "N",
     "the primary layer, by its LAYR number (default: the\nfirst layer holding a weight map)",
     readLayer<RunOptions>},
    {{"--settings-dir"}, "DIR", kSettingsHelp.c_str(), readName<&RunOptions::settingsDirectory>, false},
    {{"--module"},
     "FILE",
     "the module to load (default: sorvex.p beside this program)",
     readName<&RunOptions::modulePath>},
    {{"--kind"},
     "KIND",
     "the vertex map type",
     readWord<RunOptions, &RunOptions::kind, kKindWords>,
     true,
     "--kind weight|morph|spot"},
    {{"--preset"}, "NAME", "pick the stored preset of that name", readText<&RunOptions::preset>},
    {{"--direction"},
     "DIR",
     "move values to the points with x < 0 (neg) or x > 0 (pos)",
     readWord<RunOptions, &RunOptions::direction, kDirectionWords>,
     true,
     "--direction neg|pos"},
    {{"--position"},
     "POS",
     "where the source token stands in a map name",
     readWord<RunOptions, &RunOptions::position, kPositionWords>,
     true,
     "--position prefix|suffix"},
    {{"--source"},
     "TOKEN",
     "the side token searched for in map names (may be empty)",
     readText<&RunOptions::sourceToken>},
    {{"--target"},
     "TOKEN",
     "the side token put in its place (may be empty)",
     readText<&RunOptions::targetToken>},
    {{"--off"}, "MAP", "switch off the pair whose source map is MAP (repeatable)", readOff<RunOptions>},
    {{"--add-preset"},
     "NAME",
     "store the panel's settings as a new preset",
     readText<&RunOptions::addPreset>},
    {{"--cancel"},
     nullptr,
     "press Cancel instead of OK: nothing is saved or changed",
     readSwitch<&RunOptions::cancel>},
    {{"--script"},
     "FILE",
     "perform the panel actions written in FILE instead",
     readName<&RunOptions::scriptPath>},
    {{"-i", "--interactive"}, nullptr, kInteractiveHelp, readSwitch<&RunOptions::interactive>},
    {{"--dry-run"},
     nullptr,
     "run everything and report, but write nothing (neither the\nobject nor the settings)",
     readSwitch<&RunOptions::dryRun>},
    {{"--fresh"},
     nullptr,
     "start from the default settings; the saved settings and\npresets stay as they are",
     readSwitch<&RunOptions::fresh>},
    {{"--strict"},
     nullptr,
     "write nothing (exit 5) when the report has warnings",
     readSwitch<&RunOptions::strict>},
    {{"--plane-tolerance"},
     "EPS",
     "points with |x| <= EPS count as on the plane x = 0 and get\na copy (default 0); their positions in the "
     "file are kept",
     readTolerance<RunOptions, &RunOptions::planeTolerance>},
    {{"--json"}, nullptr, "print the report as JSON", readSwitch<&RunOptions::json>, false},
    {{"-q", "--quiet"}, nullptr, "print only errors and warnings", readSwitch<&RunOptions::quiet>},
    {{"-v", "--verbose"},
     nullptr,
     "also print each run's phases and their times",
     readSwitch<&RunOptions::verbose>},
    {{"--picture"}, "FILE.png", "draw each switched-on pair before and after (.png or .svg)", readPicture},
    {{"-h", "--help"}, nullptr, "show this help", readSwitch<&RunOptions::help>},
    {{"--batch-child"}, nullptr, nullptr, readSwitch<&RunOptions::batchChild>, false},
};

// The shared check works on a copy and may change both the path and the folder, so both are
// written back; outputOption is only read.
bool checkOutputs(RunOptions &options, std::string &error) {
    OutputChoice output{options.outputPath, options.outputOption, options.outputFolder};
    if (!checkOutputs(options.objectPaths.size(), output, error)) return false;
    options.outputPath = output.path;
    options.outputFolder = output.folder;
    return true;
}

// Applies only with two or more objects, and only the first clash found is reported: with three
// objects, -i and -j 4 the error names "-j 4", while --picture would have been named instead had
// it been given too.
bool checkBatch(const RunOptions &options, std::string &error) {
    if (options.objectPaths.size() < 2) return true;
    if (!options.picturePath.empty())
        error = "--picture draws the run of one object; with several, draw each with sorvex view";
    else if (options.interactive && options.jobs > 1)
        error = "-i shows one object's panel at a time: it cannot be used with -j " +
                std::to_string(options.jobs);
    else if (options.batchChild)
        error = "--batch-child takes one object";
    return error.empty();
}

// The first option given that works the panel, as a script does; empty
// when there is none.
std::string panelOptionGiven(const RunOptions &options) {
    // Listed in the order the panel is worked, so the option named is the earliest in that order:
    // with --off and --preset both given, "--preset" is reported.
    const std::pair<bool, const char *> given[] = {
        {options.kind.has_value(), "--kind"},
        {options.preset.has_value(), "--preset"},
        {options.direction.has_value(), "--direction"},
        {options.position.has_value(), "--position"},
        {options.sourceToken.has_value(), "--source"},
        {options.targetToken.has_value(), "--target"},
        {!options.off.empty(), "--off"},
        {options.addPreset.has_value(), "--add-preset"},
        {options.cancel, "--cancel"},
    };
    for (const auto &[set, name] : given)
        if (set) return name;
    return "";
}

// The order of the checks decides which error a user sees when several apply; -i with --script is
// reported before any panel option given with the script.
bool checkTogether(const RunOptions &options, std::string &error) {
    if (options.interactive && !options.scriptPath.empty()) {
        error = "--interactive and --script cannot be used together";
        return false;
    }
    // A script works the whole panel: the options would be left undone.
    std::string panelOption = options.scriptPath.empty() ? "" : panelOptionGiven(options);
    if (!panelOption.empty()) {
        error = "--script works the panel itself: " + panelOption +
                " cannot be used with it (write that action in the script)";
        return false;
    }
    // With --fresh, --preset and --add-preset all given, the message names --preset.
    if (options.fresh && (options.preset || options.addPreset)) {
        error = std::string("--fresh starts without the stored presets: it cannot be used with ") +
                (options.preset ? "--preset" : "--add-preset");
        return false;
    }
    return true;
}

} // namespace

const std::vector<Option<RunOptions>> &runOptionTable() {
    return kRunOptions;
}

bool parseRunOptions(const std::vector<std::string> &args, RunOptions &options, std::string &error) {
    // Starting from a default RunOptions keeps nothing from an earlier parse into the same object.
    options = RunOptions{};
    CommandLine line;
    if (!parseCommandLine(args, kRunOptions, options, line, error, &options.passOn)) return false;
    // Help returns success before any check, so -h shows help even with no object or with options
    // that clash.
    if (line.help) {
        options.help = true;
        return true;
    }
    if (!checkTogether(options, error)) return false;
    if (!checkObjectCount(line.objects, 0, error)) return false;
    options.objectPaths = line.objects.paths;
    // objectPath starts as the first path given; objectPaths keeps all of them.
    options.objectPath = options.objectPaths.front();
    // The output choice is settled before the batch checks, and a failure in it stops them.
    return checkOutputs(options, error) && checkBatch(options, error);
}

// The help for the options comes from the table itself; the exit statuses listed here are the ones
// the run reports, and with several objects the worst of them is returned.
std::string runUsage() {
    return "usage: sorvex run OBJECT.lwo... [options]\n"
           "\n"
           "Runs the command on each object's primary layer and saves the object in place,\n"
           "unless -o is given; an object the run leaves as it was is not written. The\n"
           "options are performed on the command's panel as a user would, in this order:\n"
           "kind, preset, direction, position, tokens, the update button (when any of those\n"
           "was given), switches, new preset, then OK or Cancel. Several objects each get a\n"
           "run of their own with the same options, and a summary at the end.\n"
           "\n" +
           optionsHelp(kRunOptions) +
           "\n"
           "exit status: 0 done or cancelled, 1 wrong usage, 2 a file could not be read or\n"
           "written or is not valid LWO2, 3 the module could not be loaded or refused to run,\n"
           "4 the command showed an error message (no weight maps), 5 refused by --strict.\n"
           "With several objects, the worst status of their runs.\n";
}
