// One open panel in the terminal, drawn into a canvas.
#include <algorithm>

#include "modeler/terminal/terminal_view.h"

namespace {

const char kHelp[] = "Tab/arrows: move  Enter/Space: change  F10/Ctrl-O: OK  Esc: cancel";
const char kEditHelp[] = "type to edit  Tab/Up/Down: move  F10/Ctrl-O: OK  Esc: cancel";
const char kDropHelp[] = "Up/Down: choose  Enter/Space: pick  Esc: close the list";

void fill(Canvas &canvas, int row, int column, int cells, CellStyle style = CellStyle::Plain) {
    if (cells > 0) putText(canvas, row, column, std::string(size_t(cells), ' '), style);
}

void drawBox(Canvas &canvas, int top, int left, int width, int height) {
    std::string edge = "+" + std::string(size_t(std::max(width - 2, 0)), '-') + "+";
    putText(canvas, top, left, edge);
    for (int row = top + 1; row < top + height - 1; ++row) {
        putText(canvas, row, left, "|");
        putText(canvas, row, left + width - 1, "|");
    }
    putText(canvas, top + height - 1, left, edge);
}

void drawFrame(Canvas &canvas, const PanelView &view) {
    int width = view.layout.width + 4;
    int height = view.layout.height + 2;
    for (int row = view.top; row < view.top + height; ++row)
        fill(canvas, row, view.left, width);
    drawBox(canvas, view.top, view.left, width, height);
    putText(canvas, view.top, view.left + 2, " " + shown(view.panel->title) + " ", CellStyle::Bold,
            width - 4);
}

void drawChoice(Canvas &canvas, const ToolkitControl &choice, int row, int column, CellStyle style) {
    for (int i = 0; i < int(choice.setup.items.size()); ++i) {
        if (i > 0) column += putText(canvas, row, column, " ");
        std::string item = (choice.value == i ? "(*)" : "( )") + shown(choice.setup.items[size_t(i)]);
        column += putText(canvas, row, column, item, style);
    }
}

void drawEdit(Canvas &canvas, const PanelView &view, const ControlPlace &place, int row, int column,
              bool focused) {
    int cells = place.fieldWidth - 2;
    bool editing = focused && view.editing;
    CellStyle style = focused ? CellStyle::Reverse : CellStyle::Plain;
    std::string text = editing ? view.draft : shown(place.control->text);
    size_t start = 0;
    // Scroll so that the cursor, with one cell after it, is in the field.
    if (editing) {
        while (start < view.cursor &&
               displayWidth(std::string_view(text).substr(start, view.cursor - start)) >= cells)
            start = nextBoundary(text, start);
    }
    putText(canvas, row, column, "[");
    putText(canvas, row, column + 1, fitted(text.substr(start), cells), style);
    putText(canvas, row, column + 1 + cells, "]");
    if (!editing || view.dropEntry >= 0) return;
    canvas.cursorRow = row;
    canvas.cursorColumn =
        column + 1 + displayWidth(std::string_view(text).substr(start, view.cursor - start));
}

// One row of a list's box, row -1 the headings, each cell in the cells
// that its column's pixels fall on.
void drawListRow(Canvas &canvas, const ToolkitControl &list, int listRow, int row, int column, int inner,
                 CellStyle style) {
    fill(canvas, row, column, inner, style);
    int pixel = 0;
    for (int k = 0, columns = columnCount(list); k < columns; ++k) {
        int from = cellOfPixel(pixel);
        pixel += columnWidth(list, k);
        int to = std::min(cellOfPixel(pixel), inner);
        if (to - from > 1)
            putText(canvas, row, column + from + 1, shown(cellText(list, listRow, k)), style, to - from - 1);
    }
}

void drawList(Canvas &canvas, const PanelView &view, const ControlPlace &place, bool focused) {
    const ToolkitControl &list = *place.control;
    int top = innerTop(view) + place.row;
    int left = innerLeft(view) + place.column;
    int inner = place.fieldWidth - 2;
    int visible = shownRows(place);
    int count = rowCount(list);
    putText(canvas, top, left, shown(list.setup.label), focused ? CellStyle::Reverse : CellStyle::Plain);
    drawBox(canvas, top + 1, left, place.fieldWidth, visible + 3);
    drawListRow(canvas, list, -1, top + 2, left + 1, inner, CellStyle::Bold);
    for (int i = 0; i < visible && place.listTop + i < count; ++i) {
        int row = place.listTop + i;
        CellStyle style = focused && row == place.listRow ? CellStyle::Reverse : CellStyle::Plain;
        drawListRow(canvas, list, row, top + 3 + i, left + 1, inner, style);
    }
    if (count <= visible) return;
    std::string where = " " + std::to_string(place.listTop + 1) + "-" +
                        std::to_string(std::min(place.listTop + visible, count)) + " of " +
                        std::to_string(count) + " ";
    putText(canvas, top + 3 + visible, left + place.fieldWidth - 2 - int(where.size()), where);
}

void drawPlace(Canvas &canvas, const PanelView &view, const ControlPlace &place, bool focused) {
    const ToolkitControl &control = *place.control;
    int row = innerTop(view) + place.row;
    int column = innerLeft(view) + place.fieldColumn;
    CellStyle style = focused ? CellStyle::Reverse : CellStyle::Plain;
    if (control.setup.kind != ControlKind::Button && control.setup.kind != ControlKind::MultiList)
        putText(canvas, row, innerLeft(view) + place.column, shown(control.setup.label));
    switch (control.setup.kind) {
    case ControlKind::Choice:
        drawChoice(canvas, control, row, column, style);
        break;
    case ControlKind::Popup:
    case ControlKind::CustomPopup: {
        std::string text = fitted(shown(entryText(control, control.value)), place.fieldWidth - 4);
        putText(canvas, row, column, "[" + text + " v]", style);
        break;
    }
    case ControlKind::Edit:
        drawEdit(canvas, view, place, row, column, focused);
        break;
    case ControlKind::Button:
        putText(canvas, row, column, "[ " + shown(control.setup.label) + " ]", style);
        break;
    case ControlKind::MultiList:
        drawList(canvas, view, place, focused);
        break;
    }
}

void drawDrop(Canvas &canvas, const PanelView &view) {
    DropBox box = dropBox(view);
    const ToolkitControl &control = focusedControl(view);
    drawBox(canvas, box.top, box.left, box.width + 2, box.visible + 2);
    for (int i = 0; i < box.visible; ++i) {
        int entry = view.dropTop + i;
        CellStyle style = entry == view.dropEntry ? CellStyle::Reverse : CellStyle::Plain;
        putText(canvas, box.top + 1 + i, box.left + 1,
                fitted(" " + shown(entryText(control, entry)), box.width), style);
    }
}

void drawView(Canvas &canvas, const PanelView &view) {
    drawFrame(canvas, view);
    for (int i = 0; i < placeCount(view); ++i)
        drawPlace(canvas, view, view.layout.places[size_t(i)], view.focus == i);
    int buttonRow = innerTop(view) + view.layout.buttonRow;
    int left = innerLeft(view);
    bool onOk = view.focus == placeCount(view), onCancel = view.focus == placeCount(view) + 1;
    putText(canvas, buttonRow, left + view.layout.okColumn, "[ OK ]",
            onOk ? CellStyle::Reverse : CellStyle::Plain);
    putText(canvas, buttonRow, left + view.layout.cancelColumn, "[ Cancel ]",
            onCancel ? CellStyle::Reverse : CellStyle::Plain);
    if (view.dropEntry >= 0) drawDrop(canvas, view);
}

// What the focused control is for, from the caller's glosses: "label:
// gloss"; empty when it has none.
std::string focusGloss(const PanelView &view) {
    if (!view.glosses) return "";
    const ControlPlace *place = focusedPlace(view);
    bool onOk = view.focus == placeCount(view);
    for (const ControlGloss &gloss : *view.glosses) {
        if (!place) {
            const char *button = onOk ? kOkButtonName : kCancelButtonName;
            if (gloss.control == button) return std::string(onOk ? "OK" : "Cancel") + ": " + gloss.gloss;
            continue;
        }
        if (findNamedControl(*view.panel, gloss.control) == place->control)
            return shown(place->control->setup.label) + ": " + gloss.gloss;
    }
    return "";
}

} // namespace

void drawViews(Canvas &canvas, const std::vector<PanelView *> &views) {
    // Only the panel on top takes keys: its cursor and its lines show.
    for (const PanelView *view : views) {
        canvas.cursorRow = canvas.cursorColumn = -1;
        drawView(canvas, *view);
    }
    if (views.empty()) return;
    const PanelView &top = *views.back();
    const char *help = top.dropEntry >= 0 ? kDropHelp : top.editing ? kEditHelp : kHelp;
    if (!top.message.empty())
        putText(canvas, canvas.rows - 2, 0, top.message, CellStyle::Bold);
    else
        putText(canvas, canvas.rows - 2, 0, focusGloss(top));
    putText(canvas, canvas.rows - 1, 0, help);
}
