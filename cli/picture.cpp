#include "cli/picture.h"

#include <cstdio>

#include "cli/options.h"
#include "modeler/object/cp932.h"

namespace {

constexpr LWID kFace = makeLWID('F', 'A', 'C', 'E');
constexpr LWID kPatch = makeLWID('P', 'T', 'C', 'H');

void addEdges(void *context, const uint32_t *points, uint32_t count) {
    addPolygonEdges(*static_cast<std::vector<uint32_t> *>(context), points, count);
}

// The map of that name, its values fetched; null when there is none.
bool fetchedMap(Object &object, Layer &layer, LWID type, const std::string &name, const VertexMap *&map) {
    VertexMap *found = findMap(layer, type, name);
    map = found;
    return !found || fetchValues(object, *found);
}

} // namespace

bool readEdges(const LwoSource &source, size_t layerIndex, std::vector<uint32_t> &edges) {
    edges.clear();
    uint32_t layer = uint32_t(layerIndex);
    return walkPolygons(source, layer, kFace, addEdges, &edges) &&
           walkPolygons(source, layer, kPatch, addEdges, &edges);
}

bool checkPicturePath(const std::string &option, const std::string &path, std::string &error) {
    PictureFormat format;
    if (pictureFormat(path, format)) return true;
    error = option + " takes a .png or an .svg file, not \"" + path + "\"";
    return false;
}

int drawRunPicture(const std::string &path, Object &object, const LwoSource &source, size_t layerIndex,
                   const RunReport &report, std::string &error) {
    Layer &layer = object.layers[layerIndex];
    LWID type = report.settings.mapType;
    Picture picture;
    picture.layer = &layer;
    picture.columns = 4;
    for (const PairReport &pair : report.pairs) {
        if (!pair.active) continue;
        const VertexMap *sourceMap, *targetMap;
        if (!fetchedMap(object, layer, type, pair.sourceName, sourceMap) ||
            !fetchedMap(object, layer, type, pair.targetName, targetMap)) {
            error = report.objectPath + ": the file changed while it was read";
            return kExitFile;
        }
        std::string sourceName = cp932ToDisplay(pair.sourceName),
                    targetName = cp932ToDisplay(pair.targetName);
        size_t row = picture.panels.size();
        picture.panels.push_back({sourceName + " before", type, sourceMap, PanelValues::AsRead});
        picture.panels.push_back({targetName + " before", type, targetMap, PanelValues::AsRead});
        picture.panels.push_back({sourceName + " after", type, sourceMap, PanelValues::Current});
        picture.panels.push_back({targetName + " after", type, targetMap, PanelValues::Current});
        shareRange(&picture.panels[row], 4);
    }
    if (picture.panels.empty()) {
        std::fprintf(stderr, "sorvex run: no pair is switched on: no picture drawn\n");
        return kExitDone;
    }
    if (!readEdges(source, layerIndex, picture.edges)) {
        error = report.objectPath + ": the file changed while it was read";
        return kExitFile;
    }
    return writePicture(picture, path, error) ? kExitDone : kExitFile;
}
