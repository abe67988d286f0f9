/*
 * Finds left/right side tokens in a layer's map names, asks the command through its panel which
 * pairs each token pair yields, and predicts what a run with those pairs would warn about.
 * findSideTokens tries a fixed table of token forms at both ends of every name of each map kind.
 * askCommandPairs turns the found tokens into CP932 panel queries and fills each SideTokens with
 * DerivedPair entries, which pairProblems then checks against the layer's values. runOptions
 * writes the command line for one token pair, starting from the defaults.
 */
#include "cli/side_tokens.h"

#include <algorithm>
#include <map>

#include "cli/layers.h"
#include "cli/module_panel.h"
#include "cli/panel_reader.h"
#include "cli/program.h"
#include "cli/report_text.h"
#include "cli/run_report.h"
#include "cli/text.h"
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

// Matching is case-sensitive, so "LeftArm" is found only by the "Left" form. The Japanese form is
// neither Latin nor separator-bound, so it matches without any condition on its neighbour.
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

// Skips an entry that equals one already found in type, position and both tokens, so many maps
// named with the same tokens give one entry and first-found order is kept.
void add(std::vector<SideTokens> &found, LWID type, int position, const std::string &source,
         const std::string &target) {
    for (const SideTokens &known : found)
        if (known.type == type && known.tokenPosition == position && known.sourceToken == source &&
            known.targetToken == target)
            return;
    found.push_back({type, position, source, target, {}});
}

// "LeftArm", "Left_Arm", "L_Arm", "左腕": the token at the start.
void findAtStart(const std::string &name, const TokenForm &form, LWID type, std::vector<SideTokens> &found) {
    std::string left = form.left;
    if (name.compare(0, left.size(), left) != 0) return;
    std::string rest = name.substr(left.size());
    if (form.needsSeparator) {
        // The separator becomes part of both tokens: "L_Arm" gives source "L_" and target "R_". A
        // bare "L" or "Lx" gives nothing.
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
    // The name must be longer than the token so that a character comes before it; a name that is
    // only "Left" is found at the start alone.
    if (name.size() <= left.size() || name.compare(name.size() - left.size(), left.size(), left) != 0) return;
    char before = name[name.size() - left.size() - 1];
    if (isSeparator(before)) {
        // A separator before the token joins both tokens: "Arm_L" gives "_L"/"_R", and "Arm_Left"
        // gives "_Left"/"_Right".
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
    // The outer loop by kind groups the results in mapTypeCodes order. A map whose CP932 name
    // cannot be converted to UTF-8 is skipped.
    for (LWID type : mapTypeCodes) {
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

namespace {

// The position of type in mapTypeCodes; an unknown type falls back to kind 0.
int kindIndex(LWID type) {
    for (int kind = 0; kind < kMapKindCount; ++kind)
        if (mapTypeCodes[kind] == type) return kind;
    return 0;
}

// A pair as the command listed it, with what a rigger should know of it.
DerivedPair describePair(const Layer &layer, const SideTokens &tokens, const PairQuery &query,
                         const std::pair<std::string, std::string> &listed) {
    // dropped is filled for suffix form only, from the CP932 tokens the query was sent with,
    // because the names compared are CP932.
    DerivedPair pair{listed.first, listed.second, false, ""};
    pair.targetExists = findMap(layer, tokens.type, pair.targetName) != nullptr;
    if (tokens.tokenPosition != 0)
        pair.dropped =
            droppedAfterToken(pair.sourceName, pair.targetName, query.sourceToken, query.targetToken);
    return pair;
}

} // namespace

int askCommandPairs(const std::string &modulePath, Object &object, size_t layerIndex,
                    std::vector<SideTokens> &found, std::string &error) {
    // With no tokens there is nothing to ask, and the panel is never opened.
    if (found.empty()) return kExitDone;
    std::vector<PairQuery> queries(found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        PairQuery &query = queries[i];
        query.mapKind = kindIndex(found[i].type);
        query.tokenPosition = found[i].tokenPosition;
        // Every token is converted before the panel opens, so one that CP932 cannot hold stops the
        // call with a usage status before the module runs.
        if (!utf8ToCp932(found[i].sourceToken, query.sourceToken) ||
            !utf8ToCp932(found[i].targetToken, query.targetToken)) {
            error = "the side token \"" + found[i].sourceToken + "\" cannot be written in CP932";
            return kExitUsage;
        }
    }
    // One panel session answers all the queries; any status other than done is returned as it is.
    int status = readThroughPanel(modulePath, object, layerIndex, "", pairsReader(queries), error);
    if (status != kExitDone) return status;
    const Layer &layer = object.layers[layerIndex];
    for (size_t i = 0; i < found.size(); ++i) {
        // Each query must come back answered; one left unanswered is treated as a module failure.
        if (!queries[i].answered) {
            error = "the command did not list the pairs of \"" + found[i].sourceToken + "\"";
            return kExitModule;
        }
        // Clearing first makes a second call replace the pairs instead of appending to them.
        found[i].pairs.clear();
        for (const auto &listed : queries[i].pairs)
            found[i].pairs.push_back(describePair(layer, found[i], queries[i], listed));
    }
    return kExitDone;
}

std::vector<std::string> runOptions(const SideTokens &tokens, int layerNumber, bool defaultLayer) {
    // Every setting, from the defaults: the same run whatever was saved.
    std::vector<std::string> options = {"--fresh"};
    // The layer is named only when it differs from the one sorvex run would pick. The direction is
    // always neg, the same destination side that sourceFate assumes with -1.
    if (!defaultLayer) options.insert(options.end(), {"--layer", std::to_string(layerNumber)});
    options.insert(options.end(), {"--kind", kindName(tokens.type), "--direction", "neg", "--position",
                                   positionWords(tokens.tokenPosition), "--source", tokens.sourceToken,
                                   "--target", tokens.targetToken});
    return options;
}

namespace {

// What the suggested run (values to x < 0) would do with a source's values:
// move them (x < 0), copy them (x = 0) or leave them (x > 0, or no side);
// and how many of the values it writes would replace other ones the target
// holds.
struct SourceFate {
    uint32_t moved = 0, copied = 0, left = 0, replaced = 0;
};

// True only when the target already holds a value at that point and it differs from value; a point
// with no value in the target is no replacement.
bool holdsOther(const VertexMap &target, uint32_t point, const float *value, int count) {
    const float *held = mapValue(target, point);
    return held && differsFromRecord(held, target.dimension, value, count);
}

// True when the walk finds no value at all on its first step.
bool holdsNoValue(const VertexMap &map) {
    MapWalk walk = walkMap(map);
    uint32_t point;
    const float *value;
    return !nextValue(walk, point, value);
}

SourceFate sourceFate(const Layer &layer, const VertexMap &source, const VertexMap *target) {
    SourceFate fate;
    MapWalk walk = walkMap(source);
    uint32_t point;
    const float *value;
    while (nextValue(walk, point, value)) {
        // A value whose index lies beyond the layer's points is skipped and counted nowhere.
        if (point >= layer.points.size()) continue;
        // Example: with destination sign -1, a value at x = -0.3 counts as moved, one at x = 0 as
        // copied, and one at x = 0.3 as left.
        PointSide side = pointSide(-1, layer.points[point][0]);
        if (side == PointSide::Other) {
            ++fate.left;
            continue;
        }
        ++(side == PointSide::Destination ? fate.moved : fate.copied);
        // Moved and copied values both write the target, so either can replace what it holds.
        if (target && holdsOther(*target, point, value, source.dimension)) ++fate.replaced;
    }
    return fate;
}

// The problems of one pair, as the run's warnings would name them.
void addPairProblems(const Layer &layer, const SideTokens &tokens, const DerivedPair &pair,
                     std::vector<std::string> &problems) {
    const VertexMap *source = findMap(layer, tokens.type, pair.sourceName);
    // A pair whose source is not found under the token's type has no value problems to report.
    if (!source) return;
    const VertexMap *target = findMap(layer, tokens.type, pair.targetName);
    SourceFate fate = sourceFate(layer, *source, target);
    // A source with no value at x < 0 and no target yet, or an empty one,
    // was painted on one side.
    if ((!target || holdsNoValue(*target)) && fate.moved == 0 && fate.left > 0)
        problems.push_back(shownName(pair.sourceName) +
                           " holds no value at x < 0, so a run would move nothing (painted on one side "
                           "only? sorvex mirror with the same options makes the other)");
    // The target the run writes: the one there, or one it makes of its kind.
    int targetDimension = target ? target->dimension : mapDimensions[kindIndex(tokens.type)];
    // Dimensions are compared only when a run would write a target: one already there, or a new
    // one when something is moved or copied. Example: a source with 1 value a point against an
    // existing target with 3 is reported.
    if ((target || fate.moved + fate.copied > 0) && source->dimension != targetDimension)
        problems.push_back(shownName(pair.sourceName) + " -> " + shownName(pair.targetName) +
                           ": the source has " + std::to_string(source->dimension) +
                           " values a point, the target " + std::to_string(targetDimension));
    if (fate.replaced > 0)
        problems.push_back(shownName(pair.targetName) + " holds " + std::to_string(fate.replaced) + " value" +
                           (fate.replaced == 1 ? "" : "s") + " that a run would replace");
}

} // namespace

std::vector<std::string> pairProblems(const Layer &layer, const SideTokens &tokens) {
    std::vector<std::string> problems;
    // The map only groups pairs by target name; problems stay in pair order.
    std::map<std::string, std::vector<const DerivedPair *>> byTarget;
    for (const DerivedPair &pair : tokens.pairs) {
        byTarget[pair.targetName].push_back(&pair);
        addPairProblems(layer, tokens, pair, problems);
        if (!pair.dropped.empty())
            problems.push_back(shownName(pair.sourceName) + " -> " + shownName(pair.targetName) + " drops " +
                               quotedName(pair.dropped) + " after the first \"" +
                               shownText(tokens.sourceToken) + "\"");
    }
    for (const DerivedPair &pair : tokens.pairs) {
        std::vector<const DerivedPair *> &sharing = byTarget[pair.targetName];
        // A shared target is reported once, at its first pair, naming every source that writes it.
        if (sharing.size() < 2 || sharing.front() != &pair) continue;
        std::string sources;
        for (const DerivedPair *one : sharing)
            sources += (sources.empty() ? "" : " and ") + shownName(one->sourceName);
        problems.push_back(sources + " would both write " + shownName(pair.targetName));
    }
    return problems;
}
