/*
 * Runs other programs for the tests and captures what they print: built programs directly, shell
 * lines through sh or cmd, Windows programs under Wine. Each run is reported as a ProgramRun with
 * status and output. runUnderWine builds an env command line and retries once when a run failed
 * silently, telling that case by comparing snapshots of its folder taken before and after. The
 * tool and Wine checks give a reason text to skip with, empty when the test can run, and
 * assimpCounts picks two lines out of a tool's output.
 */
#include "tests/support/tools.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "tests/support/fixtures.h"
#include "tests/support/paths.h"

namespace {

const std::string kWine = "/usr/lib/wine/wine64";

// Every file and folder under dir, with its size and the time it was last
// written.
std::string folderState(const std::string &dir) {
    namespace fs = std::filesystem;
    // The set sorts entries, so the state text does not depend on the order the walk visits them.
    std::set<std::string> entries;
    std::error_code failed;
    // An iterator error ends the walk instead of throwing, so an unreadable folder gives an empty
    // or partial state.
    for (fs::recursive_directory_iterator it(fs::u8path(dir), failed), end; !failed && it != end;
         it.increment(failed)) {
        std::error_code ignored;
        // Folders count as size 0, so only their names and times take part.
        uintmax_t size = it->is_regular_file(ignored) ? it->file_size(ignored) : 0;
        auto written = it->last_write_time(ignored).time_since_epoch().count();
        entries.insert(it->path().u8string() + " " + std::to_string(size) + " " + std::to_string(written));
    }
    std::string state;
    for (const std::string &entry : entries)
        state += entry + "\n";
    return state;
}

} // namespace

#ifdef _WIN32
#define popen _popen
#define pclose _pclose

ProgramRun runShell(const std::string &command) {
    TempDir scratch;
    // Output goes to files in a scratch folder removed when runShell returns; status is whatever
    // std::system returns.
    std::string line = command + " >\"" + scratch.file("out") + "\" 2>\"" + scratch.file("err") + "\"";
    ProgramRun run;
    run.status = std::system(line.c_str());
    run.out = readFile(scratch.file("out"));
    run.err = readFile(scratch.file("err"));
    return run;
}

std::string builtProgram(const std::string &name) {
    return std::string(kBinaryDir) + "/" + name + ".exe";
}

std::string missingTool(const std::string &tool) {
    return "runs " + tool + ", a Linux program";
}
#else
ProgramRun runShell(const std::string &command) {
    return runCaptured("/bin/sh", {"-c", command});
}

std::string builtProgram(const std::string &name) {
    return std::string(kBinaryDir) + "/" + name;
}

std::string missingTool(const std::string &tool) {
    // command -v exits 0 only when the tool is found on PATH.
    if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0) return "";
    return tool + " is not installed";
}
#endif

ProgramRun runExecutable(const std::string &program, const std::vector<std::string> &args,
                         const std::string &dir) {
    return runCaptured(program, args, dir);
}

std::string whyNoWine() {
    if (!fileExists(kWine)) return "wine64 is not installed";
    const char *prefix = std::getenv("WINEPREFIX");
    // An unset and an empty WINEPREFIX are both refused.
    if (!prefix || !*prefix)
        return "no WINEPREFIX: scripts/test-windows runs these tests in a prefix of their own";
    return "";
}

ProgramRun runUnderWine(const std::string &program, const std::vector<std::string> &args,
                        const std::string &dir, const std::vector<std::string> &environment) {
    // The words form an env command line; program p with arguments {a} and the default environment
    // runs as env WINEDEBUG=-all LC_ALL=C.UTF-8 /usr/lib/wine/wine64 p a.
    std::vector<std::string> words = {"WINEDEBUG=-all"};
    words.insert(words.end(), environment.begin(), environment.end());
    words.insert(words.end(), {kWine, program});
    words.insert(words.end(), args.begin(), args.end());
    // Taken before the run, to tell afterwards whether the program changed anything in dir.
    std::string before = folderState(dir);
    ProgramRun run = runExecutable("/usr/bin/env", words, dir);
    bool silentFailure = run.status != 0 && run.out.empty() && run.err.empty();
    // A failure with output, or one that changed the folder, shows the program did start, so it is
    // reported as is; only a silent, traceless failure gets a second run.
    if (!silentFailure || folderState(dir) != before) return run;
    std::fprintf(
        stderr,
        "note: %s ended with status %d under Wine, printing nothing and changing nothing: run again\n",
        program.c_str(), run.status);
    return runExecutable("/usr/bin/env", words, dir);
}

std::string commandOutput(const std::string &command) {
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    // popen failure gives empty output; the command's exit status is dropped by pclose.
    if (!pipe) return output;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    pclose(pipe);
    return output;
}

std::string assimpCounts(const std::string &path) {
    // 2>&1 merges error messages in, so a failure text lacking the labels ends with an empty
    // result.
    std::string output = commandOutput("assimp info '" + path + "' 2>&1");
    std::string counts;
    for (const char *label : {"Vertices:", "Faces:"}) {
        // Searched with a leading newline so a label matches only at a line start; "...\nVertices:
        // 8\n..." gives "Vertices: 8\n", and a last line without a newline is taken to the end.
        size_t at = output.find(std::string("\n") + label);
        if (at == std::string::npos) return "";
        counts += output.substr(at + 1, output.find('\n', at + 1) - at - 1) + "\n";
    }
    return counts;
}
