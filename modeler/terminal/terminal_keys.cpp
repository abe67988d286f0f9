// One open panel in the terminal: its focus, and the keys and clicks that
// work it through the toolkit's user actions.
#include <algorithm>

#include "modeler/terminal/terminal_view.h"
#include "modeler/text/cp932.h"

namespace {

// The command reads an edit into a 260-byte buffer: 259 bytes and the end.
const size_t kEditBytes = 259;

// Focus and edits

void enterEdit(PanelView &view) {
    // Starts a fresh draft for the focused place. An edit gets its current text with the cursor at
    // the end; anything else turns editing off. Runs after each focus change and after Enter
    // commits an edit.
    ControlPlace *place = focusedPlace(view);
    // A null place, as for OK and Cancel, leaves editing off.
    view.editing = place && place->control->setup.kind == ControlKind::Edit;
    // With edited false, commitEdit has nothing to hand over until a key changes the draft.
    view.edited = false;
    view.draft = view.editing ? shown(place->control->text) : "";
    // cursor is a byte offset into the UTF-8 draft.
    view.cursor = view.draft.size();
}

// Hands a changed draft to the edit as the user's typing. False, with a
// message, when the code page cannot hold it.
bool commitEdit(PanelView &view) {
    // An unchanged draft is not typed again, so passing through an edit leaves its text alone.
    if (!view.editing || !view.edited) return true;
    std::string text;
    // On failure the draft and the edited flag stay as they are, so the caller keeps the focus and
    // the user can correct the text.
    if (!utf8ToCp932(view.draft, text)) {
        view.message = "the text cannot be written in the modeler's code page (CP932)";
        return false;
    }
    // edited is cleared first, so a second commit with no new keys does nothing.
    view.edited = false;
    typeText(focusedControl(view), text);
    return true;
}

// Targets wrap around. With 3 places, count is 5 (the places, OK and Cancel), so -1 becomes 4
// (Cancel) and 5 becomes 0.
bool setFocus(PanelView &view, int target) {
    int count = placeCount(view) + 2;
    target = (target % count + count) % count;
    // Staying on the same target keeps the draft and any open list.
    if (target == view.focus) return true;
    // A draft the code page cannot hold keeps the focus where it is, and the function returns
    // false.
    if (!commitEdit(view)) return false;
    view.focus = target;
    // Any open popup list closes with the move.
    view.dropEntry = -1;
    enterEdit(view);
    return true;
}

// A target's first and last row in the layout, inclusive, and its left column. OK and Cancel take
// one row.
struct Spot {
    int top;
    int bottom;
    int column;
};

Spot spotOf(const PanelView &view, int target) {
    const PanelLayout &layout = view.layout;
    if (target < placeCount(view)) {
        const ControlPlace &place = layout.places[size_t(target)];
        return {place.row, place.row + place.height - 1, place.column};
    }
    int column = target == placeCount(view) ? layout.okColumn : layout.cancelColumn;
    return {layout.buttonRow, layout.buttonRow, column};
}

// The nearest target on the closest line above (or below) the focus; -1
// when there is none.
int targetBeside(const PanelView &view, bool above) {
    // rows is the gap from the focus's edge to the target's nearest edge, positive only on the
    // asked side. The smallest gap wins, then the smallest column distance, and ties keep the
    // earlier target. For example, with the focus on rows 4-5 going down, a target at row 6 has
    // rows 1 and one at row 8 has rows 3, so row 6 wins whatever its column.
    Spot here = spotOf(view, view.focus);
    int best = -1, bestRows = 0, bestColumns = 0;
    for (int target = 0; target < placeCount(view) + 2; ++target) {
        Spot spot = spotOf(view, target);
        int rows = above ? here.top - spot.bottom : spot.top - here.bottom;
        int columns = std::abs(spot.column - here.column);
        if (rows <= 0) continue;
        if (best >= 0 && (rows > bestRows || (rows == bestRows && columns >= bestColumns))) continue;
        best = target;
        bestRows = rows;
        bestColumns = columns;
    }
    return best;
}

// Inserts the text one character at a time. A piece that is refused stops the insertion, and the
// pieces before it stay.
void insertText(PanelView &view, const std::string &text) {
    for (size_t at = 0, next = 0; at < text.size(); at = next) {
        next = nextBoundary(text, at);
        std::string piece = text.substr(at, next - at);
        // Control characters and DEL are dropped without a message.
        if (uint8_t(piece[0]) < 0x20 || piece[0] == 0x7F) continue;
        std::string draft = view.draft;
        draft.insert(view.cursor, piece);
        std::string cp932;
        // The whole draft with the new piece is converted each time, so the limit counts CP932
        // bytes, not UTF-8 bytes.
        if (!utf8ToCp932(draft, cp932)) {
            view.message = "\"" + piece + "\" cannot be written in the modeler's code page (CP932)";
            return;
        }
        if (cp932.size() > kEditBytes) {
            view.message = "an edit holds at most " + std::to_string(kEditBytes) + " bytes";
            return;
        }
        view.draft = std::move(draft);
        // The cursor advances by the piece's UTF-8 byte length.
        view.cursor += piece.size();
        view.edited = true;
    }
}

// Keys that change the draft or move its cursor; false for any other.
bool editKey(PanelView &view, const KeyEvent &key) {
    switch (key.kind) {
    case KeyKind::Text:
        insertText(view, key.text);
        return true;
    case KeyKind::Backspace:
        // Backspace at the start still counts as handled.
        if (view.cursor == 0) return true;
        {
            // Erases the whole character before the cursor, back to its boundary.
            size_t from = previousBoundary(view.draft, view.cursor);
            view.draft.erase(from, view.cursor - from);
            view.cursor = from;
        }
        view.edited = true;
        return true;
    case KeyKind::Delete:
        if (view.cursor >= view.draft.size()) return true;
        view.draft.erase(view.cursor, nextBoundary(view.draft, view.cursor) - view.cursor);
        view.edited = true;
        return true;
    // Left and Right belong to the edit, so while editing they move the cursor instead of the
    // focus.
    case KeyKind::Left:
        view.cursor = previousBoundary(view.draft, view.cursor);
        return true;
    case KeyKind::Right:
        view.cursor = nextBoundary(view.draft, view.cursor);
        return true;
    case KeyKind::Home:
        view.cursor = 0;
        return true;
    case KeyKind::End:
        view.cursor = view.draft.size();
        return true;
    // Up, Down and the other keys return false, so panelKey handles them.
    default:
        return false;
    }
}

// Lists

void clampList(ControlPlace &place) {
    // Keeps listRow within the rows and listTop such that listRow is shown and the view does not
    // run past the end. For example, with 10 rows, 4 visible, listRow 9 and listTop 2, listTop
    // becomes 6. An empty list gets listRow 0 and listTop 0.
    int count = rowCount(*place.control);
    int visible = shownRows(place);
    place.listRow = std::clamp(place.listRow, 0, std::max(count - 1, 0));
    if (place.listRow < place.listTop) place.listTop = place.listRow;
    if (place.listRow >= place.listTop + visible) place.listTop = place.listRow - visible + 1;
    // A list that shrank pulls listTop back, so the last page fills the box.
    place.listTop = std::clamp(place.listTop, 0, std::max(count - visible, 0));
}

void clampLists(PanelView &view) {
    for (ControlPlace &place : view.layout.places)
        if (place.control->setup.kind == ControlKind::MultiList) clampList(place);
}

bool listKey(ControlPlace &place, const KeyEvent &key) {
    int count = rowCount(*place.control);
    switch (key.kind) {
    case KeyKind::Up:
        // Up on the first row and Down on the last return false, so panelKey moves the focus to
        // the control beside the list instead.
        if (place.listRow <= 0) return false;
        --place.listRow;
        return true;
    case KeyKind::Down:
        if (place.listRow >= count - 1) return false;
        ++place.listRow;
        return true;
    case KeyKind::Home:
        place.listRow = 0;
        return true;
    case KeyKind::End:
        // End on an empty list sets listRow to -1; clampLists in handleKey sets it back to 0.
        place.listRow = count - 1;
        return true;
    default:
        return false;
    }
}

// A click in the check column's middle, as the user's Space on a row.
void switchRow(ControlPlace &place) {
    ToolkitControl &list = *place.control;
    // Nothing happens on an empty list.
    if (rowCount(list) > 0) clickRow(list, place.listRow, columnWidth(list, 0) / 2);
}

// The popup list

// Scrolls the highlighted entry into view; the list widens to what it shows.
void scrollDrop(PanelView &view) {
    // dropTop follows the entry the way a list's listTop does. dropWidest only grows, over every
    // entry shown so far, so the box never narrows while it is open; openDrop resets it.
    int visible = dropBox(view).visible;
    if (view.dropEntry < view.dropTop) view.dropTop = view.dropEntry;
    if (view.dropEntry >= view.dropTop + visible) view.dropTop = view.dropEntry - visible + 1;
    const ControlPlace &place = *focusedPlace(view);
    for (int i = view.dropTop; i < view.dropTop + visible; ++i)
        view.dropWidest =
            std::max(view.dropWidest, displayWidth(withGloss(place, shown(entryText(*place.control, i)))));
}

void openDrop(PanelView &view) {
    const ToolkitControl &control = focusedControl(view);
    int count = entryCount(control);
    if (count == 0) {
        view.message = "there is nothing to pick";
        return;
    }
    // Starts on the control's value when that names an entry, and on entry 0 otherwise.
    view.dropEntry = control.value >= 0 && control.value < count ? control.value : 0;
    // From dropTop 0, scrollDrop brings the entry into view. For example, value 12 with 8 visible
    // gives dropTop 5.
    view.dropTop = 0;
    view.dropWidest = 0;
    scrollDrop(view);
}

ViewResult pickDropped(PanelView &view, int entry) {
    // The list closes before pickItem runs, and the panel stays open whatever the pick does.
    view.dropEntry = -1;
    pickItem(focusedControl(view), entry);
    return ViewResult::Open;
}

// Acting on the focus

ViewResult actOnFocus(PanelView &view) {
    // OK commits the draft first; a draft that cannot be converted keeps the panel open with the
    // message.
    if (view.focus == placeCount(view)) return commitEdit(view) ? ViewResult::Ok : ViewResult::Open;
    // Cancel does not commit the draft.
    if (view.focus == placeCount(view) + 1) return ViewResult::Cancel;
    ControlPlace &place = *focusedPlace(view);
    ToolkitControl &control = *place.control;
    switch (control.setup.kind) {
    case ControlKind::Choice: {
        int count = entryCount(control);
        // Steps to the next item, wrapping to 0 after the last item or from a value out of range.
        // For example, with 3 items, value 2 picks 0.
        if (count > 0)
            pickItem(control, control.value >= 0 && control.value + 1 < count ? control.value + 1 : 0);
        break;
    }
    case ControlKind::Popup:
    case ControlKind::CustomPopup:
        openDrop(view);
        break;
    case ControlKind::Button:
        pressButton(control);
        break;
    case ControlKind::MultiList:
        switchRow(place);
        break;
    case ControlKind::Edit:
        // Hands the draft over, then restarts the draft from the control's text.
        if (commitEdit(view)) enterEdit(view);
        break;
    }
    return ViewResult::Open;
}

// A click on an item of a choice, or on its English below it.
ViewResult clickChoice(const ControlPlace &place, int offset) {
    // at walks the same widths drawChoice uses, plus 1 for the space between items. For example,
    // with widths 5 and 7, offsets 0-4 pick item 0, 5 is the gap, and 6-12 pick item 1. A click on
    // a gap or past the last item picks nothing.
    int at = 0;
    for (int i = 0; i < int(place.control->setup.items.size()); ++i) {
        int width = choiceItemCells(place, i);
        if (offset >= at && offset < at + width) {
            pickItem(*place.control, i);
            break;
        }
        at += width + 1;
    }
    return ViewResult::Open;
}

// A click at (boxRow, boxColumn) of a list's box, counted from its top left
// corner: the headings report row -1, the rows below the last one past it.
ViewResult clickList(PanelView &view, int index, int boxRow, int boxColumn) {
    ControlPlace &place = view.layout.places[size_t(index)];
    // cell skips the left border.
    int cell = boxColumn - 1;
    // inside leaves out the borders, the label row and the top edge: cells 0 to fieldWidth - 3,
    // and boxRows 2 to 2 + shownRows.
    bool inside = cell >= 0 && cell < place.fieldWidth - 2 && boxRow >= 2 && boxRow < 3 + shownRows(place);
    // Focus moves first, even for a click on the border. A failed commit in the previous focus
    // stops the click.
    if (!setFocus(view, index) || !inside) return ViewResult::Open;
    // boxRow 2 is the headings, passed as -1. For example, listTop 4 and boxRow 5 give row 6.
    int row = boxRow == 2 ? -1 : place.listTop + boxRow - 3;
    // Only a real row changes the selection, but the click reaches clickRow for the headings and
    // for rows past the end too.
    if (row >= 0 && row < rowCount(*place.control)) place.listRow = row;
    // The cell is turned back into the pixel at its middle.
    clickRow(*place.control, row, pixelOfCell(cell));
    return ViewResult::Open;
}

ViewResult clickAt(PanelView &view, int screenRow, int screenColumn) {
    const PanelLayout &layout = view.layout;
    // Makes the click relative to the panel's inside, the origin the layout's rows and columns
    // use.
    int row = screenRow - innerTop(view);
    int column = screenColumn - innerLeft(view);
    // OK commits the draft first, as Confirm does.
    if (row == layout.buttonRow && column >= layout.okColumn && column < layout.okColumn + kOkCells)
        return commitEdit(view) ? ViewResult::Ok : ViewResult::Open;
    if (row == layout.buttonRow && column >= layout.cancelColumn &&
        column < layout.cancelColumn + kCancelCells)
        return ViewResult::Cancel;
    // Places are tried in layout order, and the first that contains the click takes it.
    for (int i = 0; i < placeCount(view); ++i) {
        ControlPlace &place = view.layout.places[size_t(i)];
        ToolkitControl &control = *place.control;
        bool list = control.setup.kind == ControlKind::MultiList;
        // A list's body is every row below its label row, within the field's columns.
        if (list && row > place.row && row < place.row + place.height && column >= place.fieldColumn &&
            column < place.fieldColumn + place.fieldWidth)
            return clickList(view, i, row - place.row, column - place.fieldColumn);
        // For a list only its label row counts here, as wide as the label. Other controls span
        // from their label's column to their field's end, over all their rows.
        int end = list ? place.column + displayWidth(shown(control.setup.label))
                       : place.fieldColumn + place.fieldWidth;
        int lastRow = list ? place.row : place.row + place.height - 1;
        if (row < place.row || row > lastRow || column < place.column || column >= end) continue;
        // A click on a label, or on a list's label row, only moves the focus. On the field, a
        // choice picks the item under the click, a button is pressed, a popup opens, and an edit
        // only gets the focus.
        if (!setFocus(view, i) || list || column < place.fieldColumn) return ViewResult::Open;
        if (control.setup.kind == ControlKind::Choice) return clickChoice(place, column - place.fieldColumn);
        if (control.setup.kind == ControlKind::Button) pressButton(control);
        if (control.setup.kind == ControlKind::Popup || control.setup.kind == ControlKind::CustomPopup)
            openDrop(view);
        return ViewResult::Open;
    }
    return ViewResult::Open;
}

ViewResult panelKey(PanelView &view, const KeyEvent &key) {
    switch (key.kind) {
    // Escape cancels without committing the draft.
    case KeyKind::Escape:
        return ViewResult::Cancel;
    case KeyKind::Confirm:
        return commitEdit(view) ? ViewResult::Ok : ViewResult::Open;
    case KeyKind::Tab:
    case KeyKind::BackTab:
        // A failed commit leaves the focus where it is, with commitEdit's message shown.
        setFocus(view, view.focus + (key.kind == KeyKind::Tab ? 1 : -1));
        return ViewResult::Open;
    case KeyKind::Click:
        return clickAt(view, key.row, key.column);
    case KeyKind::Resize:
        return ViewResult::Open;
    default:
        break;
    }
    // The order matters: an edit takes its keys first, then a focused list takes its keys, and
    // only keys that neither took move the focus or act.
    if (view.editing && editKey(view, key)) return ViewResult::Open;
    ControlPlace *place = focusedPlace(view);
    if (place && place->control->setup.kind == ControlKind::MultiList && listKey(*place, key))
        return ViewResult::Open;
    switch (key.kind) {
    case KeyKind::Up:
    case KeyKind::Down: {
        int target = targetBeside(view, key.kind == KeyKind::Up);
        if (target >= 0) setFocus(view, target);
        return ViewResult::Open;
    }
    case KeyKind::Left:
    case KeyKind::Right:
        // Left and Right step through the targets in order, wrapping as Tab does.
        setFocus(view, view.focus + (key.kind == KeyKind::Right ? 1 : -1));
        return ViewResult::Open;
    case KeyKind::Enter:
        return actOnFocus(view);
    case KeyKind::Text:
        // Space acts like Enter; other text outside an edit is ignored.
        return key.text == " " ? actOnFocus(view) : ViewResult::Open;
    default:
        return ViewResult::Open;
    }
}

ViewResult dropKey(PanelView &view, const KeyEvent &key) {
    int count = entryCount(focusedControl(view));
    switch (key.kind) {
    case KeyKind::Up:
    case KeyKind::Down:
    case KeyKind::Home:
    case KeyKind::End: {
        // Up and Down step by one, and Home and End jump. The clamp keeps the entry in 0..count-1,
        // so Up on entry 0 stays there.
        int step = key.kind == KeyKind::Up ? -1 : key.kind == KeyKind::Down ? 1 : 0;
        int entry = key.kind == KeyKind::Home  ? 0
                    : key.kind == KeyKind::End ? count - 1
                                               : view.dropEntry + step;
        view.dropEntry = std::clamp(entry, 0, std::max(count - 1, 0));
        scrollDrop(view);
        return ViewResult::Open;
    }
    case KeyKind::Enter:
        return pickDropped(view, view.dropEntry);
    case KeyKind::Text:
        return key.text == " " ? pickDropped(view, view.dropEntry) : ViewResult::Open;
    case KeyKind::Escape:
        view.dropEntry = -1;
        return ViewResult::Open;
    case KeyKind::Click: {
        DropBox box = dropBox(view);
        // inside covers the box's inner rows and columns, past its top and left borders. For
        // example, with box.top 10, a click on row 11 picks dropTop.
        bool inside = key.row > box.top && key.row <= box.top + box.visible && key.column > box.left &&
                      key.column <= box.left + box.width;
        if (inside) return pickDropped(view, view.dropTop + key.row - box.top - 1);
        // A click outside the list reaches the panel below, so it can focus or press something
        // there at once.
        break;
    }
    default:
        break;
    }
    // Anything else closes the list and goes to the panel.
    view.dropEntry = -1;
    return panelKey(view, key);
}

} // namespace

void fitView(PanelView &view, int depth, int rows, int columns) {
    // The old places are copied so that each list's selection and scroll carry over, matched by
    // position in places.
    std::vector<ControlPlace> before = view.layout.places;
    view.screenRows = rows;
    view.screenColumns = columns;
    // A dialog sits a little below and to the right of the panel under it.
    view.top = depth == 0 ? 0 : 1 + 2 * depth;
    // For example, depth 2 gives top 5 and left 8. On 80 columns and 24 rows, the layout then gets
    // 80 - 16 - 4 = 60 columns and 24 - 5 - 4 = 15 rows.
    view.left = depth == 0 ? 0 : 4 * depth;
    // The frame, and the status and help lines below it, fit the screen
    // where they can.
    view.layout =
        layoutPanel(*view.panel, std::max(columns - 2 * view.left - 4, 1), rows - view.top - 4, view.glosses);
    for (size_t i = 0; i < before.size() && i < view.layout.places.size(); ++i) {
        // A restored row may lie past the end of a list that shrank; clampLists below brings it
        // back into range.
        view.layout.places[i].listRow = before[i].listRow;
        view.layout.places[i].listTop = before[i].listTop;
    }
    clampLists(view);
}

void openView(PanelView &view, ToolkitPanel &panel, int depth, int rows, int columns,
              const std::vector<ControlGloss> *glosses) {
    // Resets every field, so nothing from a panel shown earlier in this view remains.
    view = PanelView{};
    view.panel = &panel;
    view.glosses = glosses;
    // enterEdit needs the layout's places, so fitView comes first.
    fitView(view, depth, rows, columns);
    enterEdit(view);
}

ViewResult handleKey(PanelView &view, const KeyEvent &key) {
    // A message lasts only until the next key.
    view.message.clear();
    // An open popup list takes the keys first, and dropKey passes on what it does not handle to
    // panelKey.
    ViewResult result = view.dropEntry >= 0 ? dropKey(view, key) : panelKey(view, key);
    // A handler may have rebuilt a list or changed an entry count.
    clampLists(view);
    // An open list whose entry count fell to or below its highlighted entry is closed.
    if (view.dropEntry >= 0 && view.dropEntry >= entryCount(focusedControl(view))) view.dropEntry = -1;
    return result;
}
