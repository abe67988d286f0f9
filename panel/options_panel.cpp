// The modal options panel: direction, token position, tokens, map kind, the
// replacement list and the preset popup.
#include <cassert>

#include "command/callback_guard.h"
#include "command/face.h"
#include "command/run_state.h"
#include "pairing/pairing.h"
#include "panel/panel.h"

// Handles of the eight controls, filled by addControls. They belong to the panel and are not used
// after closePanel destroys it.
struct OptionsControls {
    LWControl *directionChoice;
    LWControl *positionChoice;
    LWControl *sourceEdit;
    LWControl *targetEdit;
    LWControl *updateButton;
    LWControl *list;
    LWControl *kindPopup;
    LWControl *presetPopup;
};

// Each add helper overwrites the shared controlDescriptor and then adds the control at once, so
// the filling and the addControl call must stay together.
static LWControl *addChoice(LWPanelFuncs &panels, LWPanelID panel, const char *const *items,
                            const char *label) {
    controlDescriptor.choice.type = LWT_CHOICE;
    controlDescriptor.choice.items = items;
    controlDescriptor.choice.vertical = 0;
    return panels.addControl(panel, "ChoiceControl", &controlDescriptor, label);
}

static LWControl *addEdit(LWPanelFuncs &panels, LWPanelID panel, const char *label) {
    controlDescriptor.edit.type = LWT_EDIT;
    controlDescriptor.edit.width = 32;
    return panels.addControl(panel, "EditControl", &controlDescriptor, label);
}

static LWControl *addButton(LWPanelFuncs &panels, LWPanelID panel, const char *label) {
    controlDescriptor.button.type = LWT_BUTTON;
    return panels.addControl(panel, "ButtonControl", &controlDescriptor, label);
}

// The list's rows, cells and column widths come from the list_view callbacks, which read the pairs
// of the RunState.
static LWControl *addList(LWPanelFuncs &panels, LWPanelID panel, const char *label) {
    controlDescriptor.multiList.type = LWT_MLIST;
    controlDescriptor.multiList.width = 450;
    controlDescriptor.multiList.visibleRows = 8;
    controlDescriptor.multiList.top = 0;
    controlDescriptor.multiList.count = listCount;
    controlDescriptor.multiList.cell = listCell;
    controlDescriptor.multiList.columnWidth = listColumnWidth;
    return panels.addControl(panel, "MultiListBoxControl", &controlDescriptor, label);
}

static LWControl *addPopup(LWPanelFuncs &panels, LWPanelID panel, const char *const *items,
                           const char *label) {
    controlDescriptor.popup.type = LWT_CHOICE;
    controlDescriptor.popup.items = items;
    controlDescriptor.popup.width = 75;
    return panels.addControl(panel, "PopupControl", &controlDescriptor, label);
}

static LWControl *addCustomPopup(LWPanelFuncs &panels, LWPanelID panel, const char *label) {
    controlDescriptor.customPopup.type = LWT_CUSTPOPUP;
    controlDescriptor.customPopup.width = 150;
    controlDescriptor.customPopup.count = presetCount;
    controlDescriptor.customPopup.name = presetName;
    return panels.addControl(panel, "CustomPopupControl", &controlDescriptor, label);
}

static const char *label(OptionsControl control) {
    return kOptionsControls[control].label;
}

// Adds the eight controls in their order; false when the toolkit refused one.
static bool addControls(LWPanelFuncs &panels, LWPanelID panel, OptionsControls &controls) {
    controls.directionChoice = addChoice(panels, panel, kDirectionItems, label(kDirectionChoice));
    controls.positionChoice = addChoice(panels, panel, kPositionItems, label(kPositionChoice));
    controls.sourceEdit = addEdit(panels, panel, label(kSourceEdit));
    controls.targetEdit = addEdit(panels, panel, label(kTargetEdit));
    controls.updateButton = addButton(panels, panel, label(kUpdateButton));
    controls.list = addList(panels, panel, label(kPairList));
    controls.kindPopup = addPopup(panels, panel, kKindItems, label(kKindPopup));
    controls.presetPopup = addCustomPopup(panels, panel, label(kPresetPopup));
    // Controls added before a refused one are left to closePanel, which destroys the panel they
    // are on.
    return controls.directionChoice && controls.positionChoice && controls.sourceEdit &&
           controls.targetEdit && controls.updateButton && controls.list && controls.kindPopup &&
           controls.presetPopup;
}

static void setInitialValues(RunState &state, const OptionsControls &controls) {
    // The state's -1/+1 direction becomes the choice index and stays an index while the panel is
    // open; readConfirmedValues converts it back after OK.
    state.direction = choiceFromDirection(state.direction);
    setControlInt(controls.directionChoice, CTL_VALUE, state.direction);
    setControlInt(controls.positionChoice, CTL_VALUE, state.tokenPosition);
    setControlText(controls.sourceEdit, state.sourceToken);
    setControlText(controls.targetEdit, state.targetToken);
    // The map kind is shown as its raw index; collectMapNames clamps an out-of-range kind to
    // weights.
    setControlInt(controls.kindPopup, CTL_VALUE, state.mapKind);
}

// The state becomes the control's user data, so the handler receives it as data.
static void wire(LWControl *control, LWPanHookFunc handler, RunState &state) {
    setControlPointer(control, CTL_USERDATA, &state);
    setControlPointer(control, CTL_USEREVENT, reinterpret_cast<void *>(handler));
}

static void wireHandlers(RunState &state, const OptionsControls &controls) {
    wire(controls.list, onListClick, state);
    wire(controls.updateButton, onUpdate, state);
    wire(controls.directionChoice, onDirectionPicked, state);
    wire(controls.positionChoice, onPositionPicked, state);
    wire(controls.kindPopup, onKindPicked, state);
    wire(controls.presetPopup, onPresetPicked, state);
}

static void place(LWControl *control, int x, int y) {
    setControlInt(control, CTL_X, x);
    setControlInt(control, CTL_Y, y);
}

// Rows are 25 units apart: the kind and preset popups on top, then the two choices, the token
// edits, the update button, and the list at the bottom.
static void placeControls(const OptionsControls &controls) {
    place(controls.kindPopup, 4, 2);
    place(controls.presetPopup, 220, 2);
    place(controls.directionChoice, 4, 27);
    place(controls.positionChoice, 220, 27);
    place(controls.sourceEdit, 4, 52);
    place(controls.targetEdit, 240, 52);
    place(controls.updateButton, 4, 77);
    place(controls.list, 4, 102);
}

static void readConfirmedValues(RunState &state, const OptionsControls &controls) {
    // The choice index (0 or 1) is turned back into a direction. The tokens come from the edits,
    // so text typed without pressing Update still counts.
    state.direction = directionFromChoice(int32_t(controlInt(controls.directionChoice, CTL_VALUE)));
    state.tokenPosition = int32_t(controlInt(controls.positionChoice, CTL_VALUE));
    state.sourceToken = controlText(controls.sourceEdit);
    state.targetToken = controlText(controls.targetEdit);
    // The raw popup index is kept; checkedMapKind guards its later use as a table index.
    state.mapKind = int32_t(controlInt(controls.kindPopup, CTL_VALUE));
}

// Builds the panel's controls, runs it and reads it after OK; 1 after OK.
static int workPanel(RunState &state, LWPanelFuncs &panels, LWPanelID panel) {
    OptionsControls controls;
    // Nothing is read into the state when a control is missing; runOptionsPanel still destroys the
    // panel.
    if (!addControls(panels, panel, controls)) return 0;
    setInitialValues(state, controls);
    wireHandlers(state, controls);
    // The references must be set before open, because the handlers that use them run only while
    // the blocking panel is open.
    panelReferences.list = controls.list;
    panelReferences.sourceEdit = controls.sourceEdit;
    panelReferences.targetEdit = controls.targetEdit;
    panelReferences.directionChoice = controls.directionChoice;
    panelReferences.positionChoice = controls.positionChoice;
    placeControls(controls);

    // After a handler failed, OK counts as Cancel: the state may be half changed.
    if (!panels.open(panel, kModalPanel) || state.failed) return 0;
    readConfirmedValues(state, controls);
    return 1;
}

// The references are cleared before the panel is destroyed, so no later handler or dialog reaches
// its controls.
static void closePanel(LWPanelFuncs &panels, LWPanelID panel) {
    panelReferences = PanelReferences{};
    panels.destroy(panel);
}

int runOptionsPanel(RunState &state, GlobalFunc global) {
    assert(global && "the command looks its services up through the host's global function");
    // Without the panel services no panel can be shown, and the answer is 0, as after Cancel.
    auto *panels = static_cast<LWPanelFuncs *>(global(LWPANELFUNCS_GLOBAL, 0));
    if (!panels) return 0;
    // References left from an earlier run are cleared; only panels is known before the controls
    // exist.
    panelReferences = PanelReferences{};
    panelReferences.panels = panels;
    LWPanelID panel = panels->create(kPanelTitle, nullptr);
    if (!panel) {
        panelReferences = PanelReferences{};
        return 0;
    }
    // A failure of the command's own calls still destroys the panel.
    int result = 0;
    // The panel is destroyed on every path out of workPanel, a thrown exception included, which
    // then goes on to the caller.
    try {
        result = workPanel(state, *panels, panel);
    } catch (...) {
        closePanel(*panels, panel);
        throw;
    }
    closePanel(*panels, panel);
    return result;
}

// Stores the raw choice index, so state.direction holds an index, not -1/+1, while the panel is
// open.
void onDirectionPicked(LWControl *control, void *data) {
    guardCallback(data, [&] {
        if (control && data)
            static_cast<RunState *>(data)->direction = int32_t(controlInt(control, CTL_VALUE));
    });
}

void onPositionPicked(LWControl *control, void *data) {
    guardCallback(data, [&] {
        if (control && data)
            static_cast<RunState *>(data)->tokenPosition = int32_t(controlInt(control, CTL_VALUE));
    });
}

// Stores the popup's index; Update then scans the maps of this kind.
void onKindPicked(LWControl *control, void *data) {
    guardCallback(data, [&] {
        if (control && data) static_cast<RunState *>(data)->mapKind = int32_t(controlInt(control, CTL_VALUE));
    });
}

// The tokens are read from the edits, which have no handler of their own. The map names of the
// current kind are then scanned again and the pairs rebuilt from scratch, replacing the list's
// check marks, before the list is redrawn.
static void updatePairs(RunState &state) {
    state.sourceToken = controlText(panelReferences.sourceEdit);
    state.targetToken = controlText(panelReferences.targetEdit);
    collectMapNames(state);
    buildPairs(state);
    panelReferences.list->draw(panelReferences.list, DR_REFRESH);
}

// panelReferences.list is null unless the panel has been built, so a call outside an open panel
// does nothing.
void onUpdate(LWControl *, void *data) {
    guardCallback(data, [&] {
        if (data && panelReferences.list) updatePairs(*static_cast<RunState *>(data));
    });
}
