// The replacement list: a check column and the source and target map names
// of every pair; a click in the check column switches the pair.
#include "command/callback_guard.h"
#include "command/face.h"
#include "command/run_state.h"
#include "panel/panel.h"

int listCount(void *data) {
    return guardCallback(data, 0,
                         [&] { return data ? int(static_cast<RunState *>(data)->pairs.size()) : 0; });
}

static const char *cellOf(void *data, int row, int column) {
    if (!data || column < 0 || column > 2) return nullptr;
    const RunState &state = *static_cast<RunState *>(data);
    if (row == -1) return kPairListHeadings[column];
    if (row < 0 || size_t(row) >= state.pairs.size()) return nullptr;
    const MapPair &pair = state.pairs[size_t(row)];
    if (column == 0) return pair.active ? kPairOnMark : kPairOffMark;
    return column == 1 ? pair.sourceName.c_str() : pair.targetName.c_str();
}

const char *listCell(void *data, int row, int column) {
    return guardCallback(data, static_cast<const char *>(nullptr), [&] { return cellOf(data, row, column); });
}

static int widthOf(void *data, int column) {
    if (!data) return 0;
    if (column == 0) return kCheckColumnWidth;
    if (column == 1 || column == 2) return kNameColumnWidth;
    return 0;
}

int listColumnWidth(void *data, int column) {
    return guardCallback(data, 0, [&] { return widthOf(data, column); });
}

static void switchClickedPair(LWControl *control, RunState &state) {
    // Only a click within the check column switches the row; a negative
    // position counts as within.
    if (int32_t(controlInt(control, CTL_MOUSEX)) > kCheckColumnWidth) return;
    int32_t row = int32_t(controlInt(control, CTL_VALUE));
    if (row < 0 || size_t(row) >= state.pairs.size()) return;
    MapPair &pair = state.pairs[size_t(row)];
    pair.active = pair.active ? 0 : 1;
    control->draw(control, DR_REFRESH);
}

void onListClick(LWControl *control, void *data) {
    guardCallback(data, [&] {
        if (control && data) switchClickedPair(control, *static_cast<RunState *>(data));
    });
}
