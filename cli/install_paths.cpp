/*
 * Finds the module and the bundled sample from the program's own folder. Each is looked for first
 * beside the program, then under the folder the build gives relative to it, and the first regular
 * file found is answered as normalized UTF-8 text. When neither is there, the path beside the
 * program is answered, so that whoever opens it, and findModule's error, name a real place.
 * findModule takes a given path as it is, without checking it, and fails only when it fell back to
 * the installed module and that is not a file.
 */
#include "cli/install_paths.h"

#include <filesystem>
#include <system_error>

#include "cli/program.h"

namespace fs = std::filesystem;

// The installed folders relative to the program's, from the build (see
// CMakeLists.txt); "." where they are the program's own folder.
#ifndef SORVEX_MODULE_FROM_PROGRAM
#define SORVEX_MODULE_FROM_PROGRAM "."
#endif
#ifndef SORVEX_SAMPLE_FROM_PROGRAM
#define SORVEX_SAMPLE_FROM_PROGRAM "samples"
#endif

namespace {

// UTF-8 paths: on Windows std::filesystem reads a plain string otherwise.
fs::path pathOf(const std::string &utf8) {
    return fs::u8path(utf8);
}

std::string textOf(const fs::path &path) {
    // Normalized and with the platform's separators, so program/./sorvex.p is shown as
    // program/sorvex.p.
    return path.lexically_normal().make_preferred().u8string();
}

bool isFile(const fs::path &path) {
    std::error_code error;
    // An error such as no such file or no access counts as not a file instead of throwing.
    return fs::is_regular_file(path, error);
}

// The first candidate that is a file; empty when none is.
std::string firstFile(std::initializer_list<fs::path> candidates) {
    for (const fs::path &candidate : candidates)
        if (isFile(candidate)) return textOf(candidate);
    return "";
}

} // namespace

std::string installedModulePath() {
    fs::path program = pathOf(programDirectory());
    fs::path beside = program / "sorvex.p";
    std::string found = firstFile({beside, program / pathOf(SORVEX_MODULE_FROM_PROGRAM) / "sorvex.p"});
    return found.empty() ? textOf(beside) : found;
}

bool findModule(const std::string &given, std::string &module, std::string &error) {
    module = given.empty() ? installedModulePath() : given;
    if (!given.empty() || isFile(pathOf(module))) return true;
    fs::path program = pathOf(programDirectory());
    error = "the module sorvex.p is neither beside this program (in " + textOf(program) + ") nor in " +
            textOf(program / pathOf(SORVEX_MODULE_FROM_PROGRAM)) + ": give its file with --module FILE";
    return false;
}

std::string installedSamplePath() {
    fs::path program = pathOf(programDirectory());
    fs::path beside = program / "samples" / "figure.lwo";
    std::string found = firstFile({beside, program / pathOf(SORVEX_SAMPLE_FROM_PROGRAM) / "figure.lwo"});
    return found.empty() ? textOf(beside) : found;
}

std::string versionLine() {
    std::string module = installedModulePath();
    // A module the program cannot find is still named, marked as missing.
    return std::string("sorvex ") + kVersion + ", module " + module +
           (isFile(pathOf(module)) ? "" : " (missing)");
}
