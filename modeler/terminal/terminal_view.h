// Inside the terminal driver: where the parts of an open panel's view lie on
// the screen, shared by the key handling and the drawing.
#pragma once

#include <string>

#include "modeler/terminal/terminal.h"

// A host text (CP932) as the terminal shows it.
std::string shown(const std::string &cp932);

// The English the caller gave for an entry (UTF-8) of the place's control,
// or empty; the entry followed by it, as a popup shows it.
std::string entryGloss(const ControlPlace &place, const std::string &entry);
std::string withGloss(const ControlPlace &place, const std::string &entry);

// The cells of a choice's item: its mark and its text, or the English under
// the text when that is wider.
int choiceItemCells(const ControlPlace &place, int item);

int placeCount(const PanelView &view);

// The screen row and column of the frame's inside.
int innerTop(const PanelView &view);
int innerLeft(const PanelView &view);

// The focused control's place; null when OK or Cancel has the focus.
ControlPlace *focusedPlace(PanelView &view);
const ControlPlace *focusedPlace(const PanelView &view);

// The focused control; the caller knows the focus is on one.
ToolkitControl &focusedControl(const PanelView &view);

// The rows of a list that its box shows.
int shownRows(const ControlPlace &list);

// Byte offsets of the UTF-8 character boundaries after and before at.
size_t nextBoundary(const std::string &text, size_t at);
size_t previousBoundary(const std::string &text, size_t at);

// The text cut to at most cells, without splitting a character, then padded
// to exactly cells.
std::string fitted(const std::string &text, int cells);

// The open popup list of the focused control, as wide as the widest entry
// shown so far: only the entries in view are asked for.
struct DropBox {
    int top; // its top border; entries from the row below
    int left;
    int width; // inside the borders
    int visible;
};

DropBox dropBox(const PanelView &view);
