// sorvex maps: what vertex maps an object holds, where their values lie,
// and which side tokens their names carry.
#include <algorithm>
#include <cstdio>

#include "cli/batch_entry.h"
#include "cli/commands.h"
#include "cli/json.h"
#include "cli/layers.h"
#include "cli/object_file.h"
#include "cli/object_list.h"
#include "cli/option_table.h"
#include "cli/program.h"
#include "cli/report_json.h"
#include "cli/report_text.h"
#include "cli/side_tokens.h"
#include "cli/text.h"
#include "modeler/lwo/lwo.h"

namespace {

// The options of sorvex maps, filled by parseCommandLine from kMapsOptions.
struct MapsOptions {
    std::string modulePath;
    bool json = false;
};

// Readers bound to one field of MapsOptions each, for the option table below.
const auto readJson = readSwitch<MapsOptions, &MapsOptions::json>;
const auto readModule = readName<MapsOptions, &MapsOptions::modulePath>;

const std::vector<Option<MapsOptions>> kMapsOptions = {
    {{"--json"}, nullptr, "print the same as JSON", readJson},
    {{"--module"},
     "FILE",
     "the module asked for the pairs (default: sorvex.p beside this program)",
     readModule},
    {{"-h", "--help"}, nullptr, "show this help", readJson},
};

// The help text: the usage, what the listing holds, the option lines made from kMapsOptions, and
// the exit statuses.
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

bool holdsWeightMap(const Layer &layer) {
    return holdsMapOfType(layer, LWVMAP_WGHT);
}

// The words joined by single spaces, each passed through shellWord first; an empty list gives an
// empty line.
std::string joined(const std::vector<std::string> &words) {
    std::string line;
    for (const std::string &word : words)
        line += (line.empty() ? "" : " ") + shellWord(word);
    return line;
}

// Pads on the left, so numbers line up right-aligned: "12" at width 5 is "   12". A text already
// that wide or wider is returned unchanged.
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
    // Either note, or both joined by "; ", in parentheses; an empty string when neither holds. For
    // example, an existing target whose name drops "x" gives " (map exists; drops "x" after the
    // first "Left")".
    std::string notes;
    if (pair.targetExists) notes = "map exists";
    if (!pair.dropped.empty())
        notes += (notes.empty() ? "" : "; ") + std::string("drops ") + quotedName(pair.dropped) +
                 " after the first " + quoted(tokens.sourceToken);
    return notes.empty() ? "" : " (" + notes + ")";
}

// The text listing of one layer. It opens with a heading giving its point and map counts, then a
// row for each map with its side counts. For each token set found, it gives either the sorvex run
// line to type or the problems its run would warn of, followed by the pairs the set gives.
// isDefault is passed on to runOptions.
std::string layerText(const std::string &objectPath, const Layer &layer, const std::vector<SideTokens> &found,
                      bool isDefault) {
    std::string text = "layer " + std::to_string(layer.number);
    if (!layer.name.empty()) text += " " + quotedName(layer.name);
    text += ": " + std::to_string(layer.points.size()) + " points, " + std::to_string(layer.maps.size()) +
            " vertex maps\n";
    // The column heading appears only when there are rows under it.
    if (!layer.maps.empty()) text += "  type  dim  values     x<0     x=0     x>0  name\n";
    for (const VertexMap &map : layer.maps) {
        SideCounts counts = countSides(layer, map);
        text += "  " + typeName(map.type) + padded(std::to_string(map.dimension), 5) +
                padded(std::to_string(counts.values), 8) + padded(std::to_string(counts.negative), 8) +
                padded(std::to_string(counts.plane), 8) + padded(std::to_string(counts.positive), 8) + "  " +
                shownName(map.name) + "\n";
    }
    // A layer without a weight map gets no token section, and the note is left out when the layer
    // has no maps at all.
    if (!holdsWeightMap(layer)) {
        if (!layer.maps.empty()) text += "  no weight map: the command does not run on this layer\n";
        return text;
    }
    for (const SideTokens &tokens : found) {
        std::vector<std::string> problems = pairProblems(layer, tokens);
        // A tokenPosition of 0 is shown as the start of a name, and any other value as the end.
        text += "  " + quoted(tokens.sourceToken) + " -> " + quoted(tokens.targetToken) + " at the " +
                (tokens.tokenPosition == 0 ? "start" : "end") + ": ";
        // The run line, made of the object path and the options, is offered only when pairProblems
        // found nothing to warn of.
        text += problems.empty()
                    ? "sorvex run " + shownText(shellWord(objectPath) + " " +
                                                joined(runOptions(tokens, layer.number, isDefault)))
                    : std::string("not suggested, as its run would warn:");
        text += "\n";
        for (const std::string &problem : problems)
            text += "    " + problem + "\n";
        for (const DerivedPair &pair : tokens.pairs)
            text += "    " + shownName(pair.sourceName) + " -> " + shownName(pair.targetName) +
                    pairNotes(pair, tokens) + "\n";
    }
    return text;
}

// The JSON form of one token set from layerText. It holds the same run options, both as one shell
// line and as separate arguments, and each pair with its names set through setName.
Json sideTokensJson(const Layer &layer, const SideTokens &tokens, bool isDefault) {
    std::vector<std::string> options = runOptions(tokens, layer.number, isDefault);
    Json json;
    json["kind"] = kindName(tokens.type);
    json["position"] = positionWords(tokens.tokenPosition);
    setText(json, "source", tokens.sourceToken);
    setText(json, "target", tokens.targetToken);
    std::vector<std::string> problems = pairProblems(layer, tokens);
    // suggested and problems come from the same pairProblems call, so suggested is true exactly
    // when problems is empty.
    json["suggested"] = problems.empty();
    json["problems"] = problems;
    setText(json, "options", joined(options));
    json["arguments"] = options;
    // An empty array, not a missing key, when the set gives no pairs.
    json["pairs"] = Json::array();
    for (const DerivedPair &pair : tokens.pairs) {
        Json entry;
        setName(entry, "source", pair.sourceName);
        setName(entry, "target", pair.targetName);
        entry["targetExists"] = pair.targetExists;
        setName(entry, "dropped", pair.dropped);
        json["pairs"].push_back(entry);
    }
    return json;
}

// Unlike layerText, no note is added for a layer without a weight map: its sideTokens is just an
// array of the sets passed in.
Json layerJson(const Layer &layer, const std::vector<SideTokens> &found, bool isDefault) {
    Json json;
    json["number"] = layer.number;
    setName(json, "name", layer.name);
    json["points"] = layer.points.size();
    json["maps"] = Json::array();
    for (const VertexMap &map : layer.maps) {
        SideCounts counts = countSides(layer, map);
        Json entry;
        entry["type"] = typeName(map.type);
        entry["dimension"] = map.dimension;
        setName(entry, "name", map.name);
        entry["values"] = counts.values;
        entry["negative"] = counts.negative;
        entry["plane"] = counts.plane;
        entry["positive"] = counts.positive;
        json["maps"].push_back(entry);
    }
    json["sideTokens"] = Json::array();
    for (const SideTokens &tokens : found)
        json["sideTokens"].push_back(sideTokensJson(layer, tokens, isDefault));
    return json;
}

// What one object holds, in words or as the JSON object of the object.
struct Listing {
    // text is what is printed without --json. json is the object's entry, printed alone or
    // gathered under "objects".
    std::string text;
    Json json;
};

// Records the failure in both forms and answers status, so a caller can return it in one step. The
// text replaces whatever layers were listed before the failure.
int failedListing(Listing &listing, int status, const char *kind, const std::string &error) {
    listing.json["status"] = status;
    listing.json["error"] = errorJson(kind, shownText(error));
    listing.text = "cannot be read\n";
    return status;
}

// kExitFile, with the error, when the object cannot be read; kExitModule
// when the command could not be asked for its pairs.
int listObject(const MapsOptions &options, const std::string &objectPath, Listing &listing,
               std::string &error) {
    Object object;
    LwoSource source;
    LwoError lwoError;
    // Every key is set up front, with status, error and layers as placeholders, so a failed
    // listing keeps the same keys in the same order.
    setText(listing.json, "object", objectPath);
    listing.json["status"] = kExitDone;
    listing.json["error"] = nullptr;
    listing.json["layers"] = nullptr;
    if (!readLwo(objectPath, object, source, lwoError)) {
        error = lwoErrorText(lwoError);
        return failedListing(listing, kExitFile, lwoErrorKind(lwoError), error);
    }
    // primary is the layer a run picks by itself. It equals the layer count when no layer has a
    // weight map, and then no layer is marked as the default.
    size_t primary = defaultLayer(object);
    Json layers = Json::array();
    for (size_t i = 0; i < object.layers.size(); ++i) {
        const Layer &layer = object.layers[i];
        std::vector<SideTokens> found;
        // Token sets are searched only on layers that hold a weight map, yet the module is asked
        // for every layer.
        if (holdsWeightMap(layer)) found = findSideTokens(layer);
        int status = askCommandPairs(options.modulePath, object, i, found, error);
        // A single layer the module cannot answer for fails the whole object. The text listed so
        // far is replaced, and layers stays null in its JSON.
        if (status != kExitDone) return failedListing(listing, status, errorKindOf(status), error);
        layers.push_back(layerJson(layer, found, i == primary));
        listing.text += layerText(objectPath, layer, found, i == primary);
    }
    listing.json["layers"] = layers;
    // An object without layers gets one line instead of an empty text.
    if (object.layers.empty()) listing.text = "no layers\n";
    return kExitDone;
}

} // namespace

// One object is listed alone; several each under their name (in JSON, each
// an entry of "objects", with its error when it could not be read).
int mapsCommand(const std::vector<std::string> &args) {
    MapsOptions options;
    CommandLine line;
    std::string error;
    if (!parseCommandLine(args, kMapsOptions, options, line, error)) return refuseUsage("maps", args, error);
    if (line.help) {
        std::fputs(mapsUsage().c_str(), stdout);
        return kExitDone;
    }
    if (!checkObjectCount(line.objects, 0, error)) return refuseUsage("maps", args, error);
    const std::vector<std::string> &paths = line.objects.paths;
    // One object's listing is printed as it is. Several are each printed under their path, and in
    // JSON they are gathered into one document printed at the end.
    bool several = paths.size() > 1;
    int worst = kExitDone;
    Json objects = Json::array();
    for (size_t i = 0; i < paths.size(); ++i) {
        Listing listing;
        int status = listObject(options, paths[i], listing, error);
        // The returned status is folded through worseStatus over all objects, and a failing object
        // does not stop the loop.
        worst = worseStatus(worst, status);
        // The reason goes to standard error whatever the format, so standard output holds only the
        // listing.
        if (status != kExitDone) std::fprintf(stderr, "sorvex maps: %s\n", shownText(error).c_str());
        if (options.json) {
            // A single object's JSON line is printed here even when it failed, with its status and
            // error inside.
            if (!several) std::fputs(jsonLine(listing.json).c_str(), stdout);
            objects.push_back(listing.json);
            continue;
        }
        // In text, a single failed object shows only its error line. With several objects, a
        // failed one still shows its path and "cannot be read".
        if (!several && status != kExitDone) continue;
        // Each object after the first is preceded by a blank line: paths a.lwo and b.lwo give
        // a.lwo, its layers, a blank line, then b.lwo and its layers.
        std::string out =
            several ? (i ? "\n" : "") + shownText(paths[i]) + "\n" + listing.text : listing.text;
        std::fputs(out.c_str(), stdout);
        // Flushed after each object, so each listing appears as soon as it is made.
        std::fflush(stdout);
    }
    // The document for several objects carries each entry and the worst status, which is also the
    // exit status returned.
    if (several && options.json)
        std::fputs(jsonLine(Json{{"objects", objects}, {"status", worst}}).c_str(), stdout);
    return worst;
}
