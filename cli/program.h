// The sorvex program as a whole: its exit statuses, its version, where it
// finds its module and keeps its settings, and how it says it was misused.
#pragma once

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

// The program's usage, for sorvex --help.
extern const char kUsage[];

// Says what was wrong with a command's arguments, in one line, and where
// the help is: "sorvex run: PROBLEM" then "see 'sorvex run --help'".
// Answers kExitUsage. An empty command stands for the program itself.
int usageError(const std::string &command, const std::string &problem);

// $XDG_CONFIG_HOME/sorvex, else ~/.config/sorvex; on Windows %APPDATA%\sorvex.
std::string defaultSettingsDirectory();
extern const char kSettingsDefault[]; // the same in words, for the help

// The settings folder --settings-dir gave, else the default one.
std::string settingsDirectoryOf(const std::string &given);

// Whether standard output is a terminal, where object bytes do not belong.
bool standardOutputIsTerminal();

// Whether standard error is a terminal, where progress may be shown.
bool standardErrorIsTerminal();

// The running program's file, and the folder it lives in.
std::string programPath();
std::string programDirectory();
