// The picture room's own drawing: an image of whole pixels, text in a
// built-in bitmap font, and the PNG file of an image. The same code draws on
// every platform, so a picture has the same pixels wherever it is made.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "modeler/picture/picture.h"
#include "modeler/picture/plot.h"

// Pixels as 0xAARRGGBB (opaque), a row after the other.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

uint32_t pixelOf(Colour colour);

// Fills the rectangle, cut to the image.
void fillRectangle(Image &image, int left, int top, int width, int height, Colour colour);

// The font: every character a cell of kGlyphWidth by kGlyphHeight pixels,
// kGlyphAscent of them above the baseline. Characters it lacks are drawn as
// a dotted box, two cells wide for the wide characters of East Asian text.
constexpr int kGlyphWidth = 6;
constexpr int kGlyphHeight = 13;
constexpr int kGlyphAscent = 11;

// The width of a UTF-8 text in pixels.
int textWidth(const std::string &utf8);

// The text, or as much of its head as fits width followed by "...".
std::string fittedText(const std::string &utf8, int width);

// Draws a UTF-8 text with its baseline at y, starting at x.
void drawText(Image &image, const std::string &utf8, int x, int y, bool bold, Colour colour);

// The image as a PNG file's bytes (8-bit RGB); false with the reason.
bool encodePng(const Image &image, std::string &bytes, std::string &error);

// What a panel shows around its plot, placed in the picture: both formats
// draw the same layout, the PNG in the built-in font and the SVG as text.
enum class Anchor { Start, Middle, End };
struct PictureText {
    int x = 0, y = 0; // the anchor's place on the baseline
    std::string text; // UTF-8, fitted to its room
    bool bold = false;
    int size = 11; // the font size an SVG asks for, in pixels
    Colour colour;
    Anchor anchor = Anchor::Start;
};
struct PictureBox {
    int left = 0, top = 0, width = 0, height = 0;
};
struct PanelPlaces {
    PictureBox plot;   // where the plot's pixels go; a grey frame around it
    PictureBox bar;    // the colour bar, from valueColour(0) on the left to valueColour(1)
    PictureBox swatch; // the faint dot of "no value"
    std::vector<PictureText> texts;
};
PanelPlaces layPanel(const PicturePanel &panel, size_t index, int columns);

// Neither format takes a picture larger than this many pixels a side: a
// bound on the memory and the time a picture of many maps takes.
constexpr int kLargestImage = 32767;

constexpr Colour kFrameColour = {153, 153, 153};

// The picture as an SVG file's bytes: the plots' pixels as PNG images, the
// rest as shapes and text. False with the reason.
bool drawSvg(const Picture &picture, std::string &bytes, std::string &error);

// Each panel's plot pixels in turn: calls draw(index, pixels) once a panel,
// in order, and stops at the first that answers false. False with the
// reason when the layer's polygons could not be read or draw failed.
bool drawPlots(const Picture &picture, const std::function<bool(size_t, const PlotPixels &)> &draw,
               std::string &error);

// Text as it is drawn and put in an SVG: control characters as \xNN.
std::string printable(const std::string &utf8);
