/*
 * Works out from the edited layer what the run did for each map pair and what to warn about.
 * countTransfers fills each pair's counts from per-map value flows and records whether its target
 * existed, was made by the run, or is absent. noteEmptyTargets then checks, for pairs that moved
 * nothing, whether an existing target held any values. findWarnings reads these pair reports
 * together with the settings the pair list was made with and the settings the run used, and
 * collects warnings in a fixed order. savedSettings, errorKindOf and pairWords supply words and
 * names that the text and JSON reports share.
 */
#include "cli/run_report.h"

#include <algorithm>
#include <map>

#include "cli/program.h"
#include "cli/text.h"
#include "cli/words.h"

namespace {

TargetMap targetState(const Layer &layer, LWID type, const std::string &name, size_t mapsBefore) {
    uint32_t index = findMapIndex(layer, type, name);
    // A map at an index below mapsBefore was in the layer before the run; one found at or past
    // that index was added by the run.
    if (index == kNoValue) return TargetMap::Absent;
    return index < mapsBefore ? TargetMap::Existed : TargetMap::Made;
}

} // namespace

void countTransfers(const Layer &layer, size_t mapsBefore, LWID type, const std::vector<ValueFlow> &flows,
                    std::vector<PairReport> &pairs) {
    for (PairReport &pair : pairs) {
        uint32_t index = findMapIndex(layer, type, pair.sourceName);
        // The flows are indexed like the layer's maps. An index past the end of flows gives a
        // default ValueFlow instead of a read out of range.
        ValueFlow flow = index < flows.size() ? flows[index] : ValueFlow{};
        pair.moved = flow.moved;
        pair.copied = flow.copied;
        // Left is what the source held minus what was moved and what was copied.
        pair.left = flow.held - flow.moved - flow.copied;
        pair.replaced = flow.replaced;
        pair.target = targetState(layer, type, pair.targetName, mapsBefore);
    }
}

void noteEmptyTargets(const Object &object, Layer &layer, size_t mapsBefore, LWID type,
                      std::vector<PairReport> &pairs) {
    // Only existing targets of pairs that moved nothing but left values are checked, since only
    // these feed the nothingMoved warning. The layer is not const because a target's values may be
    // fetched here.
    for (PairReport &pair : pairs) {
        if (pair.target != TargetMap::Existed || pair.moved > 0 || pair.left == 0) continue;
        uint32_t index = findMapIndex(layer, type, pair.targetName);
        // A target found at or past mapsBefore was made by the run, so it is not read.
        if (index >= mapsBefore) continue;
        VertexMap &map = layer.maps[index];
        // A target whose values cannot be read is taken to hold some.
        if (!map.loaded && !fetchValues(object, map)) continue;
        pair.targetHeldNothing = map.read.points.empty();
    }
}

std::string droppedAfterToken(const std::string &sourceName, const std::string &targetName,
                              const std::string &sourceToken, const std::string &targetToken) {
    // A target name shorter than its token gives no dropped text.
    if (targetName.size() < targetToken.size()) return "";
    // Measures by length alone, taking the target to be the source up to its token with the target
    // token in its place. For source "Arm_L_top", tokens "_L" and "_R" and target "Arm_R", after =
    // 5 - 2 + 2 = 5, so "_top" is dropped. The target "Arm_R_top" gives after = 9, and nothing is
    // dropped.
    size_t after = targetName.size() - targetToken.size() + sourceToken.size();
    return after <= sourceName.size() ? sourceName.substr(after) : "";
}

std::string droppedText(const PairReport &pair, const RunSettings &pairedWith) {
    // Prefix form (position 0) is never measured; only suffix form can drop text.
    if (pairedWith.tokenPosition == 0) return "";
    return droppedAfterToken(pair.sourceName, pair.targetName, pairedWith.sourceToken,
                             pairedWith.targetToken);
}

const char *errorKindOf(int status) {
    // Any status not listed here is named module-failed.
    switch (status) {
    case kExitUsage:
        return "usage";
    case kExitFile:
        return "corrupt";
    case kExitMessage:
        return "no-weight-maps";
    case kExitStrict:
        return "strict";
    default:
        return "module-failed";
    }
}

std::vector<std::string> savedSettings(const RunReport &report) {
    std::vector<std::string> saved;
    // A preset picked on the panel is seen, not saved settings steering unseen.
    if (!report.openedSaved || !report.settings.preset.empty()) return saved;
    const RunSettings &now = report.settings, &opened = report.opened;
    // A setting counts as saved only if it is unchanged from the opened file and not named in
    // report.given, the settings set on the command line. Position is compared only as prefix or
    // suffix, that is, zero against nonzero.
    auto keep = [&](const char *name, bool unchanged) {
        if (unchanged && !std::count(report.given.begin(), report.given.end(), name)) saved.push_back(name);
    };
    keep("direction", now.direction == opened.direction);
    keep("position", (now.tokenPosition != 0) == (opened.tokenPosition != 0));
    keep("source", now.sourceToken == opened.sourceToken);
    keep("target", now.targetToken == opened.targetToken);
    return saved;
}

std::string pairWords(const PairReport &pair) {
    return shownName(pair.sourceName) + " -> " + shownName(pair.targetName);
}

namespace {

std::string pairList(const std::vector<PairReport> &pairs, const std::vector<size_t> &indices) {
    std::string words;
    for (size_t i = 0; i < indices.size(); ++i) {
        // Joins the pairs as "a, b and c"; a single pair gets no joiner.
        if (i > 0) words += i + 1 == indices.size() ? " and " : ", ";
        words += pairWords(pairs[indices[i]]);
    }
    return words;
}

void warnSharedTargets(const std::vector<PairReport> &pairs, std::vector<RunWarning> &warnings) {
    std::map<std::string, std::vector<size_t>> byTarget;
    // byTarget is sorted by name, so order keeps the targets in the order of their first pair, and
    // the warnings follow the pair list.
    std::vector<std::string> order;
    for (size_t i = 0; i < pairs.size(); ++i) {
        // Pairs that are off write nothing and are not counted as sharing.
        if (!pairs[i].active) continue;
        std::vector<size_t> &sharing = byTarget[pairs[i].targetName];
        if (sharing.empty()) order.push_back(pairs[i].targetName);
        sharing.push_back(i);
    }
    for (const std::string &target : order) {
        const std::vector<size_t> &sharing = byTarget[target];
        if (sharing.size() < 2) continue;
        // Gives one warning per target written by two or more active pairs, listing every one of
        // their indices.
        warnings.push_back({"sharedTarget",
                            pairList(pairs, sharing) + " write the same map " + shownName(target) +
                                ": where several have a value, the later pair's value stays",
                            sharing});
    }
}

// Pairs that move values, by their source map: a chain is found by name,
// not by trying every pair against every other.
std::map<std::string, std::vector<size_t>> movingPairsBySource(const std::vector<PairReport> &pairs) {
    std::map<std::string, std::vector<size_t>> bySource;
    // A pair whose source is its own target moves nothing and cannot link a chain.
    for (size_t i = 0; i < pairs.size(); ++i)
        if (pairs[i].active && pairs[i].sourceName != pairs[i].targetName)
            bySource[pairs[i].sourceName].push_back(i);
    return bySource;
}

void warnChains(const std::vector<PairReport> &pairs, std::vector<RunWarning> &warnings) {
    const std::map<std::string, std::vector<size_t>> bySource = movingPairsBySource(pairs);
    // For each active moving pair, every other moving pair whose source is its target gives one
    // warning. Pairs A->B and B->A give two warnings, {0, 1} and {1, 0}.
    for (size_t i = 0; i < pairs.size(); ++i) {
        const PairReport &first = pairs[i];
        if (!first.active || first.sourceName == first.targetName) continue;
        auto next = bySource.find(first.targetName);
        if (next == bySource.end()) continue;
        for (size_t j : next->second) {
            if (j == i) continue;
            const PairReport &second = pairs[j];
            warnings.push_back({"chain",
                                shownName(first.targetName) + " is the target of " + pairWords(first) +
                                    " and the source of " + pairWords(second) +
                                    ": the result depends on the order of the pairs",
                                {i, j}});
        }
    }
}

void warnEachPair(const Layer &layer, const RunSettings &settings, const std::vector<PairReport> &pairs,
                  std::vector<RunWarning> &warnings) {
    LWID type = settings.mapType;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const PairReport &pair = pairs[i];
        if (!pair.active) continue;
        // A pair that is its own target gets only this warning; the later checks are skipped.
        if (pair.sourceName == pair.targetName) {
            warnings.push_back({"sourceIsTarget", pairWords(pair) + ": the source is its own target", {i}});
            continue;
        }
        const VertexMap *source = findMap(layer, type, pair.sourceName);
        const VertexMap *target = findMap(layer, type, pair.targetName);
        // The dimension check needs both maps in the layer, so a target not found there is not
        // compared.
        if (source && target && source->dimension != target->dimension)
            warnings.push_back({"dimensionMismatch",
                                pairWords(pair) + ": the source has " + std::to_string(source->dimension) +
                                    " values a point, the target " + std::to_string(target->dimension),
                                {i}});
        // A new or empty target that gets only the plane's values: the maps
        // were painted on one side, which is mirror's work, not a move.
        if (pair.moved == 0 && pair.left > 0 && (pair.target != TargetMap::Existed || pair.targetHeldNothing))
            warnings.push_back({"nothingMoved",
                                pairWords(pair) + " moved nothing: " + shownName(pair.sourceName) +
                                    " holds no value at " + (settings.direction > 0 ? "x > 0" : "x < 0") +
                                    " (painted on one side only? sorvex mirror makes the other)",
                                {i}});
        // Each pair that overwrote values gets its own warning with the count, as in "1 value" or
        // "3 values".
        if (pair.replaced > 0)
            warnings.push_back({"replacedValues",
                                pairWords(pair) + ": " + std::to_string(pair.replaced) + " value" +
                                    (pair.replaced == 1 ? "" : "s") + " that " + shownName(pair.targetName) +
                                    " held replaced",
                                {i}});
    }
}

// The pair list is made as the panel opens and on the update button: a
// kind, position or token changed after that has no pairs of its own.
void warnStaleSettings(const RunReport &report, std::vector<RunWarning> &warnings) {
    const RunSettings &was = report.pairedWith, &now = report.settings;
    std::vector<std::string> changes;
    // Position is compared only as prefix or suffix, as savedSettings does.
    if (was.mapType != now.mapType)
        changes.push_back("the kind to " + kindName(now.mapType) + " from " + kindName(was.mapType));
    if ((was.tokenPosition != 0) != (now.tokenPosition != 0))
        changes.push_back("the position to " + positionWords(now.tokenPosition) + " from " +
                          positionWords(was.tokenPosition));
    if (was.sourceToken != now.sourceToken)
        changes.push_back("the source to " + quotedName(now.sourceToken) + " from " +
                          quotedName(was.sourceToken));
    if (was.targetToken != now.targetToken)
        changes.push_back("the target to " + quotedName(now.targetToken) + " from " +
                          quotedName(was.targetToken));
    if (changes.empty()) return;
    std::string text = "the pairs were made before ";
    // Joins the changes as "a, b and c", for example "the kind to ... and the source to ...".
    for (size_t i = 0; i < changes.size(); ++i)
        text += (i == 0 ? "" : i + 1 == changes.size() ? " and " : ", ") + changes[i];
    text += " changed, without the update button: the run uses the pairs as they were";
    // This warning belongs to no single pair, so its index list is empty.
    warnings.push_back({"staleTokens", text, {}});
}

// In suffix form the command replaces the first source token in a name and
// everything after it: a target that drops more than the token loses text.
void warnDroppedText(const RunReport &report, std::vector<RunWarning> &warnings) {
    const RunSettings &tokens = report.pairedWith;
    // The tokens come from pairedWith, the settings the pairs were made with, not the ones the run
    // ended on.
    if (tokens.tokenPosition == 0) return;
    for (size_t i = 0; i < report.pairs.size(); ++i) {
        const PairReport &pair = report.pairs[i];
        std::string dropped = droppedText(pair, tokens);
        if (!pair.active || dropped.empty()) continue;
        warnings.push_back({"droppedText",
                            pairWords(pair) + " drops " + quotedName(dropped) + " after the first " +
                                quotedName(tokens.sourceToken) + " of the name",
                            {i}});
    }
}

} // namespace

std::vector<RunWarning> findWarnings(const Layer &layer, const RunReport &report) {
    const std::vector<PairReport> &pairs = report.pairs;
    std::vector<RunWarning> warnings;
    // Warnings come in this order: stale settings, no pairs, dropped text, shared targets, chains,
    // then each pair's own.
    warnStaleSettings(report, warnings);
    // With no pairs, the warning names the kind, position and source token the pair list was made
    // with.
    if (pairs.empty())
        warnings.push_back({"noPairs",
                            "no map pairs: no " + kindName(report.pairedWith.mapType) + " map's name " +
                                (report.pairedWith.tokenPosition == 0 ? "begins with" : "holds") +
                                " the source " + quotedName(report.pairedWith.sourceToken) +
                                ", so the run changes nothing",
                            {}});
    warnDroppedText(report, warnings);
    warnSharedTargets(pairs, warnings);
    warnChains(pairs, warnings);
    warnEachPair(layer, report.settings, pairs, warnings);
    return warnings;
}

bool layerChanged(const Layer &layer) {
    for (const VertexMap &map : layer.maps)
        if (map.changed && map.loaded && differsFromRead(map)) return true;
    return false;
}
