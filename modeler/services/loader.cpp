#include "modeler/services/loader.h"

#include <cstdio>

#include "modeler/services/host.h"
#include "modeler/services/mesh_edit.h"

// The platform's calls: whether the file is there, opening the library,
// finding a symbol in it, closing it. A failed open says why in words.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "modeler/text/cp932.h"

static std::wstring widePath(const std::string &utf8) {
    std::wstring wide;
    utf8ToWide(utf8, wide);
    return wide;
}

static bool fileExists(const std::string &path) {
    return GetFileAttributesW(widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

static std::string systemMessage(DWORD code) {
    wchar_t *text = nullptr;
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD length = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string message;
    if (length) wideToUtf8(std::wstring_view(text, length), message);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.' ||
                                message.back() == ' '))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : message;
}

static void *openLibrary(const std::string &path, std::string &cause) {
    // No system dialog box for a library that fails to load: the caller
    // says what went wrong.
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    // That file and no other: a full path, so the search path is not
    // consulted, and a final dot when it has no extension, so ".dll" is not
    // added; the module's own libraries are looked for beside it.
    std::wstring name = widePath(path);
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = GetFullPathNameW(name.c_str(), DWORD(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length = GetFullPathNameW(name.c_str(), DWORD(full.size()), full.data(), nullptr);
    }
    full.resize(length < full.size() ? length : 0);
    size_t base = full.find_last_of(L"\\/");
    if (full.find(L'.', base == std::wstring::npos ? 0 : base) == std::wstring::npos) full += L'.';
    HMODULE library = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    DWORD code = GetLastError();
    SetThreadErrorMode(previousMode, nullptr);
    if (!library) cause = systemMessage(code);
    return reinterpret_cast<void *>(library);
}

static void *findSymbol(void *library, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

static void closeLibrary(void *library) {
    FreeLibrary(static_cast<HMODULE>(library));
}
#else
#include <dlfcn.h>
#include <sys/stat.h>

static bool fileExists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

static void *openLibrary(const std::string &path, std::string &cause) {
    // Anything but a regular file is no library, and a FIFO would hold the
    // load for ever.
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        cause = "not a regular file";
        return nullptr;
    }
    // That file and no other: a name without a slash would be looked for
    // on the library search path instead of in the current folder.
    std::string name = path.find('/') == std::string::npos ? "./" + path : path;
    void *library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    const char *error = library ? nullptr : dlerror();
    if (!library) cause = error ? error : "unknown";
    return library;
}

static void *findSymbol(void *library, const char *name) {
    return dlsym(library, name);
}

static void closeLibrary(void *library) {
    dlclose(library);
}
#endif

static std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

static bool fail(const LoadedModule &module, const std::string &cause, std::string &error) {
    error = module.path + ": " + cause;
    return false;
}

static bool checkDescriptor(const LoadedModule &module, std::string &error) {
    const ModuleDescriptor &descriptor = *module.descriptor;
    if (descriptor.synchronisation != MOD_SYNC)
        return fail(module, "wrong synchronisation code " + hex(descriptor.synchronisation), error);
    if (descriptor.systemVersion != MOD_SYSVER)
        return fail(module, "unsupported system version " + std::to_string(descriptor.systemVersion), error);
    if (!descriptor.startup || !descriptor.shutdown || !descriptor.servers)
        return fail(module, "incomplete module descriptor", error);
    return true;
}

bool loadModule(const std::string &path, LoadedModule &module, std::string &error) {
    module = LoadedModule{};
    module.path = path;
    if (!fileExists(path)) return fail(module, "no such file", error);
    std::string cause;
    module.library = openLibrary(path, cause);
    if (!module.library) return fail(module, "not a loadable library (" + cause + ")", error);
    module.descriptor = static_cast<ModuleDescriptor *>(findSymbol(module.library, "_mod_descrip"));
    bool ok = module.descriptor ? checkDescriptor(module, error)
                                : fail(module, "no module descriptor _mod_descrip", error);
    if (!ok) {
        closeLibrary(module.library);
        module.library = nullptr;
        return false;
    }
    module.serverData = module.descriptor->startup();
    return true;
}

void unloadModule(LoadedModule &module) {
    if (!module.library) return;
    module.descriptor->shutdown(module.serverData);
    closeLibrary(module.library);
    module.library = nullptr;
    module.descriptor = nullptr;
}

const ServerRecord *findServer(const LoadedModule &module, const char *className, const char *name) {
    for (const ServerRecord *server = module.descriptor->servers; server->className; ++server) {
        if (std::string(server->className) == className && server->name && std::string(server->name) == name)
            return server;
    }
    return nullptr;
}

bool runSorvex(const std::string &path, Host &host, int version, int &result, std::string &error) {
    LoadedModule module;
    if (!loadModule(path, module, error)) return false;
    const ServerRecord *server = findServer(module, "CommandSequence", "Sorvex");
    if (!server || !server->activate) {
        unloadModule(module);
        return fail(module, "no CommandSequence server named Sorvex", error);
    }
    {
        ActiveHost active(host);
        result = server->activate(version, hostGlobal, hostModCommand(), module.serverData);
    }
    unloadModule(module);
    return true;
}
