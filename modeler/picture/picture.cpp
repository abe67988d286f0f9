// The picture's layout, its text and legends, and its file: Cairo draws the
// panels' pixels (see plot.h) into a PNG or an SVG with everything around them.
#include "modeler/picture/picture.h"

#include <algorithm>
#ifndef _WIN32
#include <cairo-svg.h>
#include <cairo.h>
#endif
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "modeler/files/files.h"
#include "modeler/picture/plot.h"

namespace {

// Cairo's image surfaces are at most this many pixels a side.
constexpr int kLargestImage = 32767;

// Cairo is built for Linux only: the Windows build has no pictures.
#ifndef _WIN32
const char kFont[] = "DejaVu Sans";
constexpr double kTitleSize = 13;
constexpr double kLabelSize = 11;
constexpr double kLegendWidth = 200;
constexpr double kLegendHeight = 10;

// Text as it is drawn and put in an SVG: control characters as \xNN.
std::string printable(const std::string &utf8) {
    std::string shown;
    for (char c : utf8) {
        uint8_t byte = uint8_t(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        shown += escaped;
    }
    return shown;
}

std::string xmlEscaped(const std::string &text) {
    std::string escaped;
    for (char c : text) {
        if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else if (c == '&')
            escaped += "&amp;";
        else
            escaped += c;
    }
    return escaped;
}

void setColour(cairo_t *cr, Colour colour) {
    cairo_set_source_rgb(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
}

double textWidth(cairo_t *cr, const std::string &text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

// The text, or as much of its head as fits width followed by an ellipsis.
std::string fitted(cairo_t *cr, std::string text, double width) {
    if (textWidth(cr, text) <= width) return text;
    // No panel holds more than a few dozen characters.
    if (text.size() > 256) text.resize(256);
    while (!text.empty()) {
        size_t size = text.size() - 1;
        while (size > 0 && (uint8_t(text[size]) & 0xC0) == 0x80)
            --size; // back to the first byte of a UTF-8 character
        text.resize(size);
        std::string shown = text + "\xE2\x80\xA6";
        if (textWidth(cr, shown) <= width) return shown;
    }
    return "\xE2\x80\xA6";
}

void drawText(cairo_t *cr, const std::string &text, double x, double y, double size, bool bold) {
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
}

std::string rangeLabel(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", double(value));
    return text;
}

// The colour bar with its range, and the faint dot of points without a value.
void drawLegend(cairo_t *cr, const PicturePanel &panel, double x, double y) {
    cairo_pattern_t *bar = cairo_pattern_create_linear(x, 0, x + kLegendWidth, 0);
    for (int i = 0; i <= 10; ++i) {
        Colour colour = valueColour(i / 10.0f);
        cairo_pattern_add_color_stop_rgb(bar, i / 10.0, colour.red / 255.0, colour.green / 255.0,
                                         colour.blue / 255.0);
    }
    cairo_rectangle(cr, x, y, kLegendWidth, kLegendHeight);
    cairo_set_source(cr, bar);
    cairo_fill(cr);
    cairo_pattern_destroy(bar);

    cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
    double baseline = y + kLegendHeight + kLabelSize + 2;
    drawText(cr, rangeLabel(panel.low), x, baseline, kLabelSize, false);
    std::string high = rangeLabel(panel.high);
    drawText(cr, high, x + kLegendWidth - textWidth(cr, high), baseline, kLabelSize, false);
    std::string what = panel.type == LWVMAP_WGHT ? "weight" : "length";
    drawText(cr, what, x + (kLegendWidth - textWidth(cr, what)) / 2, baseline, kLabelSize, false);

    double swatch = x + kLegendWidth + 16;
    setColour(cr, kFaintColour);
    cairo_rectangle(cr, swatch, y + 2, 6, 6);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
    drawText(cr, "no value", swatch + 10, y + kLegendHeight, kLabelSize, false);
}

// Puts the plot's pixels at (x, y) with a thin frame around them.
bool paintPlot(cairo_t *cr, const PlotPixels &pixels, double x, double y) {
    cairo_surface_t *plot = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPlotSide, kPlotSide);
    if (cairo_surface_status(plot) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(plot);
        return false;
    }
    cairo_surface_flush(plot);
    unsigned char *data = cairo_image_surface_get_data(plot);
    int stride = cairo_image_surface_get_stride(plot);
    for (int row = 0; row < kPlotSide; ++row)
        std::memcpy(data + size_t(row) * size_t(stride), &pixels[size_t(row) * kPlotSide], kPlotSide * 4);
    cairo_surface_mark_dirty(plot);
    cairo_set_source_surface(cr, plot, x, y);
    cairo_paint(cr);
    cairo_surface_destroy(plot);
    cairo_rectangle(cr, x - 0.5, y - 0.5, kPlotSide + 1, kPlotSide + 1);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    return true;
}

bool drawPanels(cairo_t *cr, const Picture &picture, std::string &error) {
    int width, height;
    pictureSize(picture, width, height);
    int columns = width / kPanelWidth;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);

    PlotView view = viewLayer(*picture.layer);
    PlotPlaces places;
    placePoints(*picture.layer, view, places);
    PlotPixels background, pixels;
    if (!drawBackground(picture, view, places, background)) {
        error = "the layer's polygons could not be read";
        return false;
    }
    for (size_t i = 0; i < picture.panels.size(); ++i) {
        const PicturePanel &panel = picture.panels[i];
        double x = double(int(i) % columns) * kPanelWidth, y = double(int(i) / columns) * kPanelHeight;
        pixels = background;
        drawDots(panel, places, pixels);
        if (!paintPlot(cr, pixels, x + kPlotLeft, y + kPlotTop)) return false;
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, kTitleSize);
        std::string title = fitted(cr, printable(panel.title), kPlotSide);
        drawText(cr, title, x + kPlotLeft, y + kPlotTop - 9, kTitleSize, true);
        drawLegend(cr, panel, x + kPlotLeft, y + kPlotTop + kPlotSide + 8);
    }
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

cairo_status_t appendBytes(void *closure, const unsigned char *data, unsigned int length) {
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Cairo writes an SVG's text as glyph outlines: the panels' titles go into
// its <title> as well, for readers and searches.
void addSvgTitle(const Picture &picture, std::string &svg) {
    size_t root = svg.find("<svg");
    size_t end = root == std::string::npos ? root : svg.find('>', root);
    if (end == std::string::npos) return;
    std::string title = "\n<title>";
    for (size_t i = 0; i < picture.panels.size(); ++i)
        title += (i ? ", " : "") + xmlEscaped(printable(picture.panels[i].title));
    svg.insert(end + 1, title + "</title>");
}

bool drawPng(const Picture &picture, int width, int height, std::string &bytes, std::string &error) {
    if (width > kLargestImage || height > kLargestImage) {
        error = std::to_string(picture.panels.size()) + " panels do not fit in one PNG picture";
        return false;
    }
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t *cr = cairo_create(surface);
    bool drawn = drawPanels(cr, picture, error);
    cairo_destroy(cr);
    cairo_status_t status = drawn ? cairo_surface_write_to_png_stream(surface, appendBytes, &bytes)
                                  : cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (drawn && status == CAIRO_STATUS_SUCCESS) return true;
    if (error.empty()) error = std::string("cannot draw the picture: ") + cairo_status_to_string(status);
    return false;
}

bool drawSvg(const Picture &picture, int width, int height, std::string &bytes, std::string &error) {
    cairo_surface_t *surface = cairo_svg_surface_create_for_stream(appendBytes, &bytes, width, height);
    cairo_t *cr = cairo_create(surface);
    bool drawn = drawPanels(cr, picture, error);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (!drawn || status != CAIRO_STATUS_SUCCESS) {
        if (error.empty()) error = std::string("cannot draw the picture: ") + cairo_status_to_string(status);
        return false;
    }
    addSvgTitle(picture, bytes);
    return true;
}

#endif

bool endsWith(const std::string &text, const char *tail) {
    size_t size = std::strlen(tail);
    if (text.size() < size) return false;
    return std::equal(text.end() - std::ptrdiff_t(size), text.end(), tail,
                      [](char a, char b) { return std::tolower(uint8_t(a)) == b; });
}

} // namespace

void pictureSize(const Picture &picture, int &width, int &height) {
    int count = int(std::min(picture.panels.size(), size_t(kLargestImage)));
    int columns = std::max(1, std::min(picture.columns, count));
    width = columns * kPanelWidth;
    height = (count + columns - 1) / columns * kPanelHeight;
}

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
    bytes.clear();
    error.clear();
    if (picture.panels.empty()) {
        error = "no maps to draw";
        return false;
    }
#ifdef _WIN32
    (void)format;
    error = "pictures are not available on Windows";
    return false;
#else
    int width, height;
    pictureSize(picture, width, height);
    if (format == PictureFormat::Png) return drawPng(picture, width, height, bytes, error);
    return drawSvg(picture, width, height, bytes, error);
#endif
}

bool writePicture(const Picture &picture, const std::string &path, std::string &error) {
    PictureFormat format;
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
    if (beginSave(path, save, fault, reason) && saveBytes(save, bytes.data(), bytes.size(), reason) &&
        commitSave(save, reason))
        return true;
    error = path + (fault == SaveFault::ReadOnly ? " is read-only" : ": cannot be written: " + reason);
    return false;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SORVEX_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(SORVEX_LEAK_CHECKED)
// Fontconfig, which Cairo asks for its fonts, keeps what it has read until
// the process ends and never frees some of it: the leak checker is told so.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_options() {
    return "print_suppressions=0";
}
#endif
