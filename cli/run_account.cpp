#include "cli/run_report.h"

#include <map>

#include "cli/text.h"

namespace {

TargetMap targetState(const Layer &layer, LWID type, const std::string &name, size_t mapsBefore) {
    uint32_t index = findMapIndex(layer, type, name);
    if (index == kNoValue) return TargetMap::Absent;
    return index < mapsBefore ? TargetMap::Existed : TargetMap::Made;
}

} // namespace

void countTransfers(const Layer &layer, size_t mapsBefore, LWID type, const std::vector<ValueFlow> &flows,
                    std::vector<PairReport> &pairs) {
    for (PairReport &pair : pairs) {
        uint32_t index = findMapIndex(layer, type, pair.sourceName);
        ValueFlow flow = index < flows.size() ? flows[index] : ValueFlow{};
        pair.moved = flow.moved;
        pair.copied = flow.copied;
        pair.left = flow.held - flow.moved - flow.copied;
        pair.replaced = flow.replaced;
        pair.target = targetState(layer, type, pair.targetName, mapsBefore);
    }
}

std::string pairWords(const PairReport &pair) {
    return shownName(pair.sourceName) + " -> " + shownName(pair.targetName);
}

namespace {

std::string pairList(const std::vector<PairReport> &pairs, const std::vector<size_t> &indices) {
    std::string words;
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i > 0) words += i + 1 == indices.size() ? " and " : ", ";
        words += pairWords(pairs[indices[i]]);
    }
    return words;
}

void warnSharedTargets(const std::vector<PairReport> &pairs, std::vector<RunWarning> &warnings) {
    std::map<std::string, std::vector<size_t>> byTarget;
    std::vector<std::string> order;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (!pairs[i].active) continue;
        std::vector<size_t> &sharing = byTarget[pairs[i].targetName];
        if (sharing.empty()) order.push_back(pairs[i].targetName);
        sharing.push_back(i);
    }
    for (const std::string &target : order) {
        const std::vector<size_t> &sharing = byTarget[target];
        if (sharing.size() < 2) continue;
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
    for (size_t i = 0; i < pairs.size(); ++i)
        if (pairs[i].active && pairs[i].sourceName != pairs[i].targetName)
            bySource[pairs[i].sourceName].push_back(i);
    return bySource;
}

void warnChains(const std::vector<PairReport> &pairs, std::vector<RunWarning> &warnings) {
    const std::map<std::string, std::vector<size_t>> bySource = movingPairsBySource(pairs);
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

void warnEachPair(const Layer &layer, LWID type, const std::vector<PairReport> &pairs,
                  std::vector<RunWarning> &warnings) {
    for (size_t i = 0; i < pairs.size(); ++i) {
        const PairReport &pair = pairs[i];
        if (!pair.active) continue;
        if (pair.sourceName == pair.targetName) {
            warnings.push_back({"sourceIsTarget", pairWords(pair) + ": the source is its own target", {i}});
            continue;
        }
        const VertexMap *source = findMap(layer, type, pair.sourceName);
        const VertexMap *target = findMap(layer, type, pair.targetName);
        if (source && target && source->dimension != target->dimension)
            warnings.push_back({"dimensionMismatch",
                                pairWords(pair) + ": the source has " + std::to_string(source->dimension) +
                                    " values a point, the target " + std::to_string(target->dimension),
                                {i}});
        if (pair.replaced > 0)
            warnings.push_back({"replacedValues",
                                pairWords(pair) + ": " + std::to_string(pair.replaced) + " value" +
                                    (pair.replaced == 1 ? "" : "s") + " that " + shownName(pair.targetName) +
                                    " held replaced",
                                {i}});
    }
}

} // namespace

std::vector<RunWarning> findWarnings(const Layer &layer, const RunSettings &settings,
                                     const std::vector<PairReport> &pairs) {
    std::vector<RunWarning> warnings;
    warnSharedTargets(pairs, warnings);
    warnChains(pairs, warnings);
    warnEachPair(layer, settings.mapType, pairs, warnings);
    return warnings;
}

bool layerChanged(const Layer &layer) {
    for (const VertexMap &map : layer.maps)
        if (map.changed && map.loaded && differsFromRead(map)) return true;
    return false;
}
