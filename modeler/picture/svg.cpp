// The picture as SVG: the same layout as the PNG, with each plot's pixels
// embedded as a PNG image, the colour bars as one gradient, and the text as
// text, which a viewer draws in its own font (Japanese map names included).
#include <cstdio>

#include "modeler/picture/draw.h"

namespace {

// Escapes the four characters that would end a tag, an entity or a double-quoted attribute; other
// bytes, UTF-8 included, pass unchanged.
std::string xmlEscaped(const std::string &text) {
    std::string escaped;
    for (char c : text) {
        if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else if (c == '&')
            escaped += "&amp;";
        else if (c == '"')
            escaped += "&quot;";
        else
            escaped += c;
    }
    return escaped;
}

// Seven characters and the terminator fill the buffer: red 255, green 128, blue 0 gives "#ff8000".
std::string hexColour(Colour colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
    return text;
}

// Each three bytes become four six-bit digits; a last group of one or two bytes is padded with
// "==" or "=", so 4 bytes give 8 characters, as reserved.
std::string base64(const std::string &bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        size_t left = bytes.size() - i;
        uint32_t group = uint32_t(uint8_t(bytes[i])) << 16;
        if (left > 1) group |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (left > 2) group |= uint8_t(bytes[i + 2]);
        text += digits[group >> 18 & 63];
        text += digits[group >> 12 & 63];
        text += left > 1 ? digits[group >> 6 & 63] : '=';
        text += left > 2 ? digits[group & 63] : '=';
    }
    return text;
}

std::string box(const PictureBox &box) {
    return "x=\"" + std::to_string(box.left) + "\" y=\"" + std::to_string(box.top) + "\" width=\"" +
           std::to_string(box.width) + "\" height=\"" + std::to_string(box.height) + "\"";
}

// The one-pixel frame just outside the box, as the PNG draws it.
std::string frameElement(const PictureBox &plot) {
    // The half-pixel offsets centre the 1-wide stroke on whole pixels: left 10 and width 100 give
    // x 9.5 and width 101, a stroke on columns 9 and 110.
    return "<rect x=\"" + std::to_string(plot.left - 1) + ".5\" y=\"" + std::to_string(plot.top - 1) +
           ".5\" width=\"" + std::to_string(plot.width + 1) + "\" height=\"" +
           std::to_string(plot.height + 1) + "\" fill=\"none\" stroke=\"" + hexColour(kFrameColour) +
           "\"/>\n";
}

std::string textElement(const PictureText &text) {
    static const char *const anchors[] = {"start", "middle", "end"};
    std::string element = "<text x=\"" + std::to_string(text.x) + "\" y=\"" + std::to_string(text.y) +
                          "\" font-size=\"" + std::to_string(text.size) + "\" fill=\"" +
                          hexColour(text.colour) + "\"";
    if (text.bold) element += " font-weight=\"bold\"";
    // Start, the SVG default, is never written; other anchors take their word from anchors by the
    // enum's integer value.
    if (text.anchor != Anchor::Start)
        element += std::string(" text-anchor=\"") + anchors[int(text.anchor)] + "\"";
    return element + ">" + xmlEscaped(text.text) + "</text>\n";
}

std::string gradient() {
    std::string stops;
    // Eleven stops, 0.0 to 1.0 in tenths, each coloured by valueColour, approximate its scale in
    // one gradient shared by every bar.
    for (int i = 0; i <= 10; ++i) {
        char offset[8];
        std::snprintf(offset, sizeof offset, "%.1f", i / 10.0);
        stops += std::string("<stop offset=\"") + offset + "\" stop-color=\"" +
                 hexColour(valueColour(i / 10.0f)) + "\"/>";
    }
    return "<defs><linearGradient id=\"values\">" + stops + "</linearGradient></defs>\n";
}

// A panel's plot pixels as a PNG image.
bool plotImage(const PlotPixels &pixels, std::string &png, std::string &error) {
    Image plot;
    plot.width = kPlotSide;
    plot.height = kPlotSide;
    // The image is always a kPlotSide square; the pixels are copied into it.
    plot.pixels = pixels;
    return encodePng(plot, png, error);
}

} // namespace

bool drawSvg(const Picture &picture, std::string &bytes, std::string &error) {
    int width, height;
    pictureSize(picture, width, height);
    // Panels are laid out in as many columns as whole panel widths fit across the picture.
    int columns = width / kPanelWidth;
    // Holds both width and height attributes, opened by the width's quote and closed by the
    // height's, for the svg element and the white background.
    std::string size = std::to_string(width) + "\" height=\"" + std::to_string(height);
    bytes =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
        size + "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) + "\">\n<title>";
    // Panel titles, comma separated, passed through printable before escaping.
    for (size_t i = 0; i < picture.panels.size(); ++i)
        bytes += (i ? ", " : "") + xmlEscaped(printable(picture.panels[i].title));
    bytes += "</title>\n" + gradient() + "<rect width=\"" + size + "\" fill=\"#ffffff\"/>\n" +
             "<g font-family=\"DejaVu Sans, Verdana, sans-serif\">\n";
    std::string png;
    // The callback adds each panel's image, frame, bar, swatch and texts as its pixels come; it
    // returns false, with error set, when the PNG cannot be made.
    bool drawn = drawPlots(
        picture,
        [&](size_t index, const PlotPixels &pixels) {
            PanelPlaces layout = layPanel(picture.panels[index], index, columns);
            // png is reused across panels; encodePng assigns it afresh each time.
            if (!plotImage(pixels, png, error)) return false;
            bytes += "<image " + box(layout.plot) + " style=\"image-rendering:pixelated\" xlink:href=\"" +
                     "data:image/png;base64," + base64(png) + "\"/>\n";
            bytes += frameElement(layout.plot);
            // The fill refers to the gradient by its id, defined once in defs.
            bytes += "<rect " + box(layout.bar) + " fill=\"url(#values)\"/>\n";
            bytes += "<rect " + box(layout.swatch) + " fill=\"" + hexColour(kFaintColour) + "\"/>\n";
            for (const PictureText &text : layout.texts)
                bytes += textElement(text);
            return true;
        },
        error);
    // On failure bytes holds an unfinished document; error tells why.
    if (!drawn) return false;
    bytes += "</g>\n</svg>\n";
    return true;
}
