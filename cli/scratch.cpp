#include "cli/scratch.h"

#include <cstdlib>
#include <string>

#include "modeler/files/files.h"

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    std::error_code failed;
    fs::path base = fs::temp_directory_path(failed);
    if (failed) return;
    std::string made = makeTemporaryFolder(base.string());
    if (!made.empty()) path = made;
}

ScratchDir::~ScratchDir() {
    if (path.empty()) return;
    std::error_code ignored;
    fs::remove_all(path, ignored);
    keepOnSignal(path.string());
}
