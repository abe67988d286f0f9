// Pictures of the maps, for `sorvex view` and `sorvex run --picture`.
#pragma once

#include <string>
#include <vector>

#include "cli/run_report.h"
#include "modeler/lwo/lwo.h"
#include "modeler/picture/picture.h"

// A layer's polygons, faces and subdivision cages, walked in the file as a
// picture draws them; the LayerPolygons must outlive the drawing.
struct LayerPolygons {
    const LwoSource *source = nullptr;
    uint32_t layer = 0;
};
PolygonWalker polygonWalker(const LayerPolygons &polygons);

// Whether a --picture or -o path names a picture file; error says why not.
bool checkPicturePath(const std::string &option, const std::string &path, std::string &error);

// Draws each switched-on pair of a run into path, a row a pair: the source
// and the target map as read, then with the run's changes. Answers an
// ExitStatus: kExitDone, or kExitFile with error when the picture or the
// maps' values could not be had.
int drawRunPicture(const std::string &path, Object &object, const LwoSource &source, size_t layerIndex,
                   const RunReport &report, std::string &error);

// The parts of drawRunPicture: adds a row of four panels for each
// switched-on pair of the report (false with error when the maps' values
// could not be had), and writes a picture of the layer with its polygons.
bool addPairRows(Picture &picture, Object &object, Layer &layer, const RunReport &report, std::string &error);
int writeLayerPicture(Picture &picture, const LwoSource &source, size_t layerIndex, const std::string &path,
                      std::string &error);
