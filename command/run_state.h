// The record of one activation of the command, and the records it holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command/face.h"
#include "host/globals.h"
#include "host/meshedit.h"

// One row of the replacement list.
struct MapPair {
    int32_t active = 1; // 0 when the user switched the pair off
    std::string sourceName;
    std::string targetName;
    void *sourceHandle = nullptr; // the host's handle of the source map, kept by the transfer
};

// A named set of settings. direction is the choice index: 0 for
// destination x < 0, 1 for destination x > 0.
struct Preset {
    int32_t direction = 0;
    int32_t tokenPosition = 0;
    std::string sourceToken;
    std::string targetToken;
    std::string name;
};

struct RunState {
    GlobalFunc global = nullptr;
    MeshEditOp *edit = nullptr;
    std::vector<MapPair> pairs;
    std::vector<std::string> mapNames;
    int32_t direction = kDefaultDirection; // -1 or +1; the choice index 0 or 1 while the panel is open
    int32_t tokenPosition = kDefaultTokenPosition; // 0 prefix, any other value suffix
    std::string sourceToken;
    std::string targetToken;
    int32_t mapKind = kWeightMaps;
    std::vector<Preset> presets;
    // A handler or callback failed (out of memory, say): the command ends as
    // a Cancel, and a failed scan has its edit discarded.
    bool failed = false;
};

// A map kind that indexes the tables; anything out of range reads as weight.
inline int checkedMapKind(int32_t mapKind) {
    return mapKind >= 0 && mapKind < kMapKindCount ? mapKind : kWeightMaps;
}
