/*
 * Turns the current object's map names of one kind into source/target pairs. collectMapNames
 * stores the names from the host's object services. buildPairs then derives a target name for each
 * stored name and keeps only the names the source token matches, so the names must be collected
 * first.
 */
#include "pairing/pairing.h"

#include <cassert>

#include "command/run_state.h"

void collectMapNames(RunState &state) {
    assert(state.global && "the command looks its services up through the host's global function");
    auto *objects = static_cast<LWObjectFuncs *>(state.global(LWOBJECTFUNCS_GLOBAL, 0));
    state.mapNames.clear();
    if (!objects) return;
    LWID type = mapTypeCodes[checkedMapKind(state.mapKind)];
    int count = objects->numVMaps(type);
    for (int i = 0; i < count; ++i) {
        const char *name = objects->vmapName(type, i);
        if (name) state.mapNames.emplace_back(name);
    }
}

bool deriveTargetName(const std::string &name, const std::string &sourceToken, const std::string &targetToken,
                      int tokenPosition, std::string &targetName) {
    // Prefix mode (0): "LeftArm" with the tokens "Left" and "Right" becomes "RightArm".
    if (tokenPosition == 0) {
        if (name.compare(0, sourceToken.size(), sourceToken) != 0) return false;
        targetName = targetToken;
        targetName.append(name, sourceToken.size(), std::string::npos);
        return true;
    }
    // Suffix mode: the first occurrence of the token and everything after it give way to the
    // target token, so "ArmLeft" becomes "ArmRight".
    size_t at = name.find(sourceToken);
    if (at == std::string::npos) return false;
    targetName.assign(name, 0, at);
    targetName += targetToken;
    return true;
}

void buildPairs(RunState &state) {
    state.pairs.clear();
    for (const std::string &name : state.mapNames) {
        MapPair pair;
        if (!deriveTargetName(name, state.sourceToken, state.targetToken, state.tokenPosition,
                              pair.targetName))
            continue;
        pair.sourceName = name;
        state.pairs.push_back(std::move(pair));
    }
}
