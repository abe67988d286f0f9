// The picture's layout, shared by both formats: where each panel's plot,
// title and legend go, and the plots' pixels.
#include <cstdio>

#include "modeler/picture/draw.h"

namespace {

constexpr int kTitleSize = 13;
constexpr int kLabelSize = 11;
constexpr int kLegendWidth = 200;
constexpr int kLegendHeight = 10;
constexpr Colour kTitleColour = {26, 26, 26};
constexpr Colour kLabelColour = {64, 64, 64};

// Three significant digits, so 0.5 gives "0.5" and 1234 gives "1.23e+03".
std::string rangeLabel(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", double(value));
    return text;
}

PictureText label(int x, int y, const std::string &text, Anchor anchor) {
    PictureText placed;
    placed.x = x;
    placed.y = y;
    placed.text = text;
    placed.colour = kLabelColour;
    placed.anchor = anchor;
    return placed;
}

} // namespace

// Only bytes below 0x20 and 0x7F are escaped, so a tab becomes "\x09". Bytes of 0x80 and above
// pass, which keeps UTF-8 sequences whole.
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

PanelPlaces layPanel(const PicturePanel &panel, size_t index, int columns) {
    // Panels fill rows left to right, so index 5 with 4 columns lands at column 1, row 1, at (336,
    // 392). columns must not be 0.
    int left = int(index % size_t(columns)) * kPanelWidth, top = int(index / size_t(columns)) * kPanelHeight;
    PanelPlaces layout;
    layout.plot = {left + kPlotLeft, top + kPlotTop, kPlotSide, kPlotSide};
    PictureText title;
    title.x = left + kPlotLeft;
    title.y = top + kPlotTop - 9;
    // Escaping comes before fitting, so the width counted includes the four characters of each
    // escape.
    title.text = fittedText(printable(panel.title), kPlotSide);
    title.bold = true;
    title.size = kTitleSize;
    title.colour = kTitleColour;
    layout.texts.push_back(title);

    // The plot ends at 350 within the panel, so the bar spans rows 358 to 368.
    int x = left + kPlotLeft, y = top + kPlotTop + kPlotSide + 8;
    layout.bar = {x, y, kLegendWidth, kLegendHeight};
    // Label baselines sit 23 pixels below the bar's top, at 381 within the 392-pixel panel.
    int baseline = y + kLegendHeight + kLabelSize + 2;
    layout.texts.push_back(label(x, baseline, rangeLabel(panel.low), Anchor::Start));
    layout.texts.push_back(label(x + kLegendWidth, baseline, rangeLabel(panel.high), Anchor::End));
    layout.texts.push_back(label(x + kLegendWidth / 2, baseline,
                                 panel.type == LWVMAP_WGHT ? "weight" : "length", Anchor::Middle));
    int swatch = x + kLegendWidth + 16;
    layout.swatch = {swatch, y + 2, 6, 6};
    layout.texts.push_back(label(swatch + 10, y + kLegendHeight, "no value", Anchor::Start));
    return layout;
}

bool drawPlots(const Picture &picture, const std::function<bool(size_t, const PlotPixels &)> &draw,
               std::string &error) {
    // The view, the point places and the background are worked out once, so the polygon walk runs
    // once however many panels there are.
    PlotView view = viewLayer(*picture.layer);
    PlotPlaces places;
    placePoints(*picture.layer, view, places);
    PlotPixels background, pixels;
    if (!drawBackground(picture, view, places, background)) {
        error = "the layer's polygons could not be read";
        return false;
    }
    for (size_t i = 0; i < picture.panels.size(); ++i) {
        // Each panel starts from a copy of the shared background, so one panel's dots never show
        // in the next.
        pixels = background;
        drawDots(picture.panels[i], places, pixels);
        if (!draw(i, pixels)) return false;
    }
    return true;
}

void pictureSize(const Picture &picture, int &width, int &height) {
    // The count is capped before the int cast. Columns are kept between 1 and the count, so 6
    // panels with 4 columns give 1344 by 784 pixels.
    int count = int(std::min(picture.panels.size(), size_t(kLargestImage)));
    int columns = std::max(1, std::min(picture.columns, count));
    width = columns * kPanelWidth;
    // This rounds up: 6 panels over 4 columns make 2 rows.
    height = (count + columns - 1) / columns * kPanelHeight;
}
