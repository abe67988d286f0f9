#include "cli/scratch.h"

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <cstdio>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace fs = std::filesystem;

#ifdef _WIN32
// A new folder in the user's temporary folder (GetTempPathW: %TMP%, %TEMP%,
// else the profile's), under a name no other folder has.
ScratchDir::ScratchDir() {
    wchar_t base[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, base);
    if (length == 0 || length > MAX_PATH) return;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        wchar_t name[48];
        std::swprintf(name, 48, L"sorvex-%lx-%llx", GetCurrentProcessId(),
                      (unsigned long long)(now.QuadPart + attempt) & 0xFFFFFFFF);
        std::wstring folder = std::wstring(base, length) + name;
        if (CreateDirectoryW(folder.c_str(), nullptr)) {
            path = folder;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) return;
    }
}
#else
ScratchDir::ScratchDir() {
    std::error_code failed;
    fs::path base = fs::temp_directory_path(failed);
    if (failed) return;
    std::string pattern = (base / "sorvex-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
}
#endif

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
}
