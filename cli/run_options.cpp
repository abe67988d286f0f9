#include "cli/run_options.h"

#include <cmath>
#include <filesystem>
#include <locale>
#include <sstream>
#include <utility>

#include "cli/picture.h"
#include "cli/program.h"
#include "command/face.h"
#include "modeler/text/cp932.h"

bool readLayerNumber(const std::string &option, const std::string &value, std::optional<int> &layer,
                     std::string &error) {
    char *end = nullptr;
    long number = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || number < 0 || number > 65535) {
        error = option + " takes a layer number from 0 to 65535, not \"" + value + "\"";
        return false;
    }
    layer = int(number);
    return true;
}

bool readCp932Text(const std::string &option, const std::string &value, std::string &error) {
    std::string cp932;
    if (utf8ToCp932(value, cp932)) return true;
    error = option + " \"" + value + "\" cannot be written in the modeler's code page (CP932)";
    return false;
}

bool readEditText(const std::string &option, const std::string &value, std::string &error) {
    if (!readCp932Text(option, value, error)) return false;
    std::string cp932;
    utf8ToCp932(value, cp932);
    if (cp932.size() < size_t(kTextBufferSize)) return true;
    error = option + " \"" + value + "\" is longer than the " + std::to_string(kTextBufferSize - 1) +
            " bytes the command reads of it";
    return false;
}

bool readOneOf(const std::string &option, const std::string &value, const std::vector<std::string> &allowed,
               std::string &error) {
    for (const std::string &word : allowed)
        if (value == word) return true;
    error = option + " takes ";
    for (size_t i = 0; i < allowed.size(); ++i)
        error += allowed[i] + (i + 2 < allowed.size() ? ", " : i + 2 == allowed.size() ? " or " : "");
    error += ", not \"" + value + "\"";
    return false;
}

bool readJobCount(const std::string &option, const std::string &value, int &jobs, std::string &error) {
    const long kMostJobs = 1024;
    char *end = nullptr;
    long number = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || number < 1 || number > kMostJobs) {
        error = option + " takes a number of runs at a time from 1 to " + std::to_string(kMostJobs) +
                ", not \"" + value + "\"";
        return false;
    }
    jobs = int(number);
    return true;
}

bool readDistance(const std::string &option, const std::string &value, double &distance, std::string &error) {
    std::istringstream in(value);
    in.imbue(std::locale::classic());
    double number = 0;
    bool read = bool(in >> number) && in.peek() == std::char_traits<char>::eof();
    if (read && std::isfinite(number) && number >= 0) {
        distance = number;
        return true;
    }
    error = option + " takes a finite number of 0 or more, not \"" + value + "\"";
    return false;
}

// Whether -o given with one object names a folder: it ends with a slash, or
// it is one already.
static bool namesFolder(const std::string &path) {
    if (path.empty() || path == "-") return false;
    char last = path.back();
    std::error_code ignored;
    return last == '/' || last == '\\' ||
           std::filesystem::is_directory(std::filesystem::u8path(path), ignored);
}

bool checkOutputs(size_t objectCount, OutputChoice &output, std::string &error) {
    bool several = objectCount > 1;
    const std::string &given = output.option;
    if (!output.path.empty() && !output.folder.empty())
        error = given + " and --out-dir cannot be used together";
    else if (several && given == "--output")
        error = "--output names one file; with several objects, name a folder: -o DIR or --out-dir DIR";
    else if (several && output.path == "-")
        error = "-o - writes one object to standard output, not " + std::to_string(objectCount);
    else if (output.folder == "-")
        error = "--out-dir takes a folder, not -";
    if (!error.empty()) return false;
    // -o names a folder with several objects, and with one when it ends with
    // a slash or is a folder already: the object is written into it.
    if (given == "-o" && !several && namesFolder(output.path)) several = true;
    if (several && !output.path.empty()) output.folder = std::exchange(output.path, "");
    return true;
}

namespace {

typedef Option<RunOptions> RunOption;

template <std::string RunOptions::*Field>
bool readName(RunOptions &options, const std::string &name, const std::string &value, std::string &error) {
    return ::readName<RunOptions, Field>(options, name, value, error);
}

// A text the command is given (a token, a preset's name), as its panel takes it.
template <std::optional<std::string> RunOptions::*Field>
bool readText(RunOptions &options, const std::string &name, const std::string &value, std::string &error) {
    options.*Field = value;
    return readEditText(name, value, error);
}

template <bool RunOptions::*Field>
bool readSwitch(RunOptions &options, const std::string &name, const std::string &value, std::string &error) {
    return ::readSwitch<RunOptions, Field>(options, name, value, error);
}

std::vector<std::string> kindWords() {
    return std::vector<std::string>(kMapKindWords, kMapKindWords + kMapKindCount);
}

bool readKind(RunOptions &options, const std::string &name, const std::string &value, std::string &error) {
    options.kind = value;
    return readOneOf(name, value, kindWords(), error);
}

bool readDirection(RunOptions &options, const std::string &name, const std::string &value,
                   std::string &error) {
    options.direction = value;
    return readOneOf(name, value, {"neg", "pos"}, error);
}

bool readPosition(RunOptions &options, const std::string &name, const std::string &value,
                  std::string &error) {
    options.position = value;
    return readOneOf(name, value, {"prefix", "suffix"}, error);
}

bool readOutput(RunOptions &options, const std::string &name, const std::string &value, std::string &error) {
    options.outputOption = name;
    return readName<&RunOptions::outputPath>(options, name, value, error);
}

bool readOff(RunOptions &options, const std::string &name, const std::string &value, std::string &error) {
    options.off.push_back(value);
    return readCp932Text(name, value, error);
}

bool readLayer(RunOptions &options, const std::string &name, const std::string &value, std::string &error) {
    return readLayerNumber(name, value, options.layer, error);
}

bool readJobs(RunOptions &options, const std::string &name, const std::string &value, std::string &error) {
    return readJobCount(name, value, options.jobs, error);
}

bool readTolerance(RunOptions &options, const std::string &name, const std::string &value,
                   std::string &error) {
    return readDistance(name, value, options.planeTolerance, error);
}

bool readPicture(RunOptions &options, const std::string &name, const std::string &value, std::string &error) {
    return readName<&RunOptions::picturePath>(options, name, value, error) &&
           checkPicturePath(name, value, error);
}

const std::string kSettingsHelp =
    std::string("where the settings file lives\n(default ") + kSettingsDefault + ")";

const std::vector<RunOption> kRunOptions = {
    {{"-o", "--output"},
     "FILE",
     "write the result there; the input stays as it was\n(-o - writes the object to standard output, "
     "the\nreport to standard error)",
     readOutput,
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
     readJobs,
     false},
    {{"--layer"},
     "N",
     "the primary layer, by its LAYR number (default: the\nfirst layer holding a weight map)",
     readLayer},
    {{"--settings-dir"}, "DIR", kSettingsHelp.c_str(), readName<&RunOptions::settingsDirectory>, false},
    {{"--module"},
     "FILE",
     "the module to load (default: sorvex.p beside this program)",
     readName<&RunOptions::modulePath>},
    {{"--kind"}, "KIND", "the vertex map type", readKind, true, "--kind weight|morph|spot"},
    {{"--preset"}, "NAME", "pick the stored preset of that name", readText<&RunOptions::preset>},
    {{"--direction"},
     "DIR",
     "move values to the points with x < 0 (neg) or x > 0 (pos)",
     readDirection,
     true,
     "--direction neg|pos"},
    {{"--position"},
     "POS",
     "where the source token stands in a map name",
     readPosition,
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
    {{"--off"}, "MAP", "switch off the pair whose source map is MAP (repeatable)", readOff},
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
    {{"-i", "--interactive"},
     nullptr,
     "show the panel in the terminal and operate it yourself\n(with several objects, one object after "
     "another)",
     readSwitch<&RunOptions::interactive>},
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
     readTolerance},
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

bool checkOutputs(RunOptions &options, std::string &error) {
    OutputChoice output{options.outputPath, options.outputOption, options.outputFolder};
    if (!checkOutputs(options.objectPaths.size(), output, error)) return false;
    options.outputPath = output.path;
    options.outputFolder = output.folder;
    return true;
}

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

bool checkTogether(const RunOptions &options, std::string &error) {
    if (options.interactive && !options.scriptPath.empty()) {
        error = "--interactive and --script cannot be used together";
        return false;
    }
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
    options = RunOptions{};
    CommandLine line;
    if (!parseCommandLine(args, kRunOptions, options, line, error, &options.passOn)) return false;
    if (line.help) {
        options.help = true;
        return true;
    }
    if (!checkTogether(options, error)) return false;
    if (!checkObjectCount(line.objects, 0, error)) return false;
    options.objectPaths = line.objects.paths;
    options.objectPath = options.objectPaths.front();
    return checkOutputs(options, error) && checkBatch(options, error);
}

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
