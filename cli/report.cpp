#include "cli/report.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "cli/module_panel.h"
#include "cli/text.h"
#include "modeler/object/cp932.h"

std::string typeName(LWID type) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char((type >> shift) & 0xFF);
        name += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return name;
}

std::string kindName(LWID type) {
    const char *word = mapKindWord(type);
    return word ? word : typeName(type);
}

std::string directionWords(int direction) {
    return direction > 0 ? "to x > 0" : "to x < 0";
}

std::string positionWords(int tokenPosition) {
    return tokenPosition == 0 ? "prefix" : "suffix";
}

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

namespace {

std::string pairWords(const PairReport &pair) {
    return shownName(pair.sourceName) + " -> " + shownName(pair.targetName);
}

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

namespace {

std::string layerWords(const RunReport &report) {
    std::string words = "layer " + std::to_string(report.layerNumber);
    if (!report.layerName.empty()) words += " " + quotedName(report.layerName);
    return words;
}

std::string settingsWords(const RunSettings &settings) {
    std::string words = kindName(settings.mapType) + " maps, " + directionWords(settings.direction) + ", " +
                        positionWords(settings.tokenPosition) + ", source " +
                        quotedName(settings.sourceToken) + ", target " + quotedName(settings.targetToken);
    if (!settings.preset.empty()) words += ", preset " + quotedName(settings.preset);
    if (settings.presetAdded) words += ", preset added " + quotedName(settings.addedPreset);
    return words;
}

const char *targetWords(TargetMap target) {
    switch (target) {
    case TargetMap::Existed:
        return "map existed";
    case TargetMap::Made:
        return "new map";
    default:
        return "no map";
    }
}

std::string pairLine(const PairReport &pair) {
    return std::string("  ") + (pair.active ? "on  " : "off ") + pairWords(pair) + ": " +
           std::to_string(pair.moved) + " moved, " + std::to_string(pair.copied) + " copied, " +
           std::to_string(pair.left) + " left, " + std::to_string(pair.replaced) + " replaced (" +
           targetWords(pair.target) + ")\n";
}

// A number as short as it can be written and still read back the same.
std::string numberText(double number) {
    char text[32];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, number);
        if (std::strtod(text, nullptr) == number) break;
    }
    return text;
}

std::string planeLine(const RunReport &report) {
    if (report.planeTolerance <= 0) return "";
    size_t count = report.pointsOnPlane;
    return "  plane tolerance " + numberText(report.planeTolerance) + ": " + std::to_string(count) +
           " point" + (count == 1 ? "" : "s") + " off x = 0 taken as on the plane\n";
}

} // namespace

std::string outcomeWords(const RunReport &report) {
    if (!report.confirmed) return "cancelled: nothing changed";
    if (report.refused)
        return "refused (--strict): " + std::to_string(report.warnings.size()) + " warning" +
               (report.warnings.size() == 1 ? "" : "s") + ", nothing written";
    if (report.dryRun) return "dry run: nothing written";
    if (report.outputPath == "-") return "wrote the object to standard output";
    if (!report.outputPath.empty()) return "wrote " + shownText(report.outputPath);
    return "no change: nothing written";
}

std::string formatReport(const RunReport &report) {
    // Messages the command showed are on stderr already.
    if (!report.messages.empty()) return "";
    if (!report.confirmed) return outcomeWords(report) + "\n";
    std::string text = shownText(report.objectPath) + ", " + layerWords(report) + "\n";
    text += "  settings: " + settingsWords(report.settings);
    text += report.fresh ? " (from the defaults; the saved settings are left as they were)\n" : "\n";
    text += planeLine(report);
    if (report.pairs.empty()) text += "  no map pairs\n";
    for (const PairReport &pair : report.pairs)
        text += pairLine(pair);
    for (const RunWarning &warning : report.warnings)
        text += "  warning: " + warning.text + "\n";
    return text + outcomeWords(report) + "\n";
}

namespace {

const char *jsonBool(bool value) {
    return value ? "true" : "false";
}

std::string settingsJson(const RunSettings &settings) {
    std::string json = "{\"kind\":" + jsonString(kindName(settings.mapType));
    json += ",\"type\":" + jsonString(typeName(settings.mapType));
    json += ",\"direction\":" + jsonString(directionWords(settings.direction));
    json += ",\"position\":" + jsonString(positionWords(settings.tokenPosition));
    json += "," + jsonName("source", settings.sourceToken);
    json += "," + jsonName("target", settings.targetToken);
    json += settings.preset.empty() ? ",\"preset\":null" : "," + jsonName("preset", settings.preset);
    json +=
        settings.presetAdded ? "," + jsonName("addedPreset", settings.addedPreset) : ",\"addedPreset\":null";
    return json + "}";
}

const char *targetJson(TargetMap target) {
    switch (target) {
    case TargetMap::Existed:
        return "existed";
    case TargetMap::Made:
        return "new";
    default:
        return "none";
    }
}

std::string pairJson(const PairReport &pair) {
    std::string json = "{\"on\":" + std::string(jsonBool(pair.active));
    json += "," + jsonName("source", pair.sourceName);
    json += "," + jsonName("target", pair.targetName);
    json += ",\"moved\":" + std::to_string(pair.moved);
    json += ",\"copied\":" + std::to_string(pair.copied);
    json += ",\"left\":" + std::to_string(pair.left);
    json += ",\"replaced\":" + std::to_string(pair.replaced);
    json += ",\"targetMap\":" + jsonString(targetJson(pair.target));
    return json + "}";
}

std::string warningJson(const RunWarning &warning) {
    std::string json = "{\"kind\":" + jsonString(warning.kind) + ",\"text\":" + jsonString(warning.text);
    json += ",\"pairs\":[";
    for (size_t i = 0; i < warning.pairs.size(); ++i)
        json += (i ? "," : "") + std::to_string(warning.pairs[i]);
    return json + "]}";
}

std::string messageJson(const RunReport &report, const std::string &message) {
    std::string json = "{" + jsonName("text", message);
    return json + ",\"line\":" + jsonString(messageLine(report, message)) + "}";
}

template <typename Item, typename Format>
std::string jsonList(const std::vector<Item> &items, Format format) {
    std::string json = "[";
    for (size_t i = 0; i < items.size(); ++i)
        json += (i ? "," : "") + format(items[i]);
    return json + "]";
}

} // namespace

std::string formatReportJson(const RunReport &report) {
    std::string json = "{\"object\":" + jsonString(report.objectPath);
    json += ",\"confirmed\":" + std::string(jsonBool(report.confirmed));
    json += ",\"layer\":" + (report.hasLayer ? std::to_string(report.layerNumber) : std::string("null"));
    json += report.hasLayer ? "," + jsonName("layerName", report.layerName) : ",\"layerName\":null";
    json += ",\"type\":" + jsonString(typeName(report.settings.mapType));
    json += ",\"settings\":" + (report.confirmed ? settingsJson(report.settings) : std::string("null"));
    json += ",\"planeTolerance\":" + numberText(report.planeTolerance);
    json += ",\"pointsOnPlane\":" + std::to_string(report.pointsOnPlane);
    json += ",\"fresh\":" + std::string(jsonBool(report.fresh));
    json += ",\"dryRun\":" + std::string(jsonBool(report.dryRun));
    json += ",\"changed\":" + std::string(jsonBool(report.changed));
    json += ",\"refused\":" + std::string(jsonBool(report.refused));
    json +=
        ",\"written\":" + (report.outputPath.empty() ? std::string("null") : jsonString(report.outputPath));
    json += ",\"messages\":" + jsonList(report.messages, [&](const std::string &message) {
                return messageJson(report, message);
            });
    json += ",\"pairs\":" + jsonList(report.pairs, pairJson);
    json += ",\"warnings\":" + jsonList(report.warnings, warningJson);
    return json + "}\n";
}

namespace {

// The command's messages in English, by their CP932 text.
struct MessageGloss {
    const char *text;
    const char *english; // after the layer's name
};

const MessageGloss kGlosses[] = {
    // "ウェイトマップがありません。"
    {"\x83\x45\x83\x46\x83\x43\x83\x67\x83\x7D\x83\x62\x83\x76\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82"
     "\xF1"
     "\x81\x42",
     "has no weight map"},
};

const char *glossOf(const std::string &message) {
    for (const MessageGloss &gloss : kGlosses)
        if (message == gloss.text) return gloss.english;
    return nullptr;
}

} // namespace

std::string messageLine(const RunReport &report, const std::string &message) {
    const char *english = glossOf(message);
    std::string where;
    if (english && !report.anyWeightLayer && !report.layerChosen)
        where = "no layer has a weight map";
    else if (!report.hasLayer)
        where = std::string("the object has no layer: ") + (english ? english : "a message");
    else
        where = layerWords(report) + (english ? std::string(" ") + english : std::string(": a message"));
    return shownText(report.objectPath) + ": " + where + " (the command says: " + shownName(message) + ")";
}
