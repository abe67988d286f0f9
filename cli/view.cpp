// sorvex view: a picture of a layer's vertex maps.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "cli/commands.h"
#include "cli/module_panel.h"
#include "cli/object_list.h"
#include "cli/options.h"
#include "cli/picture.h"
#include "modeler/object/cp932.h"

namespace {

struct ViewOptions {
    ObjectList objects;
    std::string objectPath;
    std::string outputPath;
    std::optional<int> layer;
    LWID type = LWVMAP_WGHT;
    std::string kind = "weight";
    std::vector<std::string> maps; // CP932
    bool help = false;
};

bool parseKind(const std::string &kind, LWID &type, std::string &error) {
    if (mapKindByWord(kind, type)) return true;
    error = "--kind takes weight, morph or spot, not \"" + kind + "\"";
    return false;
}

bool parseValue(const std::string &option, const std::string &value, ViewOptions &options,
                std::string &error) {
    if (option == "-o" || option == "--output") {
        options.outputPath = value;
        return checkPicturePath(option, value, error);
    }
    if (option == "--kind") {
        options.kind = value;
        return parseKind(value, options.type, error);
    }
    if (option == "--map") {
        std::string name;
        if (!utf8ToCp932(value, name)) {
            error = "--map \"" + value + "\" cannot be written in the modeler's code page (CP932)";
            return false;
        }
        options.maps.push_back(name);
        return true;
    }
    char *end = nullptr;
    long number = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || number < 0 || number > 65535) {
        error = "--layer takes a layer number from 0 to 65535, not \"" + value + "\"";
        return false;
    }
    options.layer = int(number);
    return true;
}

bool parseViewOptions(const std::vector<std::string> &args, ViewOptions &options, std::string &error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (takeObject(arg, options.objects)) continue;
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            return true;
        }
        bool takesValue =
            arg == "-o" || arg == "--output" || arg == "--kind" || arg == "--map" || arg == "--layer";
        if (takesValue && i + 1 >= args.size()) {
            error = arg + " needs a value";
            return false;
        }
        if (!takesValue) {
            error = "unknown option " + arg;
            return false;
        }
        if (!parseValue(arg, args[++i], options, error)) return false;
    }
    if (!checkObjectCount(options.objects, 1, error)) return false;
    options.objectPath = options.objects.paths.front();
    if (options.outputPath.empty()) error = "view needs a picture file: -o FILE.png or -o FILE.svg";
    return error.empty();
}

bool holdsKind(const Layer &layer, LWID type) {
    for (const VertexMap &map : layer.maps)
        if (map.type == type) return true;
    return false;
}

// The layer asked for, else the first holding a map of the kind.
bool pickLayer(const Object &object, const ViewOptions &options, size_t &index, std::string &error) {
    for (index = 0; index < object.layers.size(); ++index) {
        const Layer &layer = object.layers[index];
        if (options.layer ? layer.number == *options.layer : holdsKind(layer, options.type)) return true;
    }
    if (options.layer)
        error = options.objectPath + " has no layer " + std::to_string(*options.layer);
    else
        error = options.objectPath + " has no " + options.kind + " maps";
    return false;
}

// The maps named, in the order named, else every map of the kind.
bool pickMaps(Layer &layer, const ViewOptions &options, std::vector<VertexMap *> &maps, std::string &error) {
    std::string where = options.objectPath + " layer " + std::to_string(layer.number);
    for (const std::string &name : options.maps) {
        VertexMap *map = findMap(layer, options.type, name);
        if (!map) {
            error = where + " has no " + options.kind + " map \"" + cp932ToDisplay(name) + "\"";
            return false;
        }
        maps.push_back(map);
    }
    for (VertexMap &map : layer.maps)
        if (options.maps.empty() && map.type == options.type) maps.push_back(&map);
    if (maps.empty()) error = where + " has no " + options.kind + " maps";
    return !maps.empty();
}

int drawView(const ViewOptions &options, std::string &error) {
    Object object;
    LwoSource source;
    LwoError lwoError;
    if (!readLwo(options.objectPath, object, source, lwoError, LwoValues::WhenNeeded)) {
        error = lwoErrorText(lwoError);
        return kExitFile;
    }
    size_t layerIndex;
    std::vector<VertexMap *> maps;
    if (!pickLayer(object, options, layerIndex, error)) return kExitUsage;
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
    LayerPolygons polygons{&source, uint32_t(layerIndex)};
    picture.polygons = polygonWalker(polygons);
    if (!writePicture(picture, options.outputPath, error)) return kExitFile;
    std::printf("wrote %s: layer %d, %zu %s map%s\n", options.outputPath.c_str(), layer.number, maps.size(),
                options.kind.c_str(), maps.size() == 1 ? "" : "s");
    return kExitDone;
}

} // namespace

int viewCommand(const std::vector<std::string> &args) {
    ViewOptions options;
    std::string error;
    if (!parseViewOptions(args, options, error)) {
        std::fprintf(stderr, "sorvex view: %s\n", error.c_str());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(kViewUsage, stdout);
        return kExitDone;
    }
    int status = drawView(options, error);
    if (status != kExitDone) std::fprintf(stderr, "sorvex view: %s\n", error.c_str());
    return status;
}
