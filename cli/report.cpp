/*
 * Counts what a run did to each map pair, finds warnings about the pairs, and writes the run
 * report as text or JSON. countTransfers replays the pairs in order over one state per map: the
 * points the file gave, plus what earlier pairs set or cleared. Each pair therefore sees the
 * results of those before it, and because final values are compared with those read, counting runs
 * after the edit. findWarnings reads the replaced counts, so it comes after countTransfers.
 * formatReport and formatReportJson only read the finished RunReport, and messageLine adds a
 * located English line beside the command's own messages.
 */
#include "cli/report.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "cli/module_panel.h"
#include "cli/text.h"
#include "modeler/text/cp932.h"

// Takes the four bytes from the highest down, each as one character. A byte outside printable
// ASCII, such as 0 or 0x80, shows as '?'.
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
    // Any direction that is not positive, 0 included, reads as "to x < 0".
    return direction > 0 ? "to x > 0" : "to x < 0";
}

std::string positionWords(int tokenPosition) {
    // Only 0 is a prefix; any other position reads as suffix.
    return tokenPosition == 0 ? "prefix" : "suffix";
}

namespace {

// Which side of the plane a point lies on, as the command was given it: 1
// the destination side, 0 the plane (|x| at most the tolerance, as the mesh
// edit hands such a point over at x = 0), -1 the other side (and NaN).
int sideOf(const Point &point, int direction, double planeTolerance) {
    double x = double(point[0]);
    // With tolerance 0.001, x = -0.0005 lies on the plane. With direction -1, x = -2 gives 2 > 0
    // and so lies on the destination side.
    if (std::fabs(x) <= planeTolerance) return 0;
    return double(direction) * x > 0 ? 1 : -1;
}

// What the pairs counted so far did to one map at the points they touched:
// ascending points, each with whether the map holds a value there now.
struct Touched {
    // Kept in ascending order, with holds running beside points one entry each. remember only
    // appends, so callers must give points in ascending order.
    std::vector<uint32_t> points;
    std::vector<char> holds;
};

void remember(Touched &touched, uint32_t point, bool holds) {
    touched.points.push_back(point);
    touched.holds.push_back(holds);
}

// Puts later over earlier, point by point.
void overlay(Touched &earlier, const Touched &later) {
    // An empty later list leaves earlier as it is, without rebuilding it.
    if (later.points.empty()) return;
    Touched merged;
    size_t a = 0, b = 0;
    while (a < earlier.points.size() || b < later.points.size()) {
        bool takeLater =
            b < later.points.size() && (a == earlier.points.size() || later.points[b] <= earlier.points[a]);
        // When both hold the same point, earlier's entry is skipped and later's is kept. For
        // example, earlier {2 on, 5 on} under later {5 off, 7 on} gives {2 on, 5 off, 7 on}.
        if (takeLater && a < earlier.points.size() && earlier.points[a] == later.points[b]) ++a;
        const Touched &from = takeLater ? later : earlier;
        size_t &at = takeLater ? b : a;
        merged.points.push_back(from.points[at]);
        merged.holds.push_back(from.holds[at]);
        ++at;
    }
    earlier = std::move(merged);
}

// A map as the pairs see it while they are counted one after another: the
// points it held a value at as read, and what earlier pairs did to it.
struct MapState {
    // Points into the map's read points rather than copying them. It is never null, since a map
    // without file values points at kNoPoints.
    const std::vector<uint32_t> *read = nullptr;
    Touched touched;
};

// The one empty list shared by every map that has no file values.
const std::vector<uint32_t> kNoPoints;

// Walks the points where a map holds a value now, ascending.
struct HeldWalk {
    const MapState &map;
    size_t read = 0;
    size_t touched = 0;

    bool next(uint32_t &point) {
        const std::vector<uint32_t> &readPoints = *map.read;
        const Touched &changes = map.touched;
        for (;;) {
            bool haveRead = read < readPoints.size(), haveTouched = touched < changes.points.size();
            if (!haveTouched) {
                if (!haveRead) return false;
                point = readPoints[read++];
                return true;
            }
            // A read point below the next change comes out unchanged. For example, read {1, 3, 4}
            // with changes {3 off, 6 on} makes the walk give 1, 4, 6.
            if (haveRead && readPoints[read] < changes.points[touched]) {
                point = readPoints[read++];
                return true;
            }
            // What a pair did stands for the value as read.
            if (haveRead && readPoints[read] == changes.points[touched]) ++read;
            point = changes.points[touched];
            // A change whose holds is false yields nothing, and the loop goes on to the next
            // point.
            if (changes.holds[touched++]) return true;
        }
    }
};

// Whether a map still holds, at points asked for in ascending order, the
// value the file gave it, and whether the run left another value (or none)
// there in the end: the edit's changes, not the pairs' order, say that.
struct FileValueLookup {
    const MapState &state;
    const VertexMap *map; // null when the map was not in the layer before the run
    size_t read = 0;
    size_t touched = 0;
    MapCursor after;

    bool holds(uint32_t point) {
        const std::vector<uint32_t> &changed = state.touched.points;
        touched = seekPoint(changed, point, touched);
        // A point that an earlier pair set or cleared no longer holds the file's value, whatever
        // the change was.
        if (touched < changed.size() && changed[touched] == point) return false;
        read = seekPoint(*state.read, point, read);
        // On true, read is left at the point's place in the file's values, which lostAt uses. The
        // indexes carry over between calls, which is why points are asked for in ascending order.
        return read < state.read->size() && (*state.read)[read] == point;
    }

    // Called after holds(point) answered true.
    bool lostAt(uint32_t point) {
        const float *now = nullptr;
        // Having no value now counts as lost. map is not null here: holds answered true, so the
        // state's read points came from this same map, found by the same name and type.
        if (!lookupValue(map->read, map->changes, map->dimension, point, after, now)) return true;
        size_t width = size_t(map->dimension);
        const float *was = map->read.values.data() + read * width;
        // Values are compared bit for bit, so 0.0 and -0.0 differ. A dimension of 0 never counts
        // as lost.
        return width > 0 && std::memcmp(now, was, width * sizeof(float)) != 0;
    }
};

// Holds the per-map states while the pairs are counted one after another. failed records any map
// whose values could not be fetched, and counting goes on after it.
struct Counter {
    const Object &object;
    Layer &layer;
    LWID type;
    int direction;
    double planeTolerance;
    // This is a std::map, so a reference to one state stays valid while stateOf adds others.
    // countPair needs that, since it holds the source's state and then looks up the target.
    std::map<std::string, MapState> maps;
    // Filled by countTransfers before counting starts. Target names enter only for switched-on
    // pairs.
    std::map<std::string, size_t> lastUse; // the last pair that reads or writes a map
    bool failed = false;

    // The state of a map by name; its values are read from the file first
    // when they are still there.
    MapState &stateOf(const std::string &name) {
        // Only the first lookup of a name reads the file. Later lookups return the state as
        // earlier pairs left it.
        auto [at, added] = maps.try_emplace(name);
        MapState &state = at->second;
        if (!added) return state;
        state.read = &kNoPoints;
        VertexMap *map = findMap(layer, type, name);
        if (map && !fetchValues(object, *map)) failed = true;
        // A map that is absent, or not loaded after the fetch, keeps kNoPoints.
        if (map && map->loaded) state.read = &map->read.points;
        return state;
    }

    uint32_t countHeld(const MapState &state) {
        HeldWalk walk{state};
        uint32_t count = 0, point;
        while (walk.next(point))
            ++count;
        return count;
    }

    void countPair(size_t index, PairReport &pair) {
        MapState &source = stateOf(pair.sourceName);
        // A pair that is off, or whose source is its target, changes nothing.
        if (!pair.active || pair.sourceName == pair.targetName) {
            // Such a pair leaves every point the map holds now.
            pair.left = countHeld(source);
            return;
        }
        MapState &target = stateOf(pair.targetName);
        // Only a map that a later pair reads or writes needs to remember.
        bool keepSource = lastUse[pair.sourceName] > index, keepTarget = lastUse[pair.targetName] > index;
        Touched sourceDid, targetDid;
        HeldWalk walk{source};
        FileValueLookup fileValue{target, findMap(layer, type, pair.targetName), 0, 0, {}};
        uint32_t point;
        while (walk.next(point)) {
            // A point index past the layer's points counts as left, as does any point on the far
            // side.
            int side =
                point < layer.points.size() ? sideOf(layer.points[point], direction, planeTolerance) : -1;
            if (side < 0) {
                ++pair.left;
                continue;
            }
            // Destination-side points are moved and plane points are copied. For example, with
            // direction 1 and tolerance 0, source points at x = -1, 0 and 2 give left 1, copied 1
            // and moved 1. When later pairs need it, the target is recorded as holding the last
            // two points and the source as losing only the one at x = 2.
            ++(side > 0 ? pair.moved : pair.copied);
            // replaced counts only file values that no earlier pair touched and that the run left
            // changed or gone.
            if (fileValue.holds(point) && fileValue.lostAt(point)) ++pair.replaced;
            if (keepTarget) remember(targetDid, point, true);
            if (keepSource && side > 0) remember(sourceDid, point, false);
        }
        // The changes are laid over the maps only after the walk, so the walk reads the source as
        // it stood before this pair.
        overlay(source.touched, sourceDid);
        overlay(target.touched, targetDid);
    }
};

TargetMap targetState(const Layer &layer, LWID type, const std::string &name, size_t mapsBefore) {
    uint32_t index = findMapIndex(layer, type, name);
    // An index below mapsBefore counts as a map that existed before the run; any other index
    // counts as one the run made.
    if (index == kNoValue) return TargetMap::Absent;
    return index < mapsBefore ? TargetMap::Existed : TargetMap::Made;
}

} // namespace

bool countTransfers(const Object &object, Layer &layer, size_t mapsBefore, const RunSettings &settings,
                    double planeTolerance, std::vector<PairReport> &pairs) {
    Counter counter{object, layer, settings.mapType, settings.direction, planeTolerance, {}, {}};
    // Each name's last index wins. A source counts for every pair, but a target only for a
    // switched-on pair, matching the maps countPair touches.
    for (size_t i = 0; i < pairs.size(); ++i) {
        counter.lastUse[pairs[i].sourceName] = i;
        if (pairs[i].active) counter.lastUse[pairs[i].targetName] = i;
    }
    for (size_t i = 0; i < pairs.size(); ++i) {
        PairReport &pair = pairs[i];
        // Counts are reset first, so counting a report again does not add to its old numbers.
        pair.moved = pair.copied = pair.left = pair.replaced = 0;
        pair.target = targetState(layer, settings.mapType, pair.targetName, mapsBefore);
        counter.countPair(i, pair);
    }
    // False when a map's values could not be fetched; the counts are still filled in.
    return !counter.failed;
}

namespace {

std::string pairWords(const PairReport &pair) {
    return shownName(pair.sourceName) + " -> " + shownName(pair.targetName);
}

std::string pairList(const std::vector<PairReport> &pairs, const std::vector<size_t> &indices) {
    std::string words;
    for (size_t i = 0; i < indices.size(); ++i) {
        // Two pairs are joined with "and"; three read as "a, b and c".
        if (i > 0) words += i + 1 == indices.size() ? " and " : ", ";
        words += pairWords(pairs[indices[i]]);
    }
    return words;
}

void warnSharedTargets(const std::vector<PairReport> &pairs, std::vector<RunWarning> &warnings) {
    std::map<std::string, std::vector<size_t>> byTarget;
    // order keeps each target's first appearance, so the warnings follow the pairs rather than the
    // map's name order.
    std::vector<std::string> order;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (!pairs[i].active) continue;
        std::vector<size_t> &sharing = byTarget[pairs[i].targetName];
        if (sharing.empty()) order.push_back(pairs[i].targetName);
        sharing.push_back(i);
    }
    for (const std::string &target : order) {
        const std::vector<size_t> &sharing = byTarget[target];
        // Only a target written by two or more switched-on pairs is warned about.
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
    // Pairs that are off, or that copy a map onto itself, are left out.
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
        // Every moving pair that reads i's target makes a chain, whether it comes before or after
        // i. For example, pairs L -> R and R -> L give two warnings, {0, 1} and {1, 0}.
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
            // A self pair gets only this warning; the other checks are skipped for it.
            warnings.push_back({"sourceIsTarget", pairWords(pair) + ": the source is its own target", {i}});
            continue;
        }
        const VertexMap *source = findMap(layer, type, pair.sourceName);
        const VertexMap *target = findMap(layer, type, pair.targetName);
        // The dimensions are compared only when both maps are in the layer.
        if (source && target && source->dimension != target->dimension)
            warnings.push_back({"dimensionMismatch",
                                pairWords(pair) + ": the source has " + std::to_string(source->dimension) +
                                    " values a point, the target " + std::to_string(target->dimension),
                                {i}});
        // Reads pair.replaced, so this check means something only after countTransfers.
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
    // Gives "layer 2", followed by the quoted name when the layer has one.
    if (!report.layerName.empty()) words += " " + quotedName(report.layerName);
    return words;
}

std::string settingsWords(const RunSettings &settings) {
    std::string words = kindName(settings.mapType) + " maps, " + directionWords(settings.direction) + ", " +
                        positionWords(settings.tokenPosition) + ", source " +
                        quotedName(settings.sourceToken) + ", target " + quotedName(settings.targetToken);
    // The preset and the added preset appear only when set.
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
    // "on  " and "off " are the same width, so the pair names line up.
    return std::string("  ") + (pair.active ? "on  " : "off ") + pairWords(pair) + ": " +
           std::to_string(pair.moved) + " moved, " + std::to_string(pair.copied) + " copied, " +
           std::to_string(pair.left) + " left, " + std::to_string(pair.replaced) + " replaced (" +
           targetWords(pair.target) + ")\n";
}

// A number as short as it can be written and still read back the same.
std::string numberText(double number) {
    char text[32];
    // Tries 1 to 17 significant digits and stops at the first that reads back equal. For example,
    // 0.001 stops at one digit, while 0.1 + 0.2 needs all 17 and gives "0.30000000000000004".
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, number);
        if (std::strtod(text, nullptr) == number) break;
    }
    return text;
}

std::string planeLine(const RunReport &report) {
    // A tolerance of zero or below prints no line at all.
    if (report.planeTolerance <= 0) return "";
    size_t count = report.pointsOnPlane;
    return "  plane tolerance " + numberText(report.planeTolerance) + ": " + std::to_string(count) +
           " point" + (count == 1 ? "" : "s") + " off x = 0 taken as on the plane\n";
}

} // namespace

std::string outcomeWords(const RunReport &report) {
    // The checks run in order: cancelled, then refused, then dry run, then standard output, then a
    // written path, and last nothing written.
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
    // A cancelled run reports only its outcome.
    if (!report.confirmed) return outcomeWords(report) + "\n";
    std::string text = shownText(report.objectPath) + ", " + layerWords(report) + "\n";
    text += "  settings: " + settingsWords(report.settings);
    // fresh adds a note to the settings line instead of a line of its own.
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
    // layer and layerName are null when there is no layer; settings is null for a cancelled run.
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

// Each entry is matched byte for byte against the message as the command gives it. A message not
// listed here gets no English.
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
    // A glossed message, when no layer has a weight map and none was chosen, is put to the object
    // as a whole. Otherwise the layer, or the lack of one, comes first.
    if (english && !report.anyWeightLayer && !report.layerChosen)
        where = "no layer has a weight map";
    else if (!report.hasLayer)
        where = std::string("the object has no layer: ") + (english ? english : "a message");
    else
        where = layerWords(report) + (english ? std::string(" ") + english : std::string(": a message"));
    // The command's own text always follows, passed through shownName.
    return shownText(report.objectPath) + ": " + where + " (the command says: " + shownName(message) + ")";
}
