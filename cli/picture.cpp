/*
 * Draws a run's map pairs as a picture of one layer. drawRunPicture has addPairRows fetch each
 * map's values and add a row of four panels for each switched-on pair. writeLayerPicture then
 * points the picture at the layer's faces and patches and writes it. The polygon walker keeps only
 * the address of a LayerPolygons, so that struct lives on writeLayerPicture's stack and the
 * picture is written before the struct goes away.
 */
#include "cli/picture.h"

#include <cstdio>

#include "cli/program.h"
#include "modeler/text/cp932.h"

namespace {

constexpr LWID kFace = makeLWID('F', 'A', 'C', 'E');
constexpr LWID kPatch = makeLWID('P', 'T', 'C', 'H');

// context is the LayerPolygons the walker was made with. The && skips the patches once the face
// walk answers false, and false from either walk is the answer.
bool walkLayerPolygons(const void *context, PolygonVisit visit, void *visitContext) {
    const LayerPolygons &polygons = *static_cast<const LayerPolygons *>(context);
    return walkPolygons(*polygons.source, polygons.layer, kFace, visit, visitContext) &&
           walkPolygons(*polygons.source, polygons.layer, kPatch, visit, visitContext);
}

// The map of that name, its values fetched; null when there is none.
bool fetchedMap(Object &object, Layer &layer, LWID type, const std::string &name, const VertexMap *&map) {
    // A missing map is not a failure: map is null and the answer is true. Only a map that is found
    // but whose values cannot be fetched answers false.
    VertexMap *found = findMap(layer, type, name);
    map = found;
    return !found || fetchValues(object, *found);
}

} // namespace

PolygonWalker polygonWalker(const LayerPolygons &polygons) {
    return {walkLayerPolygons, &polygons};
}

bool checkPicturePath(const std::string &option, const std::string &path, std::string &error) {
    PictureFormat format;
    if (pictureFormat(path, format)) return true;
    error = option + " takes a .png or an .svg file, not \"" + path + "\"";
    return false;
}

bool addPairRows(Picture &picture, Object &object, Layer &layer, const RunReport &report,
                 std::string &error) {
    LWID type = report.settings.mapType;
    picture.layer = &layer;
    picture.columns = 4;
    for (const PairReport &pair : report.pairs) {
        if (!pair.active) continue;
        const VertexMap *sourceMap, *targetMap;
        if (!fetchedMap(object, layer, type, pair.sourceName, sourceMap) ||
            !fetchedMap(object, layer, type, pair.targetName, targetMap)) {
            error = lwoFetchErrorText(object, report.objectPath);
            return false;
        }
        std::string sourceName = cp932ToDisplay(pair.sourceName),
                    targetName = cp932ToDisplay(pair.targetName);
        size_t row = picture.panels.size();
        picture.panels.push_back({sourceName + " before", type, sourceMap, PanelValues::AsRead});
        picture.panels.push_back({targetName + " before", type, targetMap, PanelValues::AsRead});
        picture.panels.push_back({sourceName + " after", type, sourceMap, PanelValues::Current});
        picture.panels.push_back({targetName + " after", type, targetMap, PanelValues::Current});
        // row is the index of the pair's first panel, taken before the pushes. The pointer is
        // taken after them, since growing the vector could move the panels.
        shareRange(&picture.panels[row], 4);
    }
    return true;
}

int writeLayerPicture(Picture &picture, const LwoSource &source, size_t layerIndex, const std::string &path,
                      std::string &error) {
    // picture.polygons keeps the address of this local, so it can be used only until this function
    // returns.
    LayerPolygons polygons{&source, uint32_t(layerIndex)};
    picture.polygons = polygonWalker(polygons);
    return writePicture(picture, path, error) ? kExitDone : kExitFile;
}

int drawRunPicture(const std::string &path, Object &object, const LwoSource &source, size_t layerIndex,
                   const RunReport &report, std::string &error) {
    Picture picture;
    if (!addPairRows(picture, object, object.layers[layerIndex], report, error)) return kExitFile;
    // With no switched-on pair nothing is written to path, and the run still counts as done.
    if (picture.panels.empty()) {
        std::fprintf(stderr, "sorvex run: no pair is switched on: no picture drawn\n");
        return kExitDone;
    }
    return writeLayerPicture(picture, source, layerIndex, path, error);
}
