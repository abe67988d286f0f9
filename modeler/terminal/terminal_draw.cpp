// One open panel in the terminal, drawn into a canvas.
#include <algorithm>

#include "modeler/terminal/terminal_view.h"

namespace {

// Each help line, and the shorter one for a narrower screen.
const char *const kHelp[] = {"Tab/arrows: move  Enter/Space: change  F10/Ctrl-O: OK  Esc: cancel",
                             "Tab: move  Space: change  F10: OK  Esc: cancel"};
// The help lines while a text field is being typed into. drawViews uses the first line when it
// fits the screen's columns and the second line otherwise.
const char *const kEditHelp[] = {"type to edit  Tab/Up/Down: move  F10/Ctrl-O: OK  Esc: cancel",
                                 "type to edit  Tab: move  F10: OK  Esc: cancel"};
// The help lines while a popup's list is open (dropEntry >= 0). drawViews checks this case before
// editing, so an open list's help wins.
const char *const kDropHelp[] = {"Up/Down: choose  Enter/Space: pick  Esc: close the list",
                                 "Up/Down: choose  Enter: pick  Esc: close"};

// Covers the cells with spaces in the given style, so anything drawn there before is hidden. A
// count of zero or less draws nothing.
void fill(Canvas &canvas, int row, int column, int cells, CellStyle style = CellStyle::Plain) {
    if (cells > 0) putText(canvas, row, column, std::string(size_t(cells), ' '), style);
}

// Draws only the outline: '+' corners, '-' top and bottom edges and '|' sides. The inside is left
// as it was, so a caller that needs it blank fills it first, as drawFrame does. For width 10 and
// height 4 the edge is "+--------+" and the sides go on rows top+1 and top+2.
void drawBox(Canvas &canvas, int top, int left, int width, int height) {
    // The max keeps the dash count at zero for widths under 2, so the edge is then just "++".
    std::string edge = "+" + std::string(size_t(std::max(width - 2, 0)), '-') + "+";
    putText(canvas, top, left, edge);
    for (int row = top + 1; row < top + height - 1; ++row) {
        putText(canvas, row, left, "|");
        putText(canvas, row, left + width - 1, "|");
    }
    putText(canvas, top + height - 1, left, edge);
}

// The end of the text in at most cells, "..." before it when cut.
std::string tailFitted(const std::string &text, int cells) {
    if (displayWidth(text) <= cells) return text;
    // With three cells or fewer, even the dots would fill the room, so nothing is shown.
    if (cells <= 3) return "";
    size_t start = 0;
    // Steps start forward one character boundary at a time until the rest fits in cells - 3,
    // leaving room for the dots. For example, "abcdefgh" in 6 cells keeps "fgh" and returns
    // "...fgh".
    while (start < text.size() && displayWidth(std::string_view(text).substr(start)) > cells - 3)
        start = nextBoundary(text, start);
    return "..." + text.substr(start);
}

// The frame with the title, then the object's name as far as the frame
// and the screen show it.
void drawFrame(Canvas &canvas, const PanelView &view) {
    // The box is four columns wider and two rows taller than the layout's inner size.
    int width = view.layout.width + 4;
    int height = view.layout.height + 2;
    // Blanks the whole rectangle first, so a panel drawn underneath does not show through.
    for (int row = view.top; row < view.top + height; ++row)
        fill(canvas, row, view.left, width);
    drawBox(canvas, view.top, view.left, width, height);
    int column = view.left + 2;
    // The title starts two cells in, after the corner and one dash, and is limited to width - 4
    // cells. column then moves past what putText reports writing.
    column +=
        putText(canvas, view.top, column, " " + shown(view.panel->title) + " ", CellStyle::Bold, width - 4);
    if (view.objectName.empty()) return;
    // The name gets right - column - 3 cells. That leaves a dash between the title and the name,
    // the two spaces around the name, and the dash at right.
    int right = std::min(view.left + width - 2, canvas.columns - 1); // a dash stays after the name
    // tailFitted keeps the end of the name, so a long name loses its start. An empty result skips
    // the name.
    std::string name = tailFitted(view.objectName, right - column - 3);
    if (!name.empty()) putText(canvas, view.top, column + 1, " " + name + " ");
}

// The items side by side, each with its English on the row below.
void drawChoice(Canvas &canvas, const ControlPlace &place, int row, int column, CellStyle style) {
    const ToolkitControl &choice = *place.control;
    for (int i = 0; i < int(choice.setup.items.size()); ++i) {
        // A space separates the items. column advances by what putText returns.
        if (i > 0) column += putText(canvas, row, column, " ");
        std::string text = shown(choice.setup.items[size_t(i)]);
        // "(*)" marks the item whose index equals the value, so a value outside the items marks
        // none.
        putText(canvas, row, column, (choice.value == i ? "(*)" : "( )") + text, style);
        putText(canvas, row + 1, column + kChoiceMarkCells, entryGloss(place, text));
        // Advances by choiceItemCells rather than by the drawn text. This keeps the items on the
        // same widths that clickChoice uses to find which item was hit.
        column += choiceItemCells(place, i);
    }
}

void drawEdit(Canvas &canvas, const PanelView &view, const ControlPlace &place, int row, int column,
              bool focused) {
    // Two cells go to the brackets.
    int cells = place.fieldWidth - 2;
    bool editing = focused && view.editing;
    CellStyle style = focused ? CellStyle::Reverse : CellStyle::Plain;
    // While typing, the view's own draft is shown; the control does not have it yet.
    std::string text = editing ? view.draft : shown(place.control->text);
    size_t start = 0;
    // Scroll so that the cursor, with one cell after it, is in the field.
    if (editing) {
        // start moves one boundary right while the text from start to the cursor takes cells or
        // more. For example, with 10 cells and the cursor after 12 one-cell characters, start
        // stops at 3: 9 cells come before the cursor, and the cursor sits on the tenth.
        while (start < view.cursor &&
               displayWidth(std::string_view(text).substr(start, view.cursor - start)) >= cells)
            start = nextBoundary(text, start);
    }
    putText(canvas, row, column, "[");
    putText(canvas, row, column + 1, fitted(text.substr(start), cells), style);
    putText(canvas, row, column + 1 + cells, "]");
    // The terminal cursor is placed only while editing with no popup list open.
    if (!editing || view.dropEntry >= 0) return;
    canvas.cursorRow = row;
    // The cursor column is the first cell inside the field plus the width of the visible text
    // before the cursor.
    canvas.cursorColumn =
        column + 1 + displayWidth(std::string_view(text).substr(start, view.cursor - start));
}

// One row of a list's box, row -1 the headings (in English where the
// caller gave it), each cell in the cells that its column's pixels fall on.
void drawListRow(Canvas &canvas, const ControlPlace &place, int listRow, int row, int column, int inner,
                 CellStyle style) {
    const ToolkitControl &list = *place.control;
    fill(canvas, row, column, inner, style);
    // pixel adds up the column widths. Each list column thus covers the cells from cellOfPixel of
    // its start to cellOfPixel of its end, clipped to inner.
    int pixel = 0;
    for (int k = 0, columns = columnCount(list); k < columns; ++k) {
        int from = cellOfPixel(pixel);
        pixel += columnWidth(list, k);
        int to = std::min(cellOfPixel(pixel), inner);
        std::string text = shown(cellText(list, listRow, k));
        // Only the heading row is looked up in the gloss's headings; body cells show as they are.
        std::string english = listRow < 0 && place.gloss ? glossOf(place.gloss->headings, text) : "";
        // A column's first cell stays blank as a gap, so its text gets to - from - 1 cells.
        // Columns under 2 cells show no text.
        if (to - from > 1)
            putText(canvas, row, column + from + 1, english.empty() ? text : english, style, to - from - 1);
    }
}

void drawList(Canvas &canvas, const PanelView &view, const ControlPlace &place, bool focused) {
    const ToolkitControl &list = *place.control;
    int top = innerTop(view) + place.row;
    int left = innerLeft(view) + place.column;
    int inner = place.fieldWidth - 2;
    int visible = shownRows(place);
    int count = rowCount(list);
    // The label sits on the list's first row and shows focus in reverse video.
    putText(canvas, top, left, shown(list.setup.label), focused ? CellStyle::Reverse : CellStyle::Plain);
    // The box is visible + 3 rows tall: the top edge, the headings, the visible rows and the
    // bottom edge. So the headings are on top + 2 and the first row is on top + 3.
    drawBox(canvas, top + 1, left, place.fieldWidth, visible + 3);
    drawListRow(canvas, place, -1, top + 2, left + 1, inner, CellStyle::Bold);
    // Rows are drawn from listTop and stop early when fewer than visible rows remain.
    for (int i = 0; i < visible && place.listTop + i < count; ++i) {
        int row = place.listTop + i;
        // The selected row is highlighted only while the list has focus.
        CellStyle style = focused && row == place.listRow ? CellStyle::Reverse : CellStyle::Plain;
        drawListRow(canvas, place, row, top + 3 + i, left + 1, inner, style);
    }
    // The position note appears only when the rows scroll. For example, listTop 5, visible 4 and
    // count 20 give " 6-9 of 20 ", right-aligned on the bottom edge, before its last dash.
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
    // Buttons draw their label inside their brackets and lists draw it above their box, so only
    // the other kinds draw it at place.column.
    if (control.setup.kind != ControlKind::Button && control.setup.kind != ControlKind::MultiList)
        putText(canvas, row, innerLeft(view) + place.column, shown(control.setup.label));
    switch (control.setup.kind) {
    case ControlKind::Choice:
        drawChoice(canvas, place, row, column, style);
        break;
    case ControlKind::Popup:
    case ControlKind::CustomPopup: {
        std::string text =
            fitted(withGloss(place, shown(entryText(control, control.value))), place.fieldWidth - 4);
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
    const ControlPlace &place = *focusedPlace(view);
    // The box's width and visible count are its inside; +2 adds the borders.
    drawBox(canvas, box.top, box.left, box.width + 2, box.visible + 2);
    for (int i = 0; i < box.visible; ++i) {
        int entry = view.dropTop + i;
        CellStyle style = entry == view.dropEntry ? CellStyle::Reverse : CellStyle::Plain;
        // Entries are taken from dropTop onward. The highlighted one is dropEntry, the entry that
        // Enter would pick.
        putText(canvas, box.top + 1 + i, box.left + 1,
                fitted(" " + withGloss(place, shown(entryText(*place.control, entry))), box.width), style);
    }
}

void drawView(Canvas &canvas, const PanelView &view) {
    drawFrame(canvas, view);
    // Focus indexes the places first, then placeCount for OK and placeCount + 1 for Cancel.
    for (int i = 0; i < placeCount(view); ++i)
        drawPlace(canvas, view, view.layout.places[size_t(i)], view.focus == i);
    int buttonRow = innerTop(view) + view.layout.buttonRow;
    int left = innerLeft(view);
    bool onOk = view.focus == placeCount(view), onCancel = view.focus == placeCount(view) + 1;
    putText(canvas, buttonRow, left + view.layout.okColumn, "[ OK ]",
            onOk ? CellStyle::Reverse : CellStyle::Plain);
    putText(canvas, buttonRow, left + view.layout.cancelColumn, "[ Cancel ]",
            onCancel ? CellStyle::Reverse : CellStyle::Plain);
    // The popup list is drawn last, so it lies over the controls beneath it.
    if (view.dropEntry >= 0) drawDrop(canvas, view);
}

// What the focused control is for, from the caller's glosses: "label:
// gloss"; empty when it has none.
std::string focusGloss(const PanelView &view) {
    // With no glosses at all, the status line shows nothing.
    if (!view.glosses) return "";
    const ControlPlace *place = focusedPlace(view);
    bool onOk = view.focus == placeCount(view);
    for (const ControlGloss &gloss : *view.glosses) {
        // With no focused place, the focus is on OK or Cancel, which the button name constants
        // match.
        if (!place) {
            const char *button = onOk ? kOkButtonName : kCancelButtonName;
            if (gloss.control == button) return std::string(onOk ? "OK" : "Cancel") + ": " + gloss.gloss;
            continue;
        }
        // Matches by looking up the gloss's control name in the panel and comparing control
        // pointers; the first match wins.
        if (findNamedControl(*view.panel, gloss.control) == place->control)
            return shown(place->control->setup.label) + ": " + gloss.gloss;
    }
    return "";
}

} // namespace

void drawViews(Canvas &canvas, const std::vector<PanelView *> &views) {
    // Only the panel on top takes keys: its cursor and its lines show.
    int below = 0; // the first row under every panel
    for (const PanelView *view : views) {
        // Cleared before each panel, so only an edit in the last panel drawn can leave the cursor
        // set.
        canvas.cursorRow = canvas.cursorColumn = -1;
        drawView(canvas, *view);
        // below is the lowest frame row plus one: top + inner height + the two edge rows.
        below = std::max(below, view->top + view->layout.height + 2);
    }
    if (views.empty()) return;
    const PanelView &top = *views.back();
    // The popup list's help takes precedence over editing's, and editing's over the general help.
    const char *const *helps = top.dropEntry >= 0 ? kDropHelp : top.editing ? kEditHelp : kHelp;
    const char *help = displayWidth(helps[0]) <= canvas.columns ? helps[0] : helps[1];
    // room counts the rows free under every frame. With none free, neither the status nor the help
    // is drawn.
    int room = canvas.rows - below;
    if (room <= 0) return;
    // With two free rows, the status goes on the second to last row and the help on the last. With
    // one free row, only the status is drawn, on the last row.
    int statusRow = room >= 2 ? canvas.rows - 2 : canvas.rows - 1;
    // A message from the last key replaces the focused control's gloss.
    if (!top.message.empty())
        putText(canvas, statusRow, 0, top.message, CellStyle::Bold);
    else
        putText(canvas, statusRow, 0, focusGloss(top));
    if (room >= 2) putText(canvas, canvas.rows - 1, 0, help);
}
