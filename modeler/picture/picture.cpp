// The picture's file: the panels' pixels (see plot.h) with everything
// around them (layout.cpp), drawn into a PNG by our own code (draw.h) or
// written as an SVG (svg.cpp).
#include "modeler/picture/picture.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "modeler/files/files.h"
#include "modeler/picture/draw.h"

namespace {

constexpr Colour kWhite = {255, 255, 255};

// Where the text of an anchor starts in the built-in font.
int textLeft(const PictureText &text) {
    // A centred text 30 pixels wide at x = 100 starts at 85.
    int width = textWidth(text.text);
    return text.anchor == Anchor::Start ? text.x
           : text.anchor == Anchor::End ? text.x - width
                                        : text.x - width / 2;
}

// There is no clipping, so the box must lie inside the image. layPanel's boxes do, since 8 + 320 ≤
// 336 and 30 + 320 ≤ 392.
void putPlot(Image &image, const PlotPixels &pixels, const PictureBox &plot) {
    for (int row = 0; row < kPlotSide; ++row)
        std::memcpy(&image.pixels[size_t(plot.top + row) * size_t(image.width) + size_t(plot.left)],
                    &pixels[size_t(row) * kPlotSide], kPlotSide * sizeof(uint32_t));
}

// The one-pixel frame just outside a box.
void frameBox(Image &image, const PictureBox &box, Colour colour) {
    // The top and bottom rows are two pixels wider than the box and cover the corners, so the side
    // columns span only the box's own rows.
    fillRectangle(image, box.left - 1, box.top - 1, box.width + 2, 1, colour);
    fillRectangle(image, box.left - 1, box.top + box.height, box.width + 2, 1, colour);
    fillRectangle(image, box.left - 1, box.top, 1, box.height, colour);
    fillRectangle(image, box.left + box.width, box.top, 1, box.height, colour);
}

void drawLegend(Image &image, const PanelPlaces &layout) {
    const PictureBox &bar = layout.bar;
    // Each column samples the colour map at its centre: in a 200-pixel bar, column 0 takes t =
    // 0.0025 and column 199 takes 0.9975.
    for (int x = 0; x < bar.width; ++x)
        fillRectangle(image, bar.left + x, bar.top, 1, bar.height,
                      valueColour((x + 0.5f) / float(bar.width)));
    const PictureBox &swatch = layout.swatch;
    fillRectangle(image, swatch.left, swatch.top, swatch.width, swatch.height, kFaintColour);
}

bool drawPng(const Picture &picture, int width, int height, std::string &bytes, std::string &error) {
    Image image;
    image.width = width;
    image.height = height;
    // A white background shows through wherever nothing is drawn.
    image.pixels.assign(size_t(width) * size_t(height), pixelOf(kWhite));
    // width is a whole number of panels, so this gives back pictureSize's column count.
    int columns = width / kPanelWidth;
    bool drawn = drawPlots(
        picture,
        [&](size_t index, const PlotPixels &pixels) {
            PanelPlaces layout = layPanel(picture.panels[index], index, columns);
            putPlot(image, pixels, layout.plot);
            frameBox(image, layout.plot, kFrameColour);
            // Frame, legend and texts are drawn after the plot's pixels, so they lie on top of it.
            drawLegend(image, layout);
            for (const PictureText &text : layout.texts)
                drawText(image, text.text, textLeft(text), text.y, text.bold, text.colour);
            return true;
        },
        error);
    // Encoding runs only when every panel was drawn, so a drawing error is kept.
    return drawn && encodePng(image, bytes, error);
}

bool endsWith(const std::string &text, const char *tail) {
    size_t size = std::strlen(tail);
    if (text.size() < size) return false;
    // Only the text's side is lowered, so a tail must be given in lower case. The uint8_t cast
    // keeps tolower's argument non-negative.
    return std::equal(text.end() - std::ptrdiff_t(size), text.end(), tail,
                      [](char a, char b) { return std::tolower(uint8_t(a)) == b; });
}

} // namespace

bool pictureFormat(const std::string &path, PictureFormat &format) {
    if (endsWith(path, ".png"))
        format = PictureFormat::Png;
    else if (endsWith(path, ".svg"))
        format = PictureFormat::Svg;
    else
        return false;
    return true;
}

bool drawPicture(const Picture &picture, PictureFormat format, std::string &bytes, std::string &error) {
    assert(picture.layer && "a picture is of a layer");
    // Both outputs are cleared first, so a failure leaves no partial bytes.
    bytes.clear();
    error.clear();
    if (picture.panels.empty()) {
        error = "no maps to draw";
        return false;
    }
    int width, height;
    pictureSize(picture, width, height);
    size_t columns = size_t(width / kPanelWidth);
    // pictureSize caps the count at kLargestImage, so a count that large is refused here. Width
    // stays within bounds up to 97 columns.
    if (picture.panels.size() >= size_t(kLargestImage) || width > kLargestImage || height > kLargestImage) {
        // Rows are limited to 32767 / 392 = 83, so 4 columns allow at most 332 panels.
        size_t most = size_t(kLargestImage / kPanelHeight) * columns;
        error = std::to_string(picture.panels.size()) + " panels do not fit in one picture (at most " +
                std::to_string(most) + ", " + std::to_string(columns) + " a row)";
        return false;
    }
    if (format == PictureFormat::Png) return drawPng(picture, width, height, bytes, error);
    return drawSvg(picture, bytes, error);
}

bool writePicture(const Picture &picture, const std::string &path, std::string &error) {
    PictureFormat format;
    // The extension is checked before drawing, so a wrong path costs no drawing.
    if (!pictureFormat(path, format)) {
        error = path + ": a picture is a .png or an .svg file";
        return false;
    }
    std::string bytes;
    if (!drawPicture(picture, format, bytes, error)) {
        error = path + ": " + error;
        return false;
    }
    SaveFile save;
    SaveFault fault;
    std::string reason;
    // Each step runs only when the one before it succeeded, and reason comes from the step that
    // failed.
    if (beginSave(path, save, fault, reason) && saveBytes(save, bytes.data(), bytes.size(), reason) &&
        commitSave(save, reason))
        return true;
    // A read-only target gets a message of its own without a reason. Any other failure carries the
    // reason from the step that failed.
    error = path + (fault == SaveFault::ReadOnly ? " is read-only" : ": cannot be written: " + reason);
    return false;
}
