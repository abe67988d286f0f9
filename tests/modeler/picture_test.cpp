// Pictures of the maps, read back pixel by pixel.
#include <gtest/gtest.h>

#include "modeler/picture/picture.h"
#include "tests/support/fixtures.h"
#include "tests/support/picture_pixels.h"

namespace {

// A square of side 2 around x = 0: left points 0 and 1, right points 2 and 3,
// and point 4 in the middle of the plane, which no map gives a value.
const std::vector<Point> kSquare = {{-1, 0, 0}, {-1, 2, 0}, {1, 0, 0}, {1, 2, 0}, {0, 1, 0}};

// Each inner list is one polygon given as point indices; readable is what walkList reports back,
// so a test can make the polygon read fail.
struct Polygons {
    std::vector<std::vector<uint32_t>> list;
    bool readable = true;
};

// Hands every polygon to visit with its index data and count, and only then returns readable, so
// even a failing read still visits all the polygons first.
bool walkList(const void *context, PolygonVisit visit, void *visitContext) {
    const Polygons &polygons = *static_cast<const Polygons *>(context);
    for (const std::vector<uint32_t> &polygon : polygons.list)
        visit(visitContext, polygon.data(), uint32_t(polygon.size()));
    return polygons.readable;
}

struct Scene {
    Layer layer;
    // The one polygon walks the corners in order around the square, (-1,0), (1,0), (1,2) and
    // (-1,2), so its edges are the square's four sides and point 4 lies on none of them.
    Polygons polygons{{{0, 2, 3, 1}}};
    TempDir dir;

    // The layer starts with the five points of kSquare; a test may push more points before it adds
    // maps or draws.
    Scene() { layer.points = kSquare; }

    // A map with its values as read.
    VertexMap &map(LWID type, const std::string &name, int dimension,
                   const std::vector<std::pair<uint32_t, std::vector<float>>> &values) {
        // Values are appended flat, dimension floats for each listed point, so the value of the
        // k-th listed point starts at k times dimension in read.values; the smile morph's three
        // points give nine floats.
        VertexMap &map = addMap(layer, type, name, dimension);
        for (const auto &[point, value] : values) {
            map.read.points.push_back(point);
            map.read.values.insert(map.read.values.end(), value.begin(), value.end());
        }
        return map;
    }

    // The picture points at this scene's layer and polygons, so the Scene must outlive the picture
    // and any writePicture call that uses it.
    Picture picture(std::vector<PicturePanel> panels) const {
        Picture picture;
        picture.layer = &layer;
        picture.polygons = {walkList, &polygons};
        picture.panels = std::move(panels);
        return picture;
    }

    // Every draw writes the same file name in the temporary folder, so each draw replaces the
    // last; a failed write or read is recorded by EXPECT and the test goes on with whatever png
    // holds.
    PngPixels draw(const Picture &picture) const {
        std::string path = dir.file("picture.png"), error;
        PngPixels png;
        EXPECT_TRUE(writePicture(picture, path, error)) << error;
        EXPECT_TRUE(readPng(path, png));
        return png;
    }

    // placePoint turns a layer x and y into pixel coordinates inside the given panel, laid out
    // columns panels to a row (4 by default), and the colour is read there.
    Colour at(const PngPixels &png, int panel, float x, float y, int columns = 4) const {
        double across, down;
        placePoint(viewLayer(layer), panel, columns, x, y, across, down);
        return colourAt(png, across, down);
    }
    // Only the point's x and y are used to find its pixel; its z plays no part.
    Colour atPoint(const PngPixels &png, int panel, uint32_t point) const {
        return at(png, panel, layer.points[point][0], layer.points[point][1]);
    }
};

TEST(Picture, ColoursWeightsAtTheirPointsWithEdgesAndThePlaneInTheMiddle) {
    Scene scene;
    // The left points 0 and 1 weigh 1, the right points 2 and 3 weigh 0, and point 4 gets no
    // value.
    VertexMap &arm = scene.map(LWVMAP_WGHT, "LeftArm", 1, {{0, {1}}, {1, {1}}, {2, {0}}, {3, {0}}});
    PngPixels png = scene.draw(scene.picture({{"LeftArm", LWVMAP_WGHT, &arm}}));

    EXPECT_EQ(png.width, kPanelWidth);
    EXPECT_EQ(png.height, kPanelHeight);
    for (uint32_t left : {0u, 1u})
        EXPECT_EQ(scene.atPoint(png, 0, left), valueColour(1)) << "point " << left;
    for (uint32_t right : {2u, 3u})
        EXPECT_EQ(scene.atPoint(png, 0, right), valueColour(0)) << "point " << right;
    // Point 4 has no value in the map, so it is drawn faint rather than in a value colour.
    EXPECT_EQ(scene.atPoint(png, 0, 4), kFaintColour);
    // The sides of the square, away from the dots at its corners.
    EXPECT_EQ(scene.at(png, 0, -1, 1), kEdgeColour);
    EXPECT_EQ(scene.at(png, 0, 0.5f, 2), kEdgeColour);
    // (-0.5,1) is inside the square but off every edge and off the plane x = 0, so it stays white.
    EXPECT_EQ(scene.at(png, 0, -0.5f, 1), Colour({255, 255, 255}));

    // The plane x = 0 runs down the middle of the plot, where the square is symmetric.
    double across, down;
    placePoint(viewLayer(scene.layer), 0, 4, 0, 0.5f, across, down);
    EXPECT_EQ(int(across), kPlotLeft + kPlotSide / 2);
    // These heights avoid y = 0 and y = 2, where the plane crosses the edges, and y = 1, where
    // point 4's faint dot sits.
    for (float y : {0.3f, 0.5f, 1.5f, 1.8f})
        EXPECT_EQ(scene.at(png, 0, 0, y), kPlaneColour) << "y = " << y;
    // A tenth to the right of the plane is already white, so the plane line is narrow.
    EXPECT_EQ(scene.at(png, 0, 0.1f, 0.5f), Colour({255, 255, 255}));
}

TEST(Picture, ShowsAMapAsReadOrWithItsChanges) {
    Scene scene;
    VertexMap &arm = scene.map(LWVMAP_WGHT, "LeftArm", 1, {{0, {1}}, {1, {1}}, {2, {0}}, {3, {0}}});
    // Clearing point 0 and setting point 2 to 1 change the map's current values, while read keeps
    // 1 and 0 for them.
    clearMapValue(arm, 0);
    float one = 1;
    setMapValue(arm, 2, &one, 1);
    // Three panels in one row: the values as read, the current values, and a panel with no map at
    // all.
    PngPixels png = scene.draw(scene.picture({{"before", LWVMAP_WGHT, &arm, PanelValues::AsRead},
                                              {"after", LWVMAP_WGHT, &arm, PanelValues::Current},
                                              {"none", LWVMAP_WGHT, nullptr}}));

    EXPECT_EQ(png.width, 3 * kPanelWidth);
    EXPECT_EQ(scene.atPoint(png, 0, 0), valueColour(1));
    EXPECT_EQ(scene.atPoint(png, 0, 2), valueColour(0));
    // In the current panel the cleared point 0 is faint, point 2 shows its new 1, and the
    // untouched point 1 keeps its read value.
    EXPECT_EQ(scene.atPoint(png, 1, 0), kFaintColour);
    EXPECT_EQ(scene.atPoint(png, 1, 2), valueColour(1));
    EXPECT_EQ(scene.atPoint(png, 1, 1), valueColour(1));
    // With a null map every point, even those that have values elsewhere, is drawn faint.
    for (uint32_t point = 0; point < 5; ++point)
        EXPECT_EQ(scene.atPoint(png, 2, point), kFaintColour) << "point " << point;
}

// Front and back points fall on one pixel: the higher value shows, whichever
// point comes first.
TEST(Picture, ShowsTheHighestValueWhereDotsOverlap) {
    Scene scene;
    // Points 5 and 6 sit exactly on points 0 and 2, so each of those pixels has two dots.
    scene.layer.points.push_back(kSquare[0]);
    scene.layer.points.push_back(kSquare[2]);
    VertexMap &arm =
        scene.map(LWVMAP_WGHT, "LeftArm", 1, {{0, {0.9f}}, {2, {0.2f}}, {5, {0.2f}}, {6, {0.9f}}});
    PngPixels png = scene.draw(scene.picture({{"LeftArm", LWVMAP_WGHT, &arm}}));
    for (uint32_t point : {0u, 2u})
        EXPECT_TRUE(nearColour(scene.atPoint(png, 0, point), valueColour(0.9f), 2))
            << scene.atPoint(png, 0, point);
}

TEST(Picture, ColoursMorphsByTheirLengthOverTheRangeOfTheirRow) {
    Scene scene;
    // Morph lengths: point 0's (3,4,0) has length 5, point 1's (0,0,-1.25) has 1.25, point 2's has
    // 0, and the frown's point 3 has 10.
    VertexMap &smile =
        scene.map(LWVMAP_MORF, "LeftSmile", 3, {{0, {3, 4, 0}}, {1, {0, 0, -1.25f}}, {2, {0, 0, 0}}});
    VertexMap &frown = scene.map(LWVMAP_MORF, "LeftFrown", 3, {{3, {0, 10, 0}}});
    std::vector<PicturePanel> panels = {{"LeftSmile", LWVMAP_MORF, &smile},
                                        {"LeftFrown", LWVMAP_MORF, &frown}};
    // Shared over the smile panel alone, the top of the range is its own longest morph, 5.
    shareRange(&panels[0], 1);
    EXPECT_EQ(panels[0].high, 5);
    // Shared over both panels, each panel's top becomes the longest of the row, 10.
    shareRange(panels.data(), 2);
    EXPECT_EQ(panels[0].high, 10);
    EXPECT_EQ(panels[1].high, 10);
    // Sharing over the smile alone again brings its top back to 5, while the frown keeps 10, so
    // the smile draws 5/5 = 1, 1.25/5 = 0.25 and 0/5 = 0, and the frown 10/10 = 1.
    shareRange(&panels[0], 1);
    PngPixels png = scene.draw(scene.picture(panels));

    EXPECT_EQ(scene.atPoint(png, 0, 0), valueColour(1));
    EXPECT_EQ(scene.atPoint(png, 0, 2), valueColour(0));
    EXPECT_TRUE(nearColour(scene.atPoint(png, 0, 1), valueColour(0.25f), 2)) << scene.atPoint(png, 0, 1);
    EXPECT_EQ(scene.atPoint(png, 1, 3), valueColour(1));
}

TEST(Picture, WritesAnSvgThatNamesItsPanels) {
    Scene scene;
    VertexMap &arm = scene.map(LWVMAP_WGHT, "LeftArm", 1, {{0, {1}}});
    // The upper-case extension still gives an SVG, so the format choice ignores case.
    std::string path = scene.dir.file("maps.SVG"), error;
    Picture picture =
        scene.picture({{"Left<Arm> & \x01", LWVMAP_WGHT, &arm}, {"RightArm", LWVMAP_WGHT, &arm}});
    ASSERT_TRUE(writePicture(picture, path, error)) << error;

    std::string svg = readFile(path);
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    // The title joins the panel names with ", ", escapes <, > and & as entities, and writes the
    // control byte as the four characters \x01.
    EXPECT_NE(svg.find("<title>Left&lt;Arm&gt; &amp; \\x01, RightArm</title>"), std::string::npos)
        << svg.substr(0, 400);
    EXPECT_NE(svg.find("<image"), std::string::npos) << "the panels' pixels";
}

// The pixels of the title colour in a band of the picture.
int titlePixels(const PngPixels &png, int left, int right, int top, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            count += colourAt(png, x, y) == Colour({26, 26, 26});
    return count;
}

// Titles are drawn in the built-in font above the plot, and one too long for
// the plot is cut there; the same title draws the same pixels in any panel.
TEST(Picture, WritesTitlesInTheBuiltInFontCutToThePlot) {
    Scene scene;
    VertexMap &arm = scene.map(LWVMAP_WGHT, "LeftArm", 1, {{0, {1}}});
    std::string longTitle(100, 'W');
    PngPixels png = scene.draw(scene.picture(
        {{"LeftArm", LWVMAP_WGHT, &arm}, {longTitle, LWVMAP_WGHT, &arm}, {"LeftArm", LWVMAP_WGHT, &arm}}));
    // The title band is the 19 rows from 20 above the top of the plot down to the row just above
    // it.
    const int top = kPlotTop - 20, bottom = kPlotTop - 1;
    int first = titlePixels(png, kPlotLeft, kPanelWidth, top, bottom);
    EXPECT_GT(first, 20);
    // The third panel has the same title as the first, so its band must hold the same count of
    // title pixels even though it lies two panels further right.
    EXPECT_EQ(titlePixels(png, 2 * kPanelWidth + kPlotLeft, 3 * kPanelWidth, top, bottom), first);
    // The long one fills the plot's width and stops there.
    int right = kPanelWidth + kPlotLeft + kPlotSide;
    EXPECT_GT(titlePixels(png, right - 20, right, top, bottom), 0);
    EXPECT_EQ(titlePixels(png, right, 2 * kPanelWidth, top, bottom), 0);
}

TEST(Picture, RefusesWhatItCannotDrawOrWrite) {
    Scene scene;
    VertexMap &arm = scene.map(LWVMAP_WGHT, "LeftArm", 1, {{0, {1}}});
    struct Case {
        const char *what;
        std::string path;
        std::vector<PicturePanel> panels;
        bool readablePolygons;
        std::string expected;
    } cases[] = {
        {"a file that is no picture",
         scene.dir.file("maps.jpg"),
         {{"LeftArm", LWVMAP_WGHT, &arm}},
         true,
         "maps.jpg: a picture is a .png or an .svg file"},
        {"a folder that is not there",
         scene.dir.file("none/maps.png"),
         {{"LeftArm", LWVMAP_WGHT, &arm}},
         true,
         "none/maps.png: cannot be written: No such file or directory"},
        {"no panels", scene.dir.file("maps.png"), {}, true, "maps.png: no maps to draw"},
        {"polygons that cannot be read",
         scene.dir.file("maps.svg"),
         {{"LeftArm", LWVMAP_WGHT, &arm}},
         false,
         "maps.svg: the layer's polygons could not be read"},
        // 84 rows of panels are taller than a picture may be, in either format.
        {"more panels than fit in a PNG", scene.dir.file("maps.png"),
         std::vector<PicturePanel>(4 * 84, {"LeftArm", LWVMAP_WGHT, &arm}), true,
         "maps.png: 336 panels do not fit in one picture (at most 332, 4 a row)"},
        {"more panels than fit in an SVG", scene.dir.file("maps.svg"),
         std::vector<PicturePanel>(4 * 84, {"LeftArm", LWVMAP_WGHT, &arm}), true,
         "maps.svg: 336 panels do not fit in one picture (at most 332, 4 a row)"},
    };
    for (const Case &c : cases) {
        // Set on every turn, so only the unreadable-polygons case sees false and the cases after
        // it see true again.
        scene.polygons.readable = c.readablePolygons;
        std::string error;
        // Every case must fail, leave an error that contains the expected text, and create no
        // file, not even the folder case's partial one.
        EXPECT_FALSE(writePicture(scene.picture(c.panels), c.path, error)) << c.what;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
        EXPECT_FALSE(fileExists(c.path)) << c.what;
    }
}

} // namespace
