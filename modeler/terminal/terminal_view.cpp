// Helpers the terminal's key handling and drawing share: where a view's
// parts lie on the screen and how texts fit into cells.
#include "modeler/terminal/terminal_view.h"

#include <algorithm>
#include <cassert>

#include "modeler/text/cp932.h"

std::string shown(const std::string &cp932) {
    return cp932ToDisplay(cp932);
}

// This is a linear search in which the first gloss with an equal text wins, so a later duplicate
// is never seen. No match gives an empty string, which withGloss reads as "no gloss".
std::string glossOf(const std::vector<TextGloss> &glosses, const std::string &text) {
    for (const TextGloss &gloss : glosses)
        if (gloss.text == text) return gloss.gloss;
    return "";
}

std::string entryGloss(const ControlPlace &place, const std::string &entry) {
    return place.gloss ? glossOf(place.gloss->entries, entry) : "";
}

std::string withGloss(const ControlPlace &place, const std::string &entry) {
    std::string gloss = entryGloss(place, entry);
    return gloss.empty() ? entry : entry + " " + gloss;
}

int choiceItemCells(const ControlPlace &place, int item) {
    // at() throws std::out_of_range for an item outside the setup's list. The CP932 item is
    // converted to UTF-8 first so that displayWidth counts terminal cells.
    std::string text = shown(place.control->setup.items.at(size_t(item)));
    return kChoiceMarkCells + std::max(displayWidth(text), displayWidth(entryGloss(place, text)));
}

int placeCount(const PanelView &view) {
    return int(view.layout.places.size());
}

int innerTop(const PanelView &view) {
    return view.top + 1;
}

int innerLeft(const PanelView &view) {
    return view.left + 2;
}

ControlPlace *focusedPlace(PanelView &view) {
    // Any focus index at or past the last place stands for OK or Cancel and gives null.
    return view.focus < placeCount(view) ? &view.layout.places[size_t(view.focus)] : nullptr;
}

const ControlPlace *focusedPlace(const PanelView &view) {
    return view.focus < placeCount(view) ? &view.layout.places[size_t(view.focus)] : nullptr;
}

ToolkitControl &focusedControl(const PanelView &view) {
    const ControlPlace *place = focusedPlace(view);
    assert(place && "the focus is on a control, not on OK or Cancel");
    return *place->control;
}

int shownRows(const ControlPlace &list) {
    // A height below 4 gives zero or a negative row count.
    return list.height - 4;
}

size_t nextBoundary(const std::string &text, size_t at) {
    if (at >= text.size()) return text.size();
    ++at;
    // This skips UTF-8 continuation bytes (10xxxxxx). For example, for "é" (C3 A9) followed by
    // "x", going from 0 gives 2.
    while (at < text.size() && (uint8_t(text[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}

size_t previousBoundary(const std::string &text, size_t at) {
    if (at == 0) return 0;
    --at;
    while (at > 0 && (uint8_t(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

std::string fitted(const std::string &text, int cells) {
    std::string out;
    int used = 0;
    // Text is copied one whole character at a time until the next one would pass cells. With 3
    // cells, "日本" keeps "日" (2 cells), drops "本" (it would make 4), and pads to "日 ".
    for (size_t at = 0, next = 0; at < text.size(); at = next) {
        next = nextBoundary(text, at);
        int width = displayWidth(std::string_view(text).substr(at, next - at));
        if (used + width > cells) break;
        out.append(text, at, next - at);
        used += width;
    }
    // A cells value of zero or less gives an empty string, with no padding.
    return out + std::string(size_t(std::max(cells - used, 0)), ' ');
}

DropBox dropBox(const PanelView &view) {
    // The focus must be on a control. focusedPlace returns null for OK or Cancel, and that pointer
    // is dereferenced here.
    const ControlPlace &place = *focusedPlace(view);
    int count = entryCount(*place.control);
    DropBox box;
    box.top = innerTop(view) + place.row + 1;
    box.left = innerLeft(view) + place.fieldColumn;
    // The box is at least the field width less two, or else the widest entry seen so far plus two.
    box.width = std::max(place.fieldWidth - 2, view.dropWidest + 2);
    // Leave the message and help lines free.
    int room = view.screenRows - 2 - box.top - 2;
    box.visible = std::min(count, std::max(room, 1));
    return box;
}
