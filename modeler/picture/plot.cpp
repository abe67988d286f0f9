/*
 * Turns a layer's points and a picture's panels into the pixels of square plots. viewLayer fits
 * the finite x/y extent, with x = 0 always in it, into the plot. placePoints then maps every point
 * to a pixel once and picks a dot size by the point count. drawBackground paints white, the
 * polygon edges and the x = 0 line, which all panels share. drawDots adds a panel's faint dots for
 * points without values and coloured dots for points with them. shareRange must set the panels'
 * low and high before drawing, so that panels compared side by side share one scale.
 */
#include "modeler/picture/plot.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "modeler/picture/draw.h"

namespace {

// The extent is mapped into 320 - 16 = 304 pixels, leaving 8 on each side.
constexpr int kPlotPad = 8; // room for the dots of the outermost points
constexpr int kBuckets = 256;

bool finitePlace(const Point &point) {
    return std::isfinite(point[0]) && std::isfinite(point[1]);
}

void setPixel(PlotPixels &pixels, uint32_t across, uint32_t down, uint32_t pixel) {
    // Unsigned compares reject negative offsets too, since a dot's offset of -2 near the edge
    // wraps to a huge value.
    if (across < uint32_t(kPlotSide) && down < uint32_t(kPlotSide))
        pixels[size_t(down) * kPlotSide + across] = pixel;
}

void drawDot(PlotPixels &pixels, uint32_t across, uint32_t down, int side, uint32_t pixel) {
    // side 5 gives a 5 by 5 square and side 3 a 3 by 3 one. Only odd sides come here.
    if (side == 1) return setPixel(pixels, across, down, pixel);
    int half = side / 2;
    for (int dy = -half; dy <= half; ++dy)
        for (int dx = -half; dx <= half; ++dx)
            setPixel(pixels, across + uint32_t(dx), down + uint32_t(dy), pixel);
}

// Raises the pixels of a dot to bucket where they are lower.
void markDot(std::vector<int16_t> &highest, uint32_t across, uint32_t down, int side, int16_t bucket) {
    int half = side / 2;
    for (int dy = -half; dy <= half; ++dy) {
        for (int dx = -half; dx <= half; ++dx) {
            uint32_t x = across + uint32_t(dx), y = down + uint32_t(dy);
            // The same unsigned wrap drops the parts of a dot that fall off the plot.
            if (x >= uint32_t(kPlotSide) || y >= uint32_t(kPlotSide)) continue;
            int16_t &pixel = highest[size_t(y) * kPlotSide + x];
            if (pixel < bucket) pixel = bucket;
        }
    }
}

// A one-pixel line between two pixels of the plot (Bresenham's): it stays
// in the box of its ends, so in the plot.
void drawLine(PlotPixels &pixels, int x0, int y0, int x1, int y1, uint32_t pixel) {
    // Nothing here is bounds-checked, so both ends must be inside the plot. drawPolygonEdges
    // passes only placed points.
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int stepX = x0 < x1 ? 1 : -1, stepY = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        pixels[size_t(y0) * kPlotSide + size_t(x0)] = pixel;
        if (x0 == x1 && y0 == y1) return;
        int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y0 += stepY;
        }
    }
}

struct EdgeDrawing {
    const PlotPlaces *places;
    PlotPixels *pixels;
};

// Each side of a polygon (a two-point polygon is one line).
void drawPolygonEdges(void *context, const uint32_t *points, uint32_t count) {
    const EdgeDrawing &drawing = *static_cast<EdgeDrawing *>(context);
    const PlotPlaces &places = *drawing.places;
    size_t placed = places.across.size();
    // A polygon of n points has n sides, the last closing back to points[0]. Two points would give
    // the same line twice, so they give one, and fewer than two give none.
    uint32_t sides = count == 2 ? 1 : count;
    for (uint32_t k = 0; count >= 2 && k < sides; ++k) {
        uint32_t from = points[k], to = points[k + 1 < count ? k + 1 : 0];
        // A side with an end off the plot, not finite, or past the layer's points is dropped
        // whole, not clipped.
        if (from >= placed || to >= placed || places.across[from] == kNoValue ||
            places.across[to] == kNoValue)
            continue;
        drawLine(*drawing.pixels, int(places.across[from]), int(places.down[from]), int(places.across[to]),
                 int(places.down[to]), pixelOf(kEdgeColour));
    }
}

// What a value's colour stands for: a weight itself, else its vector's length.
float valueLength(LWID type, const float *value, int dimension) {
    if (dimension <= 0) return 0;
    // A weight keeps its sign, and a negative weight falls into bucket 0 below.
    if (type == LWVMAP_WGHT) return value[0];
    double sum = 0;
    // The sum is kept in double so squares of large components do not overflow a float.
    for (int k = 0; k < dimension; ++k)
        sum += double(value[k]) * value[k];
    return float(std::sqrt(sum));
}

// Bucket b holds the values whose colour is valueColour(b / (kBuckets - 1)).
int bucketOf(float value, float low, float high) {
    // With low 0 and high 2, a value of 0.5 gives t = 0.25 and bucket round(63.75) = 64. When high
    // ≤ low, every value lands in bucket 0.
    float t = high > low ? (value - low) / (high - low) : 0;
    if (!(t > 0)) return 0; // NaN too
    return t >= 1 ? kBuckets - 1 : int(t * (kBuckets - 1) + 0.5f);
}

Colour bucketColour(int bucket) {
    return valueColour(float(bucket) / (kBuckets - 1));
}

// Calls visit(point, value) for each value the panel shows, in point order.
template <typename Visit> void walkPanelValues(const VertexMap &map, PanelValues values, Visit visit) {
    if (values == PanelValues::AsRead) {
        // AsRead values are stored dimension floats per point. A dimension of 0 passes null, which
        // valueLength answers with 0 without reading.
        size_t width = size_t(map.dimension);
        for (size_t i = 0; i < map.read.points.size(); ++i)
            visit(map.read.points[i], width ? &map.read.values[i * width] : nullptr);
        return;
    }
    MapWalk walk = walkMap(map);
    uint32_t point;
    const float *value;
    while (nextValue(walk, point, value))
        visit(point, value);
}

} // namespace

Colour valueColour(float t) {
    // Viridis at eleven even steps; between them, linear.
    static const Colour stops[] = {{68, 1, 84},    {72, 36, 117},  {65, 68, 135},  {53, 95, 141},
                                   {42, 120, 142}, {33, 145, 140}, {34, 168, 132}, {68, 191, 112},
                                   {122, 209, 81}, {189, 223, 38}, {253, 231, 37}};
    // A NaN fails the test and becomes 0.
    if (!(t > 0)) t = 0;
    if (t > 1) t = 1;
    // At t = 0.35, at is 3.5, so i = 3 and f = 0.5. Red mixes 53 and 42 into lround(47.5) = 48.
    float at = t * 10;
    // At t = 1, i is held to 9 with f = 1, giving exactly the last stop. Without the cap, stops[i
    // + 1] would read past the end.
    int i = std::min(int(at), 9);
    float f = at - float(i);
    auto mix = [f](uint8_t a, uint8_t b) { return uint8_t(std::lround(a + (float(b) - float(a)) * f)); };
    const Colour &a = stops[i], &b = stops[i + 1];
    return {mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue)};
}

PlotView viewLayer(const Layer &layer) {
    // x = 0 is always in view: the plane is what the picture is about.
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool anyY = false;
    for (const Point &point : layer.points) {
        if (!finitePlace(point)) continue;
        minX = std::min(minX, double(point[0]));
        maxX = std::max(maxX, double(point[0]));
        // Unlike x, y starts from the first finite point, so y = 0 need not be in view. A layer
        // with no finite points keeps 0 to 0.
        minY = anyY ? std::min(minY, double(point[1])) : point[1];
        maxY = anyY ? std::max(maxY, double(point[1])) : point[1];
        anyY = true;
    }
    // The larger side sets one scale for both axes, so shapes keep their proportions, and the
    // extent is centred in the plot.
    double extent = std::max(maxX - minX, maxY - minY);
    PlotView view;
    // An x range of -1 to 1 gives scale 152 and left 160. A zero extent, such as a single point,
    // keeps scale 1.
    view.scale = extent > 0 ? (kPlotSide - 2 * kPlotPad) / extent : 1;
    view.left = kPlotSide / 2.0 - view.scale * (minX + maxX) / 2;
    view.top = kPlotSide / 2.0 + view.scale * (minY + maxY) / 2;
    return view;
}

// The plot's pixel of (x, y); false outside the plot.
static bool plotPixel(const PlotView &view, float x, float y, double &across, double &down) {
    across = std::floor(view.left + view.scale * x);
    down = std::floor(view.top - view.scale * y);
    // floor comes before the range check, so x = -0.3 pixels falls to -1 and is outside.
    return across >= 0 && across < kPlotSide && down >= 0 && down < kPlotSide;
}

void placePoint(const PlotView &view, int panel, int columns, float x, float y, double &across,
                double &down) {
    // The in-plot answer is not used, so a point off its plot is still placed, possibly over a
    // neighbouring panel.
    plotPixel(view, x, y, across, down);
    // columns must not be 0.
    across += double(panel % columns) * kPanelWidth + kPlotLeft;
    down += double(panel / columns) * kPanelHeight + kPlotTop;
}

void placePoints(const Layer &layer, const PlotView &view, PlotPlaces &places) {
    size_t count = layer.points.size();
    places.across.assign(count, kNoValue);
    places.down.assign(count, kNoValue);
    for (size_t i = 0; i < count; ++i) {
        const Point &point = layer.points[i];
        double across, down;
        // Points that are not finite or fall off the plot keep kNoValue, and every later pass
        // skips them.
        if (!finitePlace(point) || !plotPixel(view, point[0], point[1], across, down)) continue;
        places.across[i] = uint32_t(across);
        places.down[i] = uint32_t(down);
    }
    // With 20,000 points, for example, a dot is 3 pixels wide.
    places.dotSide = count <= 5000 ? 5 : count <= 100000 ? 3 : 1;
}

bool drawBackground(const Picture &picture, const PlotView &view, const PlotPlaces &places,
                    PlotPixels &pixels) {
    pixels.assign(size_t(kPlotSide) * kPlotSide, 0xFFFFFFFFu);
    EdgeDrawing drawing{&places, &pixels};
    const PolygonWalker &polygons = picture.polygons;
    // A picture without a walker simply has no edges. A walk that fails aborts the whole picture.
    if (polygons.walk && !polygons.walk(polygons.context, drawPolygonEdges, &drawing)) return false;
    double plane, top;
    // Only the across value is used: it is the column of x = 0, which viewLayer keeps inside the
    // plot.
    plotPixel(view, 0, 0, plane, top);
    for (uint32_t down = 0; down < uint32_t(kPlotSide); ++down)
        setPixel(pixels, uint32_t(plane), down, pixelOf(kPlaneColour));
    return true;
}

void drawDots(const PicturePanel &panel, const PlotPlaces &places, PlotPixels &pixels) {
    size_t count = places.across.size();
    // Faint dots are one step smaller: 5 gives 3, 3 gives 1 and 1 stays 1.
    int faintSide = std::max(1, places.dotSide - 2);
    uint32_t faint = pixelOf(kFaintColour);
    // Values arrive in point order, so each value first draws faint dots for the points skipped
    // since the last one.
    uint32_t next = 0; // the first point not drawn yet
    auto faintUpTo = [&](uint32_t end) {
        for (; next < end && next < count; ++next)
            if (places.across[next] != kNoValue)
                drawDot(pixels, places.across[next], places.down[next], faintSide, faint);
    };
    // Where dots of values overlap, the highest value shows: each pixel keeps
    // the highest bucket of the dots on it, coloured when all are placed.
    std::vector<int16_t> highest(pixels.size(), -1);
    if (panel.map) {
        assert(panel.map->loaded && "the map's values are fetched before it is drawn");
        int dimension = panel.map->dimension;
        walkPanelValues(*panel.map, panel.values, [&](uint32_t point, const float *value) {
            // Values for points past the layer's are ignored.
            if (point >= count) return;
            faintUpTo(point);
            // A point with a value never gets a faint dot, even when it is unplaced and draws
            // nothing.
            next = point + 1;
            if (places.across[point] == kNoValue) return;
            int bucket = bucketOf(valueLength(panel.type, value, dimension), panel.low, panel.high);
            markDot(highest, places.across[point], places.down[point], places.dotSide, int16_t(bucket));
        });
    }
    // This covers the points after the last value, or all of them when the panel has no map.
    faintUpTo(uint32_t(count));
    uint32_t palette[kBuckets];
    // The 256 colours are worked out once instead of once a pixel.
    for (int b = 0; b < kBuckets; ++b)
        palette[b] = pixelOf(bucketColour(b));
    for (size_t i = 0; i < pixels.size(); ++i)
        if (highest[i] >= 0) pixels[i] = palette[highest[i]];
}

void shareRange(PicturePanel *panels, size_t count) {
    float longest = 0;
    for (size_t i = 0; i < count; ++i) {
        const PicturePanel &panel = panels[i];
        // Weight panels and panels without a map leave longest unchanged.
        if (panel.type == LWVMAP_WGHT || !panel.map) continue;
        assert(panel.map->loaded && "the map's values are fetched before it is drawn");
        walkPanelValues(*panel.map, panel.values, [&](uint32_t, const float *value) {
            float length = valueLength(panel.type, value, panel.map->dimension);
            if (length > longest) longest = length; // NaN is passed over
        });
    }
    for (size_t i = 0; i < count; ++i) {
        panels[i].low = 0;
        // Two non-weight panels whose longest vector is 3.5 both get 0 to 3.5. An infinite or zero
        // longest falls back to 1.
        panels[i].high = panels[i].type == LWVMAP_WGHT           ? 1
                         : longest > 0 && std::isfinite(longest) ? longest
                                                                 : 1;
    }
}
