// sorvex view: a picture of a layer's vertex maps.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "cli/commands.h"
#include "cli/layers.h"
#include "cli/option_table.h"
#include "cli/option_values.h"
#include "cli/picture.h"
#include "cli/program.h"
#include "cli/text.h"
#include "command/face.h"
#include "modeler/text/cp932.h"

namespace {

// Settings read from the command line; type and kind start as weight and are changed together by
// readKind, and an unset layer means the first layer holding a map of that type.
struct ViewOptions {
    std::string objectPath;
    std::string outputPath;
    std::optional<int> layer;
    LWID type = LWVMAP_WGHT;
    std::string kind = "weight";
    std::vector<std::string> maps; // CP932
};

// The path is stored before it is checked, so options holds it even when checkPicturePath refuses
// it.
bool readOutput(ViewOptions &options, const std::string &name, const std::string &value, std::string &error) {
    options.outputPath = value;
    return checkPicturePath(name, value, error);
}

// The word is matched against kMapKindWords, and the type code comes from the same index of
// mapTypeCodes, so "morph" gives mapTypeCodes[1]; any other word goes to readOneOf, whose answer
// is returned.
bool readKind(ViewOptions &options, const std::string &name, const std::string &value, std::string &error) {
    options.kind = value;
    for (int kind = 0; kind < kMapKindCount; ++kind) {
        if (value != kMapKindWords[kind]) continue;
        options.type = mapTypeCodes[kind];
        return true;
    }
    return readOneOf(name, value, kKindWords, error);
}

// The name must pass readCp932Text before it is converted, and it is kept as CP932; a name given
// twice is kept twice and so is drawn in two panels.
bool readMap(ViewOptions &options, const std::string &name, const std::string &value, std::string &error) {
    std::string cp932;
    if (!readCp932Text(name, value, error)) return false;
    utf8ToCp932(value, cp932);
    options.maps.push_back(cp932);
    return true;
}

// Each row gives the spellings, the value's name, the help text and the reader that stores the
// value; the table serves both parsing and optionsHelp.
const std::vector<Option<ViewOptions>> kViewOptions = {
    {{"-o", "--output"}, "FILE", "the picture to write (.png or .svg)", readOutput},
    {{"--layer"},
     "N",
     "the layer, by its LAYR number (default: the first\nlayer holding a map of the kind)",
     readLayer<ViewOptions>},
    {{"--kind"},
     "KIND",
     "the kind of maps drawn (default: weight)",
     readKind,
     true,
     "--kind weight|morph|spot"},
    {{"--map"}, "NAME", "draw this map (repeatable; default: every map of the kind)", readMap},
    {{"-h", "--help"}, nullptr, "show this help", readMap},
};

// viewCommand prints this text to standard output for -h or --help.
std::string viewUsage() {
    return "usage: sorvex view OBJECT.lwo [--layer N] [--kind weight|morph|spot] [--map NAME]... -o FILE\n"
           "\n"
           "Draws a front view of a layer (x across, y up) into FILE, a .png or an .svg: a\n"
           "panel a map, with the polygon edges, the plane x = 0, and every point with a\n"
           "value as a dot coloured by it (weights from 0 to 1, morph and spot maps by the\n"
           "length of their vector); points without a value are faint.\n"
           "\n" +
           optionsHelp(kViewOptions) +
           "\n"
           "exit status: 0 drawn, 1 wrong usage (also: no such layer or map), 2 a file could\n"
           "not be read or written.\n";
}

// False with error on wrong usage; help set when help is asked for.
bool parseViewOptions(const std::vector<std::string> &args, ViewOptions &options, bool &help,
                      std::string &error) {
    CommandLine line;
    if (!parseCommandLine(args, kViewOptions, options, line, error)) return false;
    help = line.help;
    // Help is answered before the object and the output are checked, so a bare --help succeeds.
    if (help) return true;
    if (!checkObjectCount(line.objects, 1, error)) return false;
    options.objectPath = line.objects.paths.front();
    // A missing -o is the only error this function sets itself, so the result is whether error is
    // still empty.
    if (options.outputPath.empty()) error = "no picture file given: -o FILE.png or -o FILE.svg";
    return error.empty();
}

// The layer asked for, else the first holding a map of the kind.
bool pickLayer(const Object &object, const ViewOptions &options, size_t &index, std::string &error) {
    // index is the loop variable, so on success it names the matching layer; with --layer the
    // match is on the LAYR number and not the position, so --layer 2 picks index 0 if that layer
    // is numbered 2.
    for (index = 0; index < object.layers.size(); ++index) {
        const Layer &layer = object.layers[index];
        if (options.layer ? layer.number == *options.layer : holdsMapOfType(layer, options.type)) return true;
    }
    // Only the missing-number message lists the object's layers, through layersWords.
    if (options.layer)
        error = options.objectPath + " has no layer " + std::to_string(*options.layer) + " " +
                layersWords(object);
    else
        error = options.objectPath + " has no " + options.kind + " maps";
    return false;
}

// The maps named, in the order named, else every map of the kind.
bool pickMaps(Layer &layer, const ViewOptions &options, std::vector<VertexMap *> &maps, std::string &error) {
    // Each message here starts with the object and layer, as in "a.lwo layer 1".
    std::string where = options.objectPath + " layer " + std::to_string(layer.number);
    // Named maps come first, in command-line order; the first name not found ends the search, and
    // the error lists the layer's maps of the kind.
    for (const std::string &name : options.maps) {
        VertexMap *map = findMap(layer, options.type, name);
        if (!map) {
            error = where + " has no " + options.kind + " map " + quotedName(name) + " " +
                    mapsWords(layer, options.type, options.kind);
            return false;
        }
        maps.push_back(map);
    }
    // Every map of the type is added only when no name was given, so named and default picks never
    // mix.
    for (VertexMap &map : layer.maps)
        if (options.maps.empty() && map.type == options.type) maps.push_back(&map);
    if (maps.empty()) error = where + " has no " + options.kind + " maps";
    return !maps.empty();
}

// Reads the object, picks the layer and maps, fetches each map's values and writes one panel per
// map; read and write failures give kExitFile, and a missing layer or map gives kExitUsage.
int drawView(const ViewOptions &options, std::string &error) {
    Object object;
    LwoSource source;
    LwoError lwoError;
    // Values are read only when needed, so each picked map has its values fetched below before it
    // is drawn.
    if (!readLwo(options.objectPath, object, source, lwoError, LwoValues::WhenNeeded)) {
        error = lwoErrorText(lwoError);
        return kExitFile;
    }
    size_t layerIndex;
    std::vector<VertexMap *> maps;
    if (!pickLayer(object, options, layerIndex, error)) return kExitUsage;
    // maps holds pointers into this layer's maps, so the layer's map list must stay unchanged
    // until writePicture returns.
    Layer &layer = object.layers[layerIndex];
    if (!pickMaps(layer, options, maps, error)) return kExitUsage;

    Picture picture;
    picture.layer = &layer;
    for (VertexMap *map : maps) {
        if (!fetchValues(object, *map)) {
            error = lwoFetchErrorText(object, options.objectPath);
            return kExitFile;
        }
        picture.panels.push_back({cp932ToDisplay(map->name), options.type, map});
        shareRange(&picture.panels.back(), 1);
    }
    // The polygons are walked from the source readLwo filled, by the layer's index and not its
    // LAYR number.
    LayerPolygons polygons{&source, uint32_t(layerIndex)};
    picture.polygons = polygonWalker(polygons);
    if (!writePicture(picture, options.outputPath, error)) return kExitFile;
    // Two weight maps print "wrote out.png: layer 1, 2 weight maps"; with one map the s is
    // dropped.
    std::printf("wrote %s: layer %d, %zu %s map%s\n", options.outputPath.c_str(), layer.number, maps.size(),
                options.kind.c_str(), maps.size() == 1 ? "" : "s");
    return kExitDone;
}

} // namespace

// Parse errors go to usageError; other errors pass through shownText, so control bytes in names
// and paths reach the terminal escaped; drawView's status is returned.
int viewCommand(const std::vector<std::string> &args) {
    ViewOptions options;
    std::string error;
    bool help = false;
    if (!parseViewOptions(args, options, help, error)) return usageError("view", error);
    if (help) {
        std::fputs(viewUsage().c_str(), stdout);
        return kExitDone;
    }
    int status = drawView(options, error);
    if (status != kExitDone) std::fprintf(stderr, "sorvex view: %s\n", shownText(error).c_str());
    return status;
}
