#include "cli/side_tokens.h"

#include "cli/module_panel.h"
#include "cli/report.h"
#include "modeler/text/cp932.h"

namespace {

// A pair of side tokens as names carry them. A letter token needs a
// separator beside it; a Latin word may also stand in camel case.
struct TokenForm {
    const char *left;
    const char *right;
    bool needsSeparator;
    bool latin;
};

const TokenForm kForms[] = {
    {"Left", "Right", false, true}, {"left", "right", false, true}, {"L", "R", true, true},
    {"l", "r", true, true},         {"左", "右", false, false},
};

bool isSeparator(char c) {
    return c == '_' || c == '.' || c == '-' || c == ' ';
}

bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}

bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

void add(std::vector<SideTokens> &found, LWID type, int position, const std::string &source,
         const std::string &target) {
    for (const SideTokens &known : found)
        if (known.type == type && known.tokenPosition == position && known.sourceToken == source &&
            known.targetToken == target)
            return;
    found.push_back({type, position, source, target});
}

// "LeftArm", "Left_Arm", "L_Arm", "左腕": the token at the start.
void findAtStart(const std::string &name, const TokenForm &form, LWID type, std::vector<SideTokens> &found) {
    std::string left = form.left;
    if (name.compare(0, left.size(), left) != 0) return;
    std::string rest = name.substr(left.size());
    if (form.needsSeparator) {
        if (rest.empty() || !isSeparator(rest[0])) return;
        add(found, type, 0, left + rest[0], form.right + rest.substr(0, 1));
        return;
    }
    // "Leftover" is no side.
    if (form.latin && !rest.empty() && isLower(rest[0])) return;
    add(found, type, 0, left, form.right);
}

// "ArmLeft", "Arm_Left", "Arm_L", "腕左": the token at the end.
void findAtEnd(const std::string &name, const TokenForm &form, LWID type, std::vector<SideTokens> &found) {
    std::string left = form.left;
    if (name.size() <= left.size() || name.compare(name.size() - left.size(), left.size(), left) != 0) return;
    char before = name[name.size() - left.size() - 1];
    if (isSeparator(before)) {
        add(found, type, 1, before + left, before + std::string(form.right));
        return;
    }
    // Camel case only for a capital word: "cleft" is no side.
    if (form.needsSeparator || (form.latin && (isUpper(before) || !isUpper(left[0])))) return;
    add(found, type, 1, left, form.right);
}

} // namespace

std::vector<SideTokens> findSideTokens(const Layer &layer) {
    std::vector<SideTokens> found;
    for (const MapKindEntry &kind : kMapKinds) {
        LWID type = kind.type;
        for (const VertexMap &map : layer.maps) {
            std::string name;
            if (map.type != type || !cp932ToUtf8(map.name, name)) continue;
            for (const TokenForm &form : kForms) {
                findAtStart(name, form, type, found);
                findAtEnd(name, form, type, found);
            }
        }
    }
    return found;
}

std::vector<DerivedPair> derivePairs(const Layer &layer, const SideTokens &tokens) {
    std::vector<DerivedPair> pairs;
    std::string source, target;
    if (!utf8ToCp932(tokens.sourceToken, source) || !utf8ToCp932(tokens.targetToken, target)) return pairs;
    for (const VertexMap &map : layer.maps) {
        if (map.type != tokens.type) continue;
        const std::string &name = map.name;
        DerivedPair pair;
        pair.sourceName = name;
        if (tokens.tokenPosition == 0) {
            if (name.compare(0, source.size(), source) != 0) continue;
            pair.targetName = target + name.substr(source.size());
        } else {
            size_t at = name.find(source);
            if (at == std::string::npos) continue;
            pair.targetName = name.substr(0, at) + target;
            pair.dropped = name.substr(at + source.size());
        }
        pair.targetExists = findMap(layer, tokens.type, pair.targetName) != nullptr;
        pairs.push_back(pair);
    }
    return pairs;
}

std::vector<std::string> runOptions(const SideTokens &tokens, int layerNumber, bool defaultLayer) {
    std::vector<std::string> options;
    if (!defaultLayer) options.insert(options.end(), {"--layer", std::to_string(layerNumber)});
    if (tokens.type != LWVMAP_WGHT) options.insert(options.end(), {"--kind", kindName(tokens.type)});
    options.insert(options.end(), {"--position", positionWords(tokens.tokenPosition), "--source",
                                   tokens.sourceToken, "--target", tokens.targetToken});
    return options;
}
