/*
 * Makes a temporary folder under the system's temporary directory when constructed and removes it
 * when destroyed; both steps are skipped when the folder cannot be made.
 */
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
    made = makeTemporaryFolder(base.u8string());
    if (!made.empty()) path = fs::u8path(made);
}

ScratchDir::~ScratchDir() {
    if (!made.empty()) removeTemporaryFolder(made);
}
