// Pictures of a layer's vertex maps: front views (x across, y up), one panel
// a map, as a PNG or an SVG file. A panel shows the polygon edges in light
// grey, the plane x = 0 as a line, each point with a value as a dot coloured
// by its value and every other point as a faint dot.
//
// The edges, the plane and the dots are drawn straight into an image's
// pixels, so a picture of a million points costs a few passes over them;
// titles, frames and legends are drawn around them by our own code, in a
// built-in bitmap font (in an SVG, as text and shapes, with the panels'
// pixels embedded as images). No platform library draws: a picture has the
// same pixels on Linux and on Windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modeler/object/object.h"

// Which values of a map a panel shows: with what edits did to it, or as read.
enum class PanelValues { Current, AsRead };

struct PicturePanel {
    std::string title;              // UTF-8
    LWID type = LWVMAP_WGHT;        // weights are coloured by value, others by their vector's length
    const VertexMap *map = nullptr; // null: no such map, every point is faint
    PanelValues values = PanelValues::Current;
    float low = 0; // the values the colour map's ends stand for
    float high = 1;
};

// Walks a layer's polygons for their edges: calls visit once a polygon with
// its point indices. False when they could not be had. Polygons are walked
// as they are drawn, since a large object's edges would take more memory
// than all else the picture needs.
typedef void (*PolygonVisit)(void *visitContext, const uint32_t *points, uint32_t count);
struct PolygonWalker {
    bool (*walk)(const void *context, PolygonVisit visit, void *visitContext) = nullptr;
    const void *context = nullptr;
};

struct Picture {
    const Layer *layer = nullptr;
    PolygonWalker polygons; // none when walk is null
    std::vector<PicturePanel> panels;
    int columns = 4; // panels a row
};

enum class PictureFormat { Png, Svg };

// The sizes of a panel, in pixels; a picture is columns by rows of them.
constexpr int kPanelWidth = 336;
constexpr int kPanelHeight = 392;
constexpr int kPlotSide = 320; // the square the layer is drawn in
constexpr int kPlotLeft = 8;   // its place in the panel
constexpr int kPlotTop = 30;

struct Colour {
    uint8_t red = 0, green = 0, blue = 0;
};

// The colour map (viridis) at t from 0 to 1; t is clamped.
Colour valueColour(float t);

constexpr Colour kEdgeColour = {218, 218, 218};
constexpr Colour kFaintColour = {178, 178, 178};
constexpr Colour kPlaneColour = {214, 39, 40};

// Where the points of a layer lie in a panel's plot: pixel (left + scale x,
// top - scale y). The layer's extent, and x = 0, fill the plot.
struct PlotView {
    double scale = 1;
    double left = 0;
    double top = 0;
};
PlotView viewLayer(const Layer &layer);

// The picture's pixel of (x, y) in a panel, counted from the top left
// corner of the picture.
void placePoint(const PlotView &view, int panel, int columns, float x, float y, double &across, double &down);

// The picture's size in pixels for its panels and columns.
void pictureSize(const Picture &picture, int &width, int &height);

// The range of a row of panels that are compared: 0 to 1 for weights, else
// 0 to the longest vector among them (1 when there is none).
void shareRange(PicturePanel *panels, size_t count);

// The format a path asks for by its extension (.png or .svg, in any case).
bool pictureFormat(const std::string &path, PictureFormat &format);

// Draws the picture as a file's bytes; false with the reason.
bool drawPicture(const Picture &picture, PictureFormat format, std::string &bytes, std::string &error);

// Draws it into path, in the format its extension asks for; false with the
// reason, which names the file.
bool writePicture(const Picture &picture, const std::string &path, std::string &error);
