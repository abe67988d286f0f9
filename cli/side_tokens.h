// Side tokens in map names (Left/Right, L/R, 左/右, ...), and the pairs the
// command makes of a layer's maps with a pair of tokens, as it answers when
// asked through its panel.
#pragma once

#include <string>
#include <vector>

#include "modeler/object/object.h"

// A pair of side tokens found in a layer's map names of one type, as
// sorvex run would be told to use them.
struct DerivedPair {
    std::string sourceName; // CP932
    std::string targetName;
    bool targetExists = false; // a map of that type and name is in the layer
    std::string dropped;       // suffix form: what followed the token in the name, CP932
};

struct SideTokens {
    LWID type = LWVMAP_WGHT;
    int tokenPosition = 0;   // 0 prefix, 1 suffix
    std::string sourceToken; // UTF-8, as typed on the command line
    std::string targetToken;
    std::vector<DerivedPair> pairs; // as the command derives them (see askCommandPairs)
};

// The token pairs found at the start or the end of the names of the
// layer's maps of the command's kinds, with the left-hand token in the name:
// Left/Right and left/right (a word of its own or in camel case), L/R and
// l/r (with _, ., - or a space beside them), and 左/右. In the order first found.
std::vector<SideTokens> findSideTokens(const Layer &layer);

// Fills each one's pairs with those the command derives on the layer, by
// working its panel (see pairsReader). kExitDone, or kExitModule with error.
int askCommandPairs(const std::string &modulePath, Object &object, size_t layerIndex,
                    std::vector<SideTokens> &found, std::string &error);

// The sorvex run options that set these tokens, every setting from the
// defaults (--fresh), so that they run the same whatever was saved before;
// with the layer's number when it is not the layer sorvex run picks itself.
std::vector<std::string> runOptions(const SideTokens &tokens, int layerNumber, bool defaultLayer);

// What would make a run with these tokens warn (and --strict refuse): a
// target that drops the end of its source's name, two pairs with one
// target, a new target for a source with no value to move, a target of
// another dimension than its source, a target holding values the run would
// replace. Empty when the tokens pair the maps of the layer cleanly.
std::vector<std::string> pairProblems(const Layer &layer, const SideTokens &tokens);
