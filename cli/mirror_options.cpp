/*
 * Builds the mirror command's option table and turns a command line into a MirrorRunOptions.
 * parseMirrorOptions resets the options and lets parseCommandLine apply each matching reader from
 * kMirrorOptions. It then takes the object paths and checks the option combinations in
 * checkMirror. panelOptions copies only the options the command's panel understands into a
 * RunOptions that cancels the panel. mirrorUsage builds its help from the same kMirrorOptions
 * table that parsing reads, so an option added to the table is both accepted and listed.
 */
#include "cli/mirror_options.h"

#include "cli/picture.h"
#include "cli/program.h"
#include "command/face.h"

namespace {

// The wrappers below fix Options as the record type, so a table entry names only the field a
// reader fills.
typedef MirrorRunOptions Options;

// Stores the option's value as written into the std::string member Field.
template <std::string Options::*Field>
bool readName(Options &options, const std::string &name, const std::string &value, std::string &error) {
    return ::readName<Options, Field>(options, name, value, error);
}

// Sets the bool member Field for a switch that takes no value.
template <bool Options::*Field>
bool readSwitch(Options &options, const std::string &name, const std::string &value, std::string &error) {
    return ::readSwitch<Options, Field>(options, name, value, error);
}

// Goes through readPanelText because these fields are optional: an unset value leaves the panel's
// own setting alone, while a given empty token is still a value.
template <std::optional<std::string> Options::*Field>
bool readText(Options &options, const std::string &name, const std::string &value, std::string &error) {
    return readPanelText<Options, Field>(options, name, value, error);
}

// The path is stored first and then checked by checkPicturePath, so a bad name still fails parsing
// with that check's error.
bool readPicture(Options &options, const std::string &name, const std::string &value, std::string &error) {
    return readName<&Options::picturePath>(options, name, value, error) &&
           checkPicturePath(name, value, error);
}

// Kept as a std::string defined above kMirrorOptions: the table holds kSettingsHelp.c_str(), and
// within one file the earlier definition is initialised first, so that pointer is valid when the
// table is built.
const std::string kSettingsHelp =
    std::string("where the settings file lives; it is only read\n(default ") + kSettingsDefault + ")";

// Each entry gives the option's names, the placeholder for its value (nullptr for a switch), its
// help text, the reader that stores it, then an optional flag and an optional usage line shown in
// place of the names.
const std::vector<Option<Options>> kMirrorOptions = {
    {{"-o", "--output"},
     "FILE",
     "write the result there; the input stays as it was\n(-o - writes the object to standard output, "
     "the\nreport to standard error)",
     readOutput<Options>,
     false},
    {{"--out-dir"},
     "DIR",
     "with several objects (--out-dir also with one), write\neach result into the folder DIR, under its own "
     "name",
     readName<&Options::outputFolder>,
     false,
     "-o DIR, --out-dir DIR"},
    {{"-j"},
     "N",
     "with several objects, mirror N at a time in separate\nprocesses (default: the number of processors)",
     readJobs<Options>,
     false},
    {{"--layer"},
     "N",
     "the layer, by its LAYR number (default: the first layer\nholding a weight map)",
     readLayer<Options>},
    {{"--settings-dir"}, "DIR", kSettingsHelp.c_str(), readName<&Options::settingsDirectory>, false},
    {{"--module"},
     "FILE",
     "the module to load (default: sorvex.p beside this program)",
     readName<&Options::modulePath>},
    {{"--kind"},
     "KIND",
     "the vertex map type",
     readWord<Options, &Options::kind, kKindWords>,
     true,
     "--kind weight|morph|spot"},
    {{"--preset"}, "NAME", "pick the stored preset of that name", readText<&Options::preset>},
    {{"--direction"},
     "DIR",
     "make the points with x < 0 (neg) or x > 0 (pos) the\nmirror image of the others",
     readWord<Options, &Options::direction, kDirectionWords>,
     true,
     "--direction neg|pos"},
    {{"--position"},
     "POS",
     "where the source token stands in a map name",
     readWord<Options, &Options::position, kPositionWords>,
     true,
     "--position prefix|suffix"},
    {{"--source"},
     "TOKEN",
     "the side token searched for in map names (may be empty)",
     readText<&Options::sourceToken>},
    {{"--target"},
     "TOKEN",
     "the side token put in its place (may be empty)",
     readText<&Options::targetToken>},
    {{"--off"}, "MAP", "switch off the pair whose source map is MAP (repeatable)", readOff<Options>},
    {{"--tolerance"},
     "EPS",
     "a point's partner lies within EPS of its mirror image\n(default 1e-05)",
     readTolerance<Options, &Options::tolerance>},
    {{"--plane-tolerance"},
     "EPS",
     "points with |x| <= EPS count as on the plane x = 0: the\ntarget gets the source's value (default 0)",
     readTolerance<Options, &Options::planeTolerance>},
    {{"--centre-maps"},
     nullptr,
     "also mirror every map of the kind in no pair onto itself",
     readSwitch<&Options::centreMaps>},
    {{"--dry-run"}, nullptr, "mirror and report, but write nothing", readSwitch<&Options::dryRun>},
    {{"--fresh"},
     nullptr,
     "start from the default settings, not the saved ones",
     readSwitch<&Options::fresh>},
    {{"--strict"},
     nullptr,
     "write nothing (exit 5) when the report has warnings\n(unmatched points, no pairs)",
     readSwitch<&Options::strict>},
    {{"--json"}, nullptr, "print the report as JSON", readSwitch<&Options::json>, false},
    {{"--picture"},
     "FILE.png",
     "draw each switched-on pair before and after, and the\nunmatched points (.png or .svg)",
     readPicture},
    {{"-h", "--help"}, nullptr, "show this help", readSwitch<&Options::help>},
    {{"--batch-child"}, nullptr, nullptr, readSwitch<&Options::batchChild>, false},
};

// Only the first conflicting pair of options is reported, in the order tested. checkOutputs then
// works out where results go from the object count, so -o and --out-dir may be moved between path
// and folder, and the results are written back into the options.
bool checkMirror(Options &options, std::string &error) {
    if (options.fresh && options.preset)
        error = "--fresh starts without the stored presets: it cannot be used with --preset";
    else if (options.objectPaths.size() > 1 && !options.picturePath.empty())
        error = "--picture draws the mirror of one object; with several, draw each with sorvex view";
    else if (options.objectPaths.size() > 1 && options.batchChild)
        error = "--batch-child takes one object";
    // Any of the three conflicts above ends parsing before the outputs are checked.
    if (!error.empty()) return false;
    OutputChoice output{options.outputPath, options.outputOption, options.outputFolder};
    if (!checkOutputs(options.objectPaths.size(), output, error)) return false;
    options.outputPath = output.path;
    options.outputFolder = output.folder;
    return true;
}

} // namespace

// Gives other code the very table that parsing and help use, not a copy.
const std::vector<Option<MirrorRunOptions>> &mirrorOptionTable() {
    return kMirrorOptions;
}

// The reset means no field survives from an earlier parse. Arguments that parseCommandLine
// collects into passOn are forwarded unchanged to each batch child. With --help the object count
// is never checked, so a bare help request succeeds.
bool parseMirrorOptions(const std::vector<std::string> &args, MirrorRunOptions &options, std::string &error) {
    options = MirrorRunOptions{};
    CommandLine line;
    if (!parseCommandLine(args, kMirrorOptions, options, line, error, &options.passOn)) return false;
    if (line.help) {
        options.help = true;
        return true;
    }
    // front() is read just below, so this check must leave at least one object path.
    if (!checkObjectCount(line.objects, 0, error)) return false;
    options.objectPaths = line.objects.paths;
    options.objectPath = options.objectPaths.front();
    return checkMirror(options, error);
}

// Only the panel's own settings cross over; tolerance, plane tolerance, centre-maps, dry-run,
// strict and the output choices are applied by the mirror and never reach the panel.
RunOptions panelOptions(const MirrorRunOptions &options) {
    RunOptions panel;
    panel.kind = options.kind;
    panel.preset = options.preset;
    panel.direction = options.direction;
    panel.position = options.position;
    panel.sourceToken = options.sourceToken;
    panel.targetToken = options.targetToken;
    panel.off = options.off;
    // Cancelling matches readCommandPairs, which reads the panel after update and then cancels it,
    // so the saved settings are left untouched.
    panel.cancel = true;
    return panel;
}

// A worked case of the rule below: with --direction pos, a point p at (2, 1, 0) whose partner q
// lies at (-2, 1, 0) gets target(p) := source(q) and source(p) := target(q). The exit statuses
// listed at the end must stay in step with the ExitStatus values the code returns.
std::string mirrorUsage() {
    return "usage: sorvex mirror OBJECT.lwo... [options]\n"
           "\n"
           "Makes the destination side of each map pair the mirror image of the source side,\n"
           "point by point, for objects whose geometry is symmetric about x = 0 but whose\n"
           "maps were painted on one side (or drifted apart after edits). The pairs are the\n"
           "command's own: the options are worked on its panel as sorvex run works them,\n"
           "then the update button, and the panel is cancelled (the saved settings stay as\n"
           "they are). Then, for each pair switched on, a point p on the destination side\n"
           "takes the values of its partner q, the point nearest to (-x, y, z) of p within\n"
           "--tolerance: target(p) := source(q) and source(p) := target(q); a point on the\n"
           "plane gets target(p) := source(p). Morph and spot values have their x negated.\n"
           "A point without a partner keeps its values and is listed. The object is saved\n"
           "in place unless -o is given; an object the mirror leaves as it was is not\n"
           "written. Several objects are mirrored N at a time (-j), with a summary.\n"
           "\n" +
           optionsHelp(kMirrorOptions) +
           "\n"
           "exit status: 0 done, 1 wrong usage, 2 a file could not be read or written or is\n"
           "not valid LWO2, 3 the module could not be loaded or refused to run, 4 the command\n"
           "showed an error message (no weight maps), 5 refused by --strict. With several\n"
           "objects, the worst status of their runs.\n";
}
