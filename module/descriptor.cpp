// The module's one export: the descriptor through which the host finds the
// "Sorvex" command.
#include "module/activate.h"

#include <cstddef>

#if defined(_WIN32)
#define SORVEX_EXPORT __declspec(dllexport)
#else
#define SORVEX_EXPORT __attribute__((visibility("default")))
#endif

static void *startup(void) {
    return reinterpret_cast<void *>(4);
}

static void shutdown(void *) {}

static ServerRecord serverTable[] = {
    {"CommandSequence", "Sorvex", activate, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

#if defined(_WIN32) && !defined(_WIN64)
// The host of the 32-bit DLL reads the descriptor as six 32-bit words.
static_assert(sizeof(ModuleDescriptor) == 6 * 4 && alignof(ModuleDescriptor) == 4,
              "the descriptor is six 32-bit words");
static_assert(offsetof(ModuleDescriptor, startup) == 3 * 4 && offsetof(ModuleDescriptor, servers) == 5 * 4,
              "the descriptor's functions follow its three numbers");
#endif

extern "C" {
SORVEX_EXPORT ModuleDescriptor _mod_descrip = {
    MOD_SYNC, MOD_SYSVER, MOD_MACHINE, startup, shutdown, serverTable,
};
}
