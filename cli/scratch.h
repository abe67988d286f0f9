#pragma once

#include <filesystem>
#include <string>

// A temporary folder, removed with everything in it, also when the program
// is stopped by a signal. path is empty when it could not be made.
struct ScratchDir {
    std::filesystem::path path;
    std::string made; // path as made, removed without allocating
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
};
