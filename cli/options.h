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
    std::string objectPath;
    std::string outputPath; // "-" for standard output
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
    std::string picturePath; // --picture: the pairs drawn before and after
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

// sorvex.p beside the running program.
std::string defaultModulePath();

// Whether standard output is a terminal, where object bytes do not belong.
bool standardOutputIsTerminal();

// The folder the running program lives in.
std::string programDirectory();
