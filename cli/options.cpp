/*
 * Parses the arguments of sorvex run into RunOptions, holds the help text of each command, and
 * answers where the settings and the program live and whether the standard streams are terminals.
 * parseRunOptions walks the arguments once: objects go to an ObjectList, switches to readSwitch,
 * and options with a value to readValue, which stores the text in a field of RunOptions or parses
 * a number at once. Every option a batch does not decide is also copied, with its value, to passOn
 * for the child runs. Only after the walk are values, the object count, the outputs and the batch
 * rules checked, in that order, and the first failing check sets error.
 */
#include "cli/options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <sstream>
#include <utility>

#include "cli/install_paths.h"
#include "cli/object_list.h"
#include "cli/picture.h"
#include "cli/text.h"
#include "modeler/object/cp932.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <io.h>

// Spliced into the help texts by literal concatenation; it only describes the default, which
// defaultSettingsDirectory works out at run time.
#define SETTINGS_DEFAULT "%APPDATA%\\sorvex"
#else
#include <unistd.h>

// Describes the chain that defaultSettingsDirectory below follows on systems other than Windows.
#define SETTINGS_DEFAULT "$XDG_CONFIG_HOME/sorvex, else ~/.config/sorvex"
#endif

// SORVEX_VERSION comes from the build as a string literal; the array gives it one definition that
// other files reach through the header.
const char kVersion[] = SORVEX_VERSION;

const char kUsage[] =
    "usage: sorvex <command> [options]\n"
    "\n"
    "Moves vertex map values from the Left maps to the Right maps (or any pair of side\n"
    "tokens) for the points on one side of x = 0 of an LWO2 object.\n"
    "\n"
    "commands:\n"
    "  run OBJECT.lwo... [options]  run the command on each object (saved in place unless -o)\n"
    "  maps OBJECT.lwo... [--json]  each layer's vertex maps, and the side tokens in their names\n"
    "  presets [--json]             the stored settings and presets\n"
    "  demo                         run the command on a copy of the bundled sample\n"
    "  view OBJECT.lwo -o F.png     draw a layer's maps, points coloured by value\n"
    "\n"
    "sorvex <command> --help tells more; sorvex --version (-V) names the version.\n";

// The exit statuses listed here are the ExitStatus values 0 to 5, and the options are those
// takesValue and readSwitch accept, plus -h, apart from the internal --batch-result.
const char kRunUsage[] =
    "usage: sorvex run OBJECT.lwo... [options]\n"
    "\n"
    "Runs the command on each object's primary layer and saves the object in place,\n"
    "unless -o is given; an object the run leaves as it was is not written. The\n"
    "options are performed on the command's panel as a user would, in this order:\n"
    "kind, preset, direction, position, tokens, the update button (when any of those\n"
    "was given), switches, new preset, then OK or Cancel. Several objects each get a\n"
    "run of their own with the same options, and a summary at the end.\n"
    "\n"
    "  -o, --output FILE          write the result there; the input stays as it was\n"
    "                             (-o - writes the object to standard output, the\n"
    "                             report to standard error)\n"
    "  -o DIR, --out-dir DIR      with several objects (--out-dir also with one), write\n"
    "                             each result into the folder DIR, under its own name\n"
    "  -j N                       with several objects, run N at a time in separate\n"
    "                             processes (default: the number of processors)\n"
    "  --layer N                  the primary layer, by its LAYR number (default: the\n"
    "                             first layer holding a weight map)\n"
    "  --settings-dir DIR         where the settings file lives\n"
    "                             (default " SETTINGS_DEFAULT ")\n"
    "  --module FILE              the module to load (default: sorvex.p beside this program)\n"
    "  --kind weight|morph|spot   the vertex map type\n"
    "  --preset NAME              pick the stored preset of that name\n"
    "  --direction neg|pos        move values to the points with x < 0 (neg) or x > 0 (pos)\n"
    "  --position prefix|suffix   where the source token stands in a map name\n"
    "  --source TOKEN             the side token searched for in map names (may be empty)\n"
    "  --target TOKEN             the side token put in its place (may be empty)\n"
    "  --off MAP                  switch off the pair whose source map is MAP (repeatable)\n"
    "  --add-preset NAME          store the panel's settings as a new preset\n"
    "  --cancel                   press Cancel instead of OK: nothing is saved or changed\n"
    "  --script FILE              perform the panel actions written in FILE instead\n"
    "  -i, --interactive          show the panel in the terminal and operate it yourself\n"
    "                             (with several objects, one object after another)\n"
    "  --dry-run                  run everything and report, but write nothing (neither the\n"
    "                             object nor the settings)\n"
    "  --fresh                    start from the default settings; the saved settings and\n"
    "                             presets stay as they are\n"
    "  --strict                   write nothing (exit 5) when the report has warnings\n"
    "  --plane-tolerance EPS      points with |x| <= EPS count as on the plane x = 0 and get\n"
    "                             a copy (default 0); their positions in the file are kept\n"
    "  --json                     print the report as JSON\n"
    "  --picture FILE.png         draw each switched-on pair before and after (.png or .svg)\n"
    "  -h, --help                 show this help\n"
    "\n"
    "exit status: 0 done or cancelled, 1 wrong usage, 2 a file could not be read or\n"
    "written or is not valid LWO2, 3 the module could not be loaded or refused to run,\n"
    "4 the command showed an error message (no weight maps), 5 refused by --strict.\n"
    "With several objects, the highest status of their runs.\n";

const char kMapsUsage[] =
    "usage: sorvex maps OBJECT.lwo... [--json]\n"
    "\n"
    "Lists each layer's vertex maps: type, dimension, name, and the number of points\n"
    "with a value on each side of x = 0; then the side tokens found in the map names\n"
    "(Left/Right, left/right, L/R, l/r and 左/右 at the start or the end of a name),\n"
    "each with the sorvex run options that pair them and the pairs they give. With\n"
    "several objects, each object's name comes before its layers.\n"
    "\n"
    "  --json                     print the same as JSON\n"
    "  -h, --help                 show this help\n"
    "\n"
    "exit status: 0 listed, 1 wrong usage, 2 a file could not be read or is not LWO2.\n";

const char kPresetsUsage[] =
    "usage: sorvex presets [--settings-dir DIR] [--module FILE] [--json]\n"
    "\n"
    "Lists the settings the next run starts from and the stored presets, each with its\n"
    "direction, token position and tokens, as the command itself reads them.\n"
    "\n"
    "  --settings-dir DIR         where the settings file lives\n"
    "                             (default " SETTINGS_DEFAULT ")\n"
    "  --module FILE              the module to load (default: sorvex.p beside this program)\n"
    "  --json                     print the same as JSON\n"
    "  -h, --help                 show this help\n"
    "\n"
    "exit status: 0 listed, 1 wrong usage, 3 the module could not be loaded.\n";

const char kDemoUsage[] = "usage: sorvex demo [--module FILE]\n"
                          "\n"
                          "Runs the command with its default settings (Left to Right, values moved to\n"
                          "x < 0) on a copy of the bundled sample figure, with a settings folder of its\n"
                          "own, and shows the weight maps before and after.\n";

const char kViewUsage[] =
    "usage: sorvex view OBJECT.lwo [--layer N] [--kind weight|morph|spot] [--map NAME]... -o FILE\n"
    "\n"
    "Draws a front view of a layer (x across, y up) into FILE, a .png or an .svg: a\n"
    "panel a map, with the polygon edges, the plane x = 0, and every point with a\n"
    "value as a dot coloured by it (weights from 0 to 1, morph and spot maps by the\n"
    "length of their vector); points without a value are faint.\n"
    "\n"
    "  -o, --output FILE          the picture to write (.png or .svg)\n"
    "  --layer N                  the layer, by its LAYR number (default: the first\n"
    "                             layer holding a map of the kind)\n"
    "  --kind weight|morph|spot   the kind of maps drawn (default: weight)\n"
    "  --map NAME                 draw this map (repeatable; default: every map of the kind)\n"
    "  -h, --help                 show this help\n"
    "\n"
    "exit status: 0 drawn, 1 wrong usage (also: no such layer or map), 2 a file could\n"
    "not be read or written.\n";

// Converts only to test: the CP932 bytes are dropped, and error quotes the text as given after the
// option's name.
static bool representable(const std::string &what, const std::string &utf8, std::string &error) {
    std::string cp932;
    if (utf8ToCp932(utf8, cp932)) return true;
    error = what + " \"" + utf8 + "\" cannot be written in the modeler's code page (CP932)";
    return false;
}

// Accepts the value only on an exact, case-sensitive match; otherwise the words are joined by
// "or", the last one found by comparing pointers with the list's final element. For --direction
// with the value up: --direction takes neg or pos, not "up".
static bool oneOf(const std::string &option, const std::string &value,
                  std::initializer_list<const char *> allowed, std::string &error) {
    for (const char *word : allowed)
        if (value == word) return true;
    error = option + " takes ";
    for (const char *word : allowed)
        error += std::string(word) + (word == *(allowed.end() - 1) ? "" : " or ");
    error += ", not \"" + value + "\"";
    return false;
}

// strtol stops at the first character that is not a digit, so *end != '\0' rejects 12x; it skips
// leading blanks and takes a sign, so " 7" and +7 pass. An overflowing number comes back as
// LONG_MAX, above 65535, and is refused like -1. Empty is tested apart because strtol then leaves
// end at the terminator and answers 0, which would pass as layer 0.
static bool parseLayer(const std::string &value, std::optional<int> &layer, std::string &error) {
    char *end = nullptr;
    long number = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || number < 0 || number > 65535) {
        error = "--layer takes a layer number from 0 to 65535, not \"" + value + "\"";
        return false;
    }
    // The range check above keeps this narrowing to int exact.
    layer = int(number);
    return true;
}

// The ceiling of -j, read both by the check and by its message, so the two cannot disagree.
static const long kMostJobs = 1024;

// Read as parseLayer reads, with 1 as the floor: -j 0 is refused, while RunOptions keeps 0 to mean
// that -j was not given.
static bool parseJobs(const std::string &value, int &jobs, std::string &error) {
    char *end = nullptr;
    long number = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || number < 1 || number > kMostJobs) {
        error = "-j takes a number of runs at a time from 1 to " + std::to_string(kMostJobs) + ", not \"" +
                value + "\"";
        return false;
    }
    jobs = int(number);
    return true;
}

// A finite number of 0 or more, read the same whatever the locale.
static bool parseTolerance(const std::string &value, double &tolerance, std::string &error) {
    std::istringstream in(value);
    // The classic locale makes 0.5 read with a point even where the global locale writes a comma.
    in.imbue(std::locale::classic());
    double number = 0;
    // The peek for end of input rejects trailing text, so 0.5mm fails; leading blanks are skipped
    // by the stream, trailing ones are not.
    bool read = bool(in >> number) && in.peek() == std::char_traits<char>::eof();
    // isfinite refuses any infinity or NaN the stream produces, the sign test refuses -1; 1e-3
    // passes as 0.001.
    if (read && std::isfinite(number) && number >= 0) {
        tolerance = number;
        return true;
    }
    error = "--plane-tolerance takes a finite number of 0 or more, not \"" + value + "\"";
    return false;
}

// Options that take a value; values are checked after all are read.
static std::string *valueSlot(const std::string &name, RunOptions &options) {
    if (name == "-o" || name == "--output") return &options.outputPath;
    if (name == "--out-dir") return &options.outputFolder;
    if (name == "--settings-dir") return &options.settingsDirectory;
    if (name == "--module") return &options.modulePath;
    if (name == "--script") return &options.scriptPath;
    if (name == "--picture") return &options.picturePath;
    if (name == "--batch-result") return &options.batchResult;
    return nullptr;
}

// These fields are optional so that a value given, even an empty word, is told apart from none;
// readValue stores any value here and checkValues tests them later.
static std::optional<std::string> *optionalSlot(const std::string &name, RunOptions &options) {
    if (name == "--kind") return &options.kind;
    if (name == "--preset") return &options.preset;
    if (name == "--direction") return &options.direction;
    if (name == "--position") return &options.position;
    if (name == "--source") return &options.sourceToken;
    if (name == "--target") return &options.targetToken;
    if (name == "--add-preset") return &options.addPreset;
    return nullptr;
}

// What a batch decides for each of its runs, rather than handing it on.
static bool decidedByBatch(const std::string &name) {
    return name == "-o" || name == "--output" || name == "--out-dir" || name == "-j" || name == "--json" ||
           name == "--settings-dir" || name == "--batch-result";
}

// Where the results go: -o names a file with one object and a folder with
// several; --output always a file, --out-dir always a folder.
static bool checkOutputs(RunOptions &options, const std::string &outputOption, std::string &error) {
    bool several = options.objectPaths.size() > 1;
    if (!options.outputPath.empty() && !options.outputFolder.empty())
        error = outputOption + " and --out-dir cannot be used together";
    else if (several && outputOption == "--output")
        error = "--output names one file; with several objects, name a folder: -o DIR or --out-dir DIR";
    else if (several && options.outputPath == "-")
        error =
            "-o - writes one object to standard output, not " + std::to_string(options.objectPaths.size());
    else if (options.outputFolder == "-")
        error = "--out-dir takes a folder, not -";
    if (!error.empty()) return false;
    if (several && !options.outputPath.empty()) options.outputFolder = std::exchange(options.outputPath, "");
    return true;
}

// These rules concern only two or more objects. jobs is 0 when -j was not given, so -i alone
// passes, as does -i with -j 1.
static bool checkBatch(const RunOptions &options, std::string &error) {
    if (options.objectPaths.size() < 2) return true;
    if (!options.picturePath.empty())
        error = "--picture draws the run of one object; with several, draw each with sorvex view";
    else if (options.interactive && options.jobs > 1)
        error = "-i shows one object's panel at a time: it cannot be used with -j " +
                std::to_string(options.jobs);
    else if (!options.batchResult.empty())
        error = "--batch-result takes one object";
    return error.empty();
}

// Checks stop at the first failure: the fixed words first, then each given text and each --off map
// for CP932, then the picture path, then the pairs of options that exclude each other.
static bool checkValues(RunOptions &options, std::string &error) {
    if (options.kind && !oneOf("--kind", *options.kind, {"weight", "morph", "spot"}, error)) return false;
    if (options.direction && !oneOf("--direction", *options.direction, {"neg", "pos"}, error)) return false;
    if (options.position && !oneOf("--position", *options.position, {"prefix", "suffix"}, error))
        return false;
    const std::pair<const char *, const std::optional<std::string> *> texts[] = {
        {"--preset", &options.preset},
        {"--source", &options.sourceToken},
        {"--target", &options.targetToken},
        {"--add-preset", &options.addPreset}};
    for (const auto &[what, text] : texts)
        if (*text && !representable(what, **text, error)) return false;
    for (const std::string &map : options.off)
        if (!representable("--off", map, error)) return false;
    if (!options.picturePath.empty() && !checkPicturePath("--picture", options.picturePath, error))
        return false;
    if (options.interactive && !options.scriptPath.empty()) {
        error = "--interactive and --script cannot be used together";
        return false;
    }
    if (options.fresh && (options.preset || options.addPreset)) {
        // With both --preset and --add-preset given, the message names --preset.
        error = std::string("--fresh starts without the stored presets: it cannot be used with ") +
                (options.preset ? "--preset" : "--add-preset");
        return false;
    }
    return true;
}

// Reads an option that takes a value.
static bool readValue(const std::string &arg, const std::string &value, RunOptions &options,
                      std::string &error) {
    if (std::string *slot = valueSlot(arg, options)) {
        *slot = value;
        if (!slot->empty()) return true;
        error = arg + " needs a name, not an empty word";
        return false;
    }
    if (std::optional<std::string> *optional = optionalSlot(arg, options)) {
        *optional = value;
        return true;
    }
    // --off may repeat; each value is appended in the order given, duplicates kept.
    if (arg == "--off") {
        options.off.push_back(value);
        return true;
    }
    if (arg == "-j") return parseJobs(value, options.jobs, error);
    if (arg == "--plane-tolerance") return parseTolerance(value, options.planeTolerance, error);
    return parseLayer(value, options.layer, error);
}

// Must name the same options readValue handles: a name added here but not there would be read as a
// layer number.
static bool takesValue(const std::string &arg, RunOptions &options) {
    return valueSlot(arg, options) || optionalSlot(arg, options) || arg == "--layer" || arg == "--off" ||
           arg == "-j" || arg == "--plane-tolerance";
}

// Reads a switch; false when arg is none.
static bool readSwitch(const std::string &arg, RunOptions &options) {
    const std::pair<const char *, bool *> switches[] = {
        {"--cancel", &options.cancel},  {"-i", &options.interactive}, {"--interactive", &options.interactive},
        {"--dry-run", &options.dryRun}, {"--fresh", &options.fresh},  {"--strict", &options.strict},
        {"--json", &options.json}};
    for (const auto &[name, flag] : switches) {
        if (arg != name) continue;
        *flag = true;
        return true;
    }
    return false;
}

bool parseRunOptions(const std::vector<std::string> &args, RunOptions &options, std::string &error) {
    // Reset first so that nothing from an earlier call survives into this one.
    options = RunOptions{};
    ObjectList objects;
    std::string outputOption; // -o or --output, as given
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // Each argument is tried as an object before it is tried as an option.
        if (takeObject(arg, objects)) continue;
        // Help ends the walk at once with true: the arguments after it and every later check are
        // skipped.
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            return true;
        }
        bool valued = takesValue(arg, options);
        // A valued option in last place has no value to take.
        if (valued && i + 1 >= args.size()) {
            error = arg + " needs a value";
            return false;
        }
        if (!valued && !readSwitch(arg, options)) {
            error = "unknown option " + arg;
            return false;
        }
        if (arg == "-o" || arg == "--output") outputOption = arg;
        // The name and then its value go to passOn, so for a.lwo b.lwo -o out --kind morph -j 4 it
        // holds --kind morph.
        if (!decidedByBatch(arg)) options.passOn.push_back(arg);
        if (!valued) continue;
        if (!decidedByBatch(arg)) options.passOn.push_back(args[i + 1]);
        // Advancing i here consumes the value, which is why the bounds test above must come
        // before.
        if (!readValue(arg, args[++i], options, error)) return false;
    }
    if (!checkValues(options, error)) return false;
    if (!checkObjectCount(objects, 0, error)) return false;
    options.objectPaths = objects.paths;
    // front() needs checkObjectCount to have left at least one path.
    options.objectPath = objects.paths.front();
    // Outputs are checked before the batch rules, and checkOutputs may move -o's path into
    // outputFolder.
    return checkOutputs(options, outputOption, error) && checkBatch(options, error);
}

// For command run and problem unknown option --x, prints sorvex run: unknown option --x, then see
// 'sorvex run --help', on standard error; the problem passes through shownText first.
int usageError(const std::string &command, const std::string &problem) {
    std::string name = command.empty() ? "sorvex" : "sorvex " + command;
    std::fprintf(stderr, "%s: %s\nsee '%s --help'\n", name.c_str(), shownText(problem).c_str(), name.c_str());
    return kExitUsage;
}

#ifdef _WIN32
// An environment variable as UTF-8; empty when it is not set.
static std::string environmentText(const wchar_t *name) {
    // A value that cannot be converted to UTF-8 is treated as unset.
    const wchar_t *value = _wgetenv(name);
    std::string text;
    if (!value || !wideToUtf8(value, text)) text.clear();
    return text;
}

// %APPDATA%\sorvex, the folder of a user's settings that roam with them.
std::string defaultSettingsDirectory() {
    std::string appData = environmentText(L"APPDATA");
    // Falls back to USERPROFILE, then to the current folder, before adding \sorvex.
    if (appData.empty()) appData = environmentText(L"USERPROFILE");
    return (appData.empty() ? std::string(".") : appData) + "\\sorvex";
}

std::string programPath() {
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        // GetModuleFileNameW returns the length written; a length equal to the buffer size means
        // the name was cut, so the buffer doubles, 260 then 520 wide characters, until it fits.
        // Zero is a failure.
        DWORD length = GetModuleFileNameW(nullptr, self.data(), DWORD(self.size()));
        if (length == 0) return "";
        if (length < self.size()) {
            self.resize(length);
            break;
        }
        self.resize(self.size() * 2);
    }
    std::string path;
    // A name that cannot become UTF-8 gives an empty path, as failure does.
    return wideToUtf8(self, path) ? path : "";
}

std::string programDirectory() {
    std::string path = programPath();
    // Cuts at the last slash or backslash; a path with neither, or an empty one, gives the current
    // folder.
    size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string(".") : path.substr(0, separator);
}
#else
std::string defaultSettingsDirectory() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    // An empty XDG_CONFIG_HOME counts as unset; without HOME the result is ./.config/sorvex.
    if (config && *config) return std::string(config) + "/sorvex";
    const char *home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/sorvex";
}

std::string programPath() {
    std::error_code error;
    // /proc/self/exe is the Linux link to the running program; where it cannot be read the path is
    // empty.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

std::string programDirectory() {
    std::string path = programPath();
    // An empty programPath gives the current folder.
    return path.empty() ? std::string(".") : std::filesystem::path(path).parent_path().string();
}
#endif

// Asks the C runtime on Windows and isatty elsewhere; a stream redirected to a file or a pipe
// answers false.
bool standardOutputIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

bool standardErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

// The choice is left wholly to installedModulePath.
std::string defaultModulePath() {
    return installedModulePath();
}
