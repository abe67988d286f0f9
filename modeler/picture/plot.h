// A panel's plot as pixels: the layer's points placed once, the edges and
// the plane drawn once, then each panel's dots over a copy of them.
#pragma once

#include <cstdint>
#include <vector>

#include "modeler/picture/picture.h"

// Where each point lies in the plot, in whole pixels; kNoValue for a point
// that has no finite place.
struct PlotPlaces {
    std::vector<uint32_t> across;
    std::vector<uint32_t> down;
    int dotSide = 1; // the side of a dot: smaller the more points there are
};

void placePoints(const Layer &layer, const PlotView &view, PlotPlaces &places);

// Pixels are 0xAARRGGBB (opaque), kPlotSide a row.
typedef std::vector<uint32_t> PlotPixels;

// White, the picture's edges and the plane x = 0; false when the polygons
// could not be walked.
bool drawBackground(const Picture &picture, const PlotView &view, const PlotPlaces &places,
                    PlotPixels &pixels);

// The panel's dots: faint for points without a value, and over them the
// others, the higher values on top where they overlap.
void drawDots(const PicturePanel &panel, const PlotPlaces &places, PlotPixels &pixels);
