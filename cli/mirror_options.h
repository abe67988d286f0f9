// The options of `sorvex mirror`, in one table: the table reads the command
// line, keeps what a batch would hand each object's run, and writes the help.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "cli/run_options.h"

// Options of `sorvex mirror`. Texts are UTF-8 as given; tokens and names are
// checked to be representable in CP932.
struct MirrorRunOptions {
    std::vector<std::string> objectPaths; // as given, at least one
    std::string objectPath;               // the object of one run: the first given
    std::string outputPath;               // -o FILE with one object; "-" for standard output
    std::string outputOption;             // -o or --output, as given
    std::string outputFolder;             // --out-dir DIR, or -o DIR with several objects
    int jobs = 0;                         // -j N: runs at a time; 0 when not given
    std::optional<int> layer;
    std::string settingsDirectory;
    std::string modulePath;
    // Worked on the command's panel, as sorvex run works them.
    std::optional<std::string> kind;
    std::optional<std::string> preset;
    std::optional<std::string> direction;
    std::optional<std::string> position;
    std::optional<std::string> sourceToken;
    std::optional<std::string> targetToken;
    std::vector<std::string> off;
    // The mirror's own.
    double tolerance = 1e-5;   // how far a point may lie from the mirror image of its partner
    double planeTolerance = 0; // points with |x| at most this are on the plane
    bool centreMaps = false;   // mirror every map in no pair onto itself
    bool dryRun = false;
    bool fresh = false;
    bool strict = false;
    bool json = false;
    bool help = false;
    std::string picturePath;
    std::vector<std::string> passOn; // the options as given, less what a batch decides for each run
    // Internal: the mirror of one object of a batch in a child process hands
    // its account to the batch on standard output instead of printing it.
    bool batchChild = false;
    // One object of a batch, whose parent has said once what is wrong with
    // the settings file.
    bool inBatch = false;
};

const std::vector<Option<MirrorRunOptions>> &mirrorOptionTable();

// Parses the arguments after "mirror". False with error set on wrong usage.
bool parseMirrorOptions(const std::vector<std::string> &args, MirrorRunOptions &options, std::string &error);

// The options of sorvex run that work the command's panel as these do; the
// panel is cancelled at the end.
RunOptions panelOptions(const MirrorRunOptions &options);

// sorvex mirror --help.
std::string mirrorUsage();
