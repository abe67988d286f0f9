/*
 * Gives a loaded command the host's global services, all answered for the one host made active by
 * ActiveHost. hostGlobal hands out the service tables, and each service reads the active host
 * through a file-level pointer. Error boxes are recorded in the host's messages and can also be
 * echoed to stderr. Map listings by type come from a catalogue kept on the host, which is rebuilt
 * only when the layer, its map count or the type changes.
 */
#include "modeler/services/host.h"

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include "modeler/text/cp932.h"

// The services take no context argument, so they all reach the host through this pointer; with
// none active they answer null or zero.
static Host *activeHost = nullptr;

ActiveHost::ActiveHost(Host &host) : previous(activeHost) {
    // Emptying the catalogue keeps a listing from an earlier activation from being answered for a
    // layer that happens to lie at the same address.
    host.catalogue = MapCatalogue{};
    activeHost = &host;
}

ActiveHost::~ActiveHost() {
    // Restores the earlier host, so activations must end in the reverse order they began.
    activeHost = previous;
}

Host *currentHost() {
    return activeHost;
}

Layer *primaryLayer(Host &host) {
    if (!host.object || host.primaryLayer >= host.object->layers.size()) return nullptr;
    return &host.object->layers[host.primaryLayer];
}

static void showError(const char *line1, const char *line2) {
    if (!activeHost) return;
    HostMessage message;
    message.line1 = line1 ? line1 : "";
    // hasLine2 tells an absent second line apart from an empty one.
    message.hasLine2 = line2 != nullptr;
    if (line2) message.line2 = line2;
    if (activeHost->echoMessages) {
        std::fprintf(stderr, "%s\n", cp932ToDisplay(message.line1).c_str());
        if (line2) std::fprintf(stderr, "%s\n", cp932ToDisplay(message.line2).c_str());
    }
    activeHost->messages.push_back(std::move(message));
}

#ifdef _WIN32
// The host answers paths in the system's code page, which the C library the
// command opens files with takes. A folder whose name that code page cannot
// hold is answered by its short name, which any code page holds, where the
// file system has one.
static bool ansiFolder(const std::string &utf8, std::string &ansi) {
    // A path the code page holds, or an empty one, needs no short name.
    if (utf8.empty() || utf8ToAnsi(utf8, ansi)) return true;
    std::wstring wide;
    if (!utf8ToWide(utf8, wide)) return false;
    DWORD length = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (length == 0) return false;
    std::wstring shortName(length, L'\0');
    length = GetShortPathNameW(wide.c_str(), shortName.data(), length);
    // When the short name fits, length excludes the terminator and is smaller than the buffer; any
    // other answer empties the name, and the call fails.
    shortName.resize(length < shortName.size() ? length : 0);
    std::string shortUtf8;
    return !shortName.empty() && wideToUtf8(shortName, shortUtf8) && utf8ToAnsi(shortUtf8, ansi);
}
#endif

static const char *directoryOf(const char *kind) {
    // Only the "Settings" kind is answered; any other kind gets null.
    if (!activeHost || !kind || std::strcmp(kind, "Settings") != 0) return nullptr;
#ifdef _WIN32
    // Static, so that the returned pointer stays valid after return, until the next call.
    static std::string answered;
    answered.clear();
    return ansiFolder(activeHost->settingsDirectory, answered) ? answered.c_str() : nullptr;
#else
    return activeHost->settingsDirectory.c_str();
#endif
}

// The maps of that type in the primary layer, listed once for as long as
// the layer's maps stay as they are.
static const MapCatalogue *catalogueOf(LWID type) {
    Layer *layer = activeHost ? primaryLayer(*activeHost) : nullptr;
    if (!layer) return nullptr;
    MapCatalogue &catalogue = activeHost->catalogue;
    // A numVMaps call followed by vmapName calls for the same type reuses one listing; alternating
    // between two types rebuilds it on every call.
    if (catalogue.layer == layer && catalogue.mapCount == layer->maps.size() && catalogue.type == type)
        return &catalogue;
    catalogue.layer = layer;
    catalogue.mapCount = layer->maps.size();
    catalogue.type = type;
    catalogue.indices.clear();
    for (uint32_t index = 0; index < layer->maps.size(); ++index)
        if (layer->maps[index].type == type) catalogue.indices.push_back(index);
    return &catalogue;
}

static int numVMaps(LWID type) {
    const MapCatalogue *catalogue = catalogueOf(type);
    return catalogue ? int(catalogue->indices.size()) : 0;
}

static const char *vmapName(LWID type, int index) {
    const MapCatalogue *catalogue = catalogueOf(type);
    if (!catalogue || index < 0 || size_t(index) >= catalogue->indices.size()) return nullptr;
    return catalogue->layer->maps[catalogue->indices[size_t(index)]].name.c_str();
}

static LWMessageFuncs messageFuncs = {showError};
static LWObjectFuncs objectFuncs = {numVMaps, vmapName};

void *hostGlobal(const char *serviceName, int) {
    // A withheld service is answered null, as one the host does not offer.
    if (!activeHost || !serviceName || activeHost->faults.withheld.count(serviceName)) return nullptr;
    std::string_view name = serviceName;
    if (name == LWMESSAGEFUNCS_GLOBAL) return &messageFuncs;
    // This service is the function itself, not a table of functions.
    if (name == LWDIRINFOFUNC_GLOBAL) return reinterpret_cast<void *>(&directoryOf);
    if (name == LWOBJECTFUNCS_GLOBAL) return &objectFuncs;
    if (name == LWPANELFUNCS_GLOBAL) return activeHost->panels;
    return nullptr;
}
