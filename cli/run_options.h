// The options of `sorvex run`, in one table: the table reads the command
// line, hands a batch's child runs what they share, and writes the help.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "cli/option_values.h"

// Options of `sorvex run`. Texts are UTF-8 as given; tokens and names are
// checked to be representable in CP932.
struct RunOptions {
    std::vector<std::string> objectPaths; // as given, at least one
    std::string objectPath;               // the object of one run: the first given
    std::string outputPath;               // -o FILE with one object; "-" for standard output
    std::string outputOption;             // -o or --output, as given
    std::string outputFolder;             // --out-dir DIR, or -o DIR with several objects
    int jobs = 0;                         // -j N: runs at a time; 0 when not given
    std::optional<int> layer;
    std::string settingsDirectory;
    std::string modulePath;
    std::optional<std::string> kind;      // weight, morph or spot
    std::optional<std::string> preset;    // a stored preset's name
    std::optional<std::string> direction; // neg or pos
    std::optional<std::string> position;  // prefix or suffix
    std::optional<std::string> sourceToken;
    std::optional<std::string> targetToken;
    std::vector<std::string> off; // source maps whose pair is switched off
    std::optional<std::string> addPreset;
    bool cancel = false;
    std::string scriptPath;
    bool interactive = false;
    bool dryRun = false;
    bool fresh = false;  // start from the default settings; the saved ones stay as they are
    bool strict = false; // refuse to write when the report has warnings
    bool json = false;
    bool quiet = false;   // -q: errors and warnings only
    bool verbose = false; // -v: the phases of each run and their times too
    bool help = false;
    std::string picturePath;   // --picture: the pairs drawn before and after
    double planeTolerance = 0; // points with |x| at most this count as on the plane
    // The options as given, less the objects and what a batch decides for
    // each of its runs (-o, --out-dir, -j, --json, --settings-dir): the
    // options of a run of one object in a child process.
    std::vector<std::string> passOn;
    // Internal: the run of one object of a batch in a child process hands
    // its account to the batch on standard output instead of printing it.
    bool batchChild = false;
};

const std::vector<Option<RunOptions>> &runOptionTable();

// Parses the arguments after "run". False with error set on wrong usage.
bool parseRunOptions(const std::vector<std::string> &args, RunOptions &options, std::string &error);

// sorvex run --help.
std::string runUsage();
