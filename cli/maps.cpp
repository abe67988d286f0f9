// sorvex maps: what vertex maps an object holds, where their values lie,
// and which side tokens their names carry.
#include <algorithm>
#include <cstdio>

#include "cli/commands.h"
#include "cli/object_list.h"
#include "cli/option_table.h"
#include "cli/program.h"
#include "cli/report.h"
#include "cli/side_tokens.h"
#include "cli/text.h"
#include "modeler/lwo/lwo.h"

namespace {

struct MapsOptions {
    bool json = false;
};

bool readJson(MapsOptions &options, const std::string &, const std::string &, std::string &) {
    options.json = true;
    return true;
}

const std::vector<Option<MapsOptions>> kMapsOptions = {
    {{"--json"}, nullptr, "print the same as JSON", readJson},
    {{"-h", "--help"}, nullptr, "show this help", readJson},
};

std::string mapsUsage() {
    return "usage: sorvex maps OBJECT.lwo... [--json]\n"
           "\n"
           "Lists each layer's vertex maps: type, dimension, name, and the number of points\n"
           "with a value on each side of x = 0; then the side tokens found in the map names\n"
           "(Left/Right, left/right, L/R, l/r and 左/右 at the start or the end of a name),\n"
           "each with the sorvex run options that pair them and the pairs they give. With\n"
           "several objects, each object's name comes before its layers.\n"
           "\n" +
           optionsHelp(kMapsOptions) +
           "\n"
           "exit status: 0 listed, 1 wrong usage, 2 a file could not be read or is not LWO2.\n";
}

// Points with a value of a map, by the side of x = 0 they lie on.
struct SideCounts {
    uint32_t values = 0, negative = 0, plane = 0, positive = 0;
};

SideCounts countSides(const Layer &layer, const VertexMap &map) {
    SideCounts counts;
    MapWalk walk = walkMap(map);
    uint32_t point;
    const float *value;
    while (nextValue(walk, point, value)) {
        ++counts.values;
        if (point >= layer.points.size()) continue;
        float x = layer.points[point][0];
        counts.negative += x < 0;
        counts.plane += x == 0;
        counts.positive += x > 0;
    }
    return counts;
}

bool holdsWeightMap(const Layer &layer) {
    for (const VertexMap &map : layer.maps)
        if (map.type == LWVMAP_WGHT) return true;
    return false;
}

// The layer sorvex run picks without --layer: the first holding a weight map.
size_t defaultLayer(const Object &object) {
    for (size_t i = 0; i < object.layers.size(); ++i)
        if (holdsWeightMap(object.layers[i])) return i;
    return object.layers.size();
}

std::string joined(const std::vector<std::string> &words) {
    std::string line;
    for (const std::string &word : words)
        line += (line.empty() ? "" : " ") + shellWord(word);
    return line;
}

std::string padded(const std::string &text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// A UTF-8 token in double quotes.
std::string quoted(const std::string &token) {
    return "\"" + shownText(token) + "\"";
}

// What a rigger should know of a pair: its target is there already, or the
// command drops the end of the name, as it does after the first token.
std::string pairNotes(const DerivedPair &pair, const SideTokens &tokens) {
    std::string notes;
    if (pair.targetExists) notes = "map exists";
    if (!pair.dropped.empty())
        notes += (notes.empty() ? "" : "; ") + std::string("drops ") + quotedName(pair.dropped) +
                 " after the first " + quoted(tokens.sourceToken);
    return notes.empty() ? "" : " (" + notes + ")";
}

std::string layerText(const Layer &layer, bool isDefault) {
    std::string text = "layer " + std::to_string(layer.number);
    if (!layer.name.empty()) text += " " + quotedName(layer.name);
    text += ": " + std::to_string(layer.points.size()) + " points, " + std::to_string(layer.maps.size()) +
            " vertex maps\n";
    if (!layer.maps.empty()) text += "  type  dim  values     x<0     x=0     x>0  name\n";
    for (const VertexMap &map : layer.maps) {
        SideCounts counts = countSides(layer, map);
        text += "  " + typeName(map.type) + padded(std::to_string(map.dimension), 5) +
                padded(std::to_string(counts.values), 8) + padded(std::to_string(counts.negative), 8) +
                padded(std::to_string(counts.plane), 8) + padded(std::to_string(counts.positive), 8) + "  " +
                shownName(map.name) + "\n";
    }
    if (!holdsWeightMap(layer)) {
        if (!layer.maps.empty()) text += "  no weight map: the command does not run on this layer\n";
        return text;
    }
    for (const SideTokens &tokens : findSideTokens(layer)) {
        text += "  " + quoted(tokens.sourceToken) + " -> " + quoted(tokens.targetToken) + " at the " +
                (tokens.tokenPosition == 0 ? "start" : "end") + ": sorvex run " +
                shownText(joined(runOptions(tokens, layer.number, isDefault))) + "\n";
        for (const DerivedPair &pair : derivePairs(layer, tokens))
            text += "    " + shownName(pair.sourceName) + " -> " + shownName(pair.targetName) +
                    pairNotes(pair, tokens) + "\n";
    }
    return text;
}

std::string sideTokensJson(const Layer &layer, const SideTokens &tokens, bool isDefault) {
    std::vector<std::string> options = runOptions(tokens, layer.number, isDefault);
    std::string json = "{\"kind\":" + jsonString(kindName(tokens.type));
    json += ",\"position\":" + jsonString(positionWords(tokens.tokenPosition));
    json += ",\"source\":" + jsonString(tokens.sourceToken);
    json += ",\"target\":" + jsonString(tokens.targetToken);
    json += ",\"options\":" + jsonString(joined(options)) + ",\"arguments\":[";
    for (size_t i = 0; i < options.size(); ++i)
        json += (i ? "," : "") + jsonString(options[i]);
    json += "],\"pairs\":[";
    std::vector<DerivedPair> pairs = derivePairs(layer, tokens);
    for (size_t i = 0; i < pairs.size(); ++i) {
        json += (i ? ",{" : "{") + jsonName("source", pairs[i].sourceName);
        json += "," + jsonName("target", pairs[i].targetName);
        json += ",\"targetExists\":" + std::string(pairs[i].targetExists ? "true" : "false");
        json += "," + jsonName("dropped", pairs[i].dropped) + "}";
    }
    return json + "]}";
}

std::string layerJson(const Layer &layer, bool isDefault) {
    std::string json = "{\"number\":" + std::to_string(layer.number) + "," + jsonName("name", layer.name);
    json += ",\"points\":" + std::to_string(layer.points.size()) + ",\"maps\":[";
    for (size_t i = 0; i < layer.maps.size(); ++i) {
        const VertexMap &map = layer.maps[i];
        SideCounts counts = countSides(layer, map);
        json += (i ? ",{" : "{") + std::string("\"type\":") + jsonString(typeName(map.type));
        json += ",\"dimension\":" + std::to_string(map.dimension) + "," + jsonName("name", map.name);
        json += ",\"values\":" + std::to_string(counts.values);
        json += ",\"negative\":" + std::to_string(counts.negative);
        json += ",\"plane\":" + std::to_string(counts.plane);
        json += ",\"positive\":" + std::to_string(counts.positive) + "}";
    }
    json += "],\"sideTokens\":[";
    std::vector<SideTokens> found = holdsWeightMap(layer) ? findSideTokens(layer) : std::vector<SideTokens>{};
    for (size_t i = 0; i < found.size(); ++i)
        json += (i ? "," : "") + sideTokensJson(layer, found[i], isDefault);
    return json + "]}";
}

// One object's layers, as text or as the JSON object of the object.
// kExitFile, with the error, when it cannot be read.
int listObject(const std::string &objectPath, bool json, std::string &out, std::string &error) {
    Object object;
    LwoSource source;
    LwoError lwoError;
    if (!readLwo(objectPath, object, source, lwoError)) {
        error = lwoErrorText(lwoError);
        return kExitFile;
    }
    size_t primary = defaultLayer(object);
    out = json ? "{\"object\":" + jsonString(objectPath) + ",\"layers\":[" : "";
    for (size_t i = 0; i < object.layers.size(); ++i) {
        if (json) out += (i ? "," : "") + layerJson(object.layers[i], i == primary);
        if (!json) out += layerText(object.layers[i], i == primary);
    }
    out += json ? "]}" : "";
    if (!json && object.layers.empty()) out = "no layers\n";
    return kExitDone;
}

} // namespace

// One object is listed alone; several each under their name (in JSON, each
// an entry of "objects", with its error when it could not be read).
int mapsCommand(const std::vector<std::string> &args) {
    MapsOptions options;
    CommandLine line;
    std::string error;
    if (!parseCommandLine(args, kMapsOptions, options, line, error)) return usageError("maps", error);
    if (line.help) {
        std::fputs(mapsUsage().c_str(), stdout);
        return kExitDone;
    }
    if (!checkObjectCount(line.objects, 0, error)) return usageError("maps", error);
    const std::vector<std::string> &paths = line.objects.paths;
    bool several = paths.size() > 1;
    int worst = kExitDone;
    if (several && options.json) std::fputs("{\"objects\":[", stdout);
    for (size_t i = 0; i < paths.size(); ++i) {
        std::string out;
        int status = listObject(paths[i], options.json, out, error);
        worst = std::max(worst, status);
        if (status != kExitDone) {
            std::fprintf(stderr, "sorvex maps: %s\n", shownText(error).c_str());
            out = options.json ? "{\"object\":" + jsonString(paths[i]) +
                                     ",\"error\":" + jsonString(shownText(error)) + ",\"layers\":null}"
                               : "cannot be read\n";
            if (!several) continue;
        }
        if (several && options.json) out = (i ? "," : "") + out;
        if (several && !options.json) out = (i ? "\n" : "") + shownText(paths[i]) + "\n" + out;
        if (!several && options.json) out += "\n";
        std::fputs(out.c_str(), stdout);
    }
    if (several && options.json) std::fputs("]}\n", stdout);
    return worst;
}
