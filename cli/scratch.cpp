#include "cli/scratch.h"

#include <cstdlib>
#include <exception>
#include <string>

#include "modeler/files/files.h"

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    std::error_code failed;
    fs::path base = fs::temp_directory_path(failed);
    if (failed) return;
    std::string made = makeTemporaryFolder(base.u8string());
    if (!made.empty()) path = fs::u8path(made);
}

ScratchDir::~ScratchDir() {
    if (path.empty()) return;
    // Memory short here must not end the program from a destructor.
    try {
        std::error_code ignored;
        fs::remove_all(path, ignored);
        keepOnSignal(path.u8string());
    } catch (const std::exception &) {
    }
}
