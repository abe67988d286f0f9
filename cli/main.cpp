// sorvex: runs the Sorvex modeler command on LWO2 object files.
#include <csignal>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "cli/install_paths.h"
#include "cli/option_table.h"
#include "cli/program.h"
#include "cli/text.h"

#ifdef _WIN32
#include <cstdlib>
#include <fcntl.h>
#include <io.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "modeler/text/cp932.h"
#endif

struct Command {
    const char *name;
    int (*run)(const std::vector<std::string> &args);
};

static const Command kCommands[] = {
    {"run", runCommand},         {"mirror", mirrorCommand}, {"maps", mapsCommand},
    {"presets", presetsCommand}, {"view", viewCommand},     {"demo", demoCommand},
};

static int unknownCommand(const std::string &command) {
    std::vector<std::string> names = {"help", "--help", "--version"};
    for (const Command &known : kCommands)
        names.push_back(known.name);
    std::string nearest = nearestWord(command, names);
    if (!nearest.empty())
        return usageError("",
                          "unknown command \"" + shownText(command) + "\" (did you mean " + nearest + "?)");
    // sorvex --json run a.lwo: the options of a command follow its name.
    if (command.size() > 1 && command[0] == '-')
        return usageError("",
                          "unknown option \"" + shownText(command) +
                              "\" (the command comes first, then its options: sorvex run OBJECT [options])");
    return usageError("", "unknown command \"" + shownText(command) + "\"");
}

static int runCommandLine(std::vector<std::string> args) {
    if (args.empty()) return usageError("", "no command given (run, mirror, maps, presets, view or demo)");
    std::string command = args[0];
    args.erase(args.begin());
    // sorvex help CMD is sorvex CMD --help.
    if (command == "help" && !args.empty()) {
        command = args[0];
        args = {"--help"};
    } else if (command == "-h" || command == "--help" || command == "help") {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }
    if (command == "-V" || command == "--version") {
        std::printf("%s\n", versionLine().c_str());
        return kExitDone;
    }
    for (const Command &known : kCommands)
        if (command == known.name) return known.run(args);
    return unknownCommand(command);
}

// Memory that runs short where no one below answers it ends the program
// with one line. Files are saved whole or not at all, so nothing half
// written is left: the saves under way are abandoned as the stack unwinds.
static int notEnoughMemory() {
    std::fputs("sorvex: not enough memory; nothing written\n", stderr);
    return kExitModule;
}

// A report that could not be written (standard output on a full disk) is
// no success. Where a run failed, it has said why already.
static int reportWritten(int status) {
    if (status == kExitUsage || status == kExitFile || status == kExitModule) return status;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::fputs("sorvex: standard output: cannot be written\n", stderr);
    return kExitFile;
}

static int runSorvexProgram(std::vector<std::string> args) {
    try {
        return reportWritten(runCommandLine(std::move(args)));
    } catch (const std::bad_alloc &) {
    } catch (const std::length_error &) {
    } catch (const std::system_error &error) {
        // The system refused a resource (a thread, say), for want of memory
        // or of its limits: said, and the scratch files removed on the way.
        std::fprintf(stderr, "sorvex: %s\n", error.what());
        return kExitFile;
    }
    return notEnoughMemory();
}

#ifdef _WIN32
static UINT consoleCodePage = 0;

static void restoreConsole() {
    SetConsoleOutputCP(consoleCodePage);
}

// A console shows the UTF-8 text as such while the program runs.
static void showUtf8OnConsole() {
    consoleCodePage = GetConsoleOutputCP();
    if (consoleCodePage == 0 || consoleCodePage == CP_UTF8) return;
    if (SetConsoleOutputCP(CP_UTF8)) std::atexit(restoreConsole);
}

// The command line as Windows holds it, UTF-16, turned into UTF-8: a token
// reaches the module as the same CP932 bytes whatever the system's code
// page. Output goes out as bytes, as on other systems: UTF-8 text with LF
// line ends, and object files unchanged.
int wmain(int argc, wchar_t **argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    showUtf8OnConsole();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string arg;
        if (!wideToUtf8(argv[i], arg)) {
            std::fprintf(stderr, "sorvex: argument %d is not valid Unicode text\n", i);
            return kExitUsage;
        }
        args.push_back(arg);
    }
    return runSorvexProgram(args);
}
#else
int main(int argc, char **argv) {
    // A file size limit fails the write, which is reported like a full
    // disk, instead of stopping the program mid-save.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args;
    try {
        args.assign(argv + 1, argv + argc);
    } catch (const std::bad_alloc &) {
        return notEnoughMemory();
    }
    return runSorvexProgram(std::move(args));
}
#endif
