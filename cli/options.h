// The sorvex program's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum ExitStatus {
    kExitDone = 0,    // done or cancelled
    kExitUsage = 1,   // wrong usage
    kExitFile = 2,    // a file could not be read or written, or is not valid
    kExitModule = 3,  // the module could not be loaded or refused to run
    kExitMessage = 4, // the command showed an error message
    kExitStrict = 5,  // --strict refused to write for the report's warnings
};

// The program's version, for --version.
extern const char kVersion[];

// Options of `sorvex run`. Texts are UTF-8 as given; tokens and names are
// checked to be representable in CP932.
struct RunOptions {
    std::vector<std::string> objectPaths; // as given, at least one
    std::string objectPath;               // the object of one run: the first given
    std::string outputPath;               // -o FILE with one object; "-" for standard output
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
    bool help = false;
    std::string picturePath;   // --picture: the pairs drawn before and after
    double planeTolerance = 0; // points with |x| at most this count as on the plane
    // The options as given, less the objects and what a batch decides for
    // each of its runs (-o, --out-dir, -j, --json, --settings-dir): the
    // options of a run of one object in a child process.
    std::vector<std::string> passOn;
    // Internal: the run of one object of a batch in a child process writes
    // its outcome into this file instead of printing it.
    std::string batchResult;
};

// Parses the arguments after "run". False with error set on wrong usage.
bool parseRunOptions(const std::vector<std::string> &args, RunOptions &options, std::string &error);

extern const char kRunUsage[];
extern const char kMapsUsage[];
extern const char kPresetsUsage[];
extern const char kDemoUsage[];
extern const char kViewUsage[];
extern const char kUsage[];

// Says what was wrong with a command's arguments, in one line, and where
// the help is: "sorvex run: PROBLEM" then "see 'sorvex run --help'".
// Answers kExitUsage. An empty command stands for the program itself.
int usageError(const std::string &command, const std::string &problem);

// $XDG_CONFIG_HOME/sorvex, else ~/.config/sorvex; on Windows %APPDATA%\sorvex.
std::string defaultSettingsDirectory();

// The module loaded unless --module names one (see cli/install_paths.h).
std::string defaultModulePath();

// Whether standard output is a terminal, where object bytes do not belong.
bool standardOutputIsTerminal();

// Whether standard error is a terminal, where progress may be shown.
bool standardErrorIsTerminal();

// The running program's file, and the folder it lives in.
std::string programPath();
std::string programDirectory();
