/*
 * Holds what the whole program shares: the usage and version text, the one-line usage error, where
 * settings live by default, the program's own file and folder, and whether stdout and stderr are
 * terminals. Each platform part is chosen at compile time: _WIN32 takes the wide-character Windows
 * calls, and every other system takes the POSIX and /proc ones. kSettingsDefault is the help's
 * wording of what defaultSettingsDirectory works out.
 */
#include "cli/program.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "cli/text.h"
#include "modeler/text/cp932.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <io.h>

const char kSettingsDefault[] = "%APPDATA%\\sorvex";
#else
#include <unistd.h>

const char kSettingsDefault[] = "$XDG_CONFIG_HOME/sorvex, else ~/.config/sorvex";
#endif

// SORVEX_VERSION comes from the build; without it this line does not compile.
const char kVersion[] = SORVEX_VERSION;

const char kUsage[] =
    "usage: sorvex <command> [options]\n"
    "\n"
    "Moves vertex map values from the Left maps to the Right maps (or any pair of side\n"
    "tokens) for the points on one side of x = 0 of an LWO2 object.\n"
    "\n"
    "commands:\n"
    "  run OBJECT.lwo... [options]  run the command on each object (saved in place unless -o)\n"
    "  mirror OBJECT.lwo... [opts]  make the destination side of each map pair the mirror\n"
    "                               image of the source side, by position\n"
    "  maps OBJECT.lwo... [--json]  each layer's vertex maps, and the side tokens in their names\n"
    "  presets [--json]             the stored settings and presets\n"
    "  demo                         run the command on a copy of the bundled sample\n"
    "  view OBJECT.lwo -o F.png     draw a layer's maps, points coloured by value\n"
    "\n"
    "sorvex <command> --help tells more; sorvex --version (-V) names the version.\n";

int usageError(const std::string &command, const std::string &problem) {
    std::string name = command.empty() ? "sorvex" : "sorvex " + command;
    std::fprintf(stderr, "%s: %s\nsee '%s --help'\n", name.c_str(), shownText(problem).c_str(), name.c_str());
    return kExitUsage;
}

#ifdef _WIN32
// An environment variable as UTF-8; empty when it is not set.
static std::string environmentText(const wchar_t *name) {
    const wchar_t *value = _wgetenv(name);
    std::string text;
    // An unset variable and one that does not convert to UTF-8 both come back empty, so callers
    // cannot tell them apart.
    if (!value || !wideToUtf8(value, text)) text.clear();
    return text;
}

// %APPDATA%\sorvex, the folder of a user's settings that roam with them.
std::string defaultSettingsDirectory() {
    std::string appData = environmentText(L"APPDATA");
    // Falls back from APPDATA to USERPROFILE to the current folder, so with neither set the answer
    // is ".\sorvex".
    if (appData.empty()) appData = environmentText(L"USERPROFILE");
    return (appData.empty() ? std::string(".") : appData) + "\\sorvex";
}

std::string programPath() {
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, self.data(), DWORD(self.size()));
        if (length == 0) return "";
        // A length equal to the buffer means the name was cut short, so the buffer doubles from
        // MAX_PATH and the call is retried. A length of 0 is a failure.
        if (length < self.size()) {
            self.resize(length);
            break;
        }
        self.resize(self.size() * 2);
    }
    std::string path;
    return wideToUtf8(self, path) ? path : "";
}

std::string programDirectory() {
    std::string path = programPath();
    // Both separators are looked for. A path with no separator, including an empty one, gives ".".
    size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string(".") : path.substr(0, separator);
}
#else
std::string defaultSettingsDirectory() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    // An empty XDG_CONFIG_HOME counts as unset. With no HOME either, the folder is
    // "./.config/sorvex".
    if (config && *config) return std::string(config) + "/sorvex";
    const char *home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/sorvex";
}

std::string programPath() {
    std::error_code error;
    // The error_code overload gives an empty path rather than an exception where /proc/self/exe
    // cannot be read.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

std::string programDirectory() {
    std::string path = programPath();
    return path.empty() ? std::string(".") : std::filesystem::path(path).parent_path().string();
}
#endif

std::string settingsDirectoryOf(const std::string &given) {
    return given.empty() ? defaultSettingsDirectory() : given;
}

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
