// The preset popup: picking a preset fills the panel's controls, picking
// " ( new ) " asks for a name and appends the current settings.
#include "command/callback_guard.h"
#include "command/face.h"
#include "command/run_state.h"
#include "panel/panel.h"

// One entry more than the presets, because the last index is " ( new ) ". With two presets the
// popup has three entries, and index 2 asks for a new one.
int presetCount(void *data) {
    return guardCallback(data, 0,
                         [&] { return data ? int(static_cast<RunState *>(data)->presets.size()) + 1 : 0; });
}

static const char *nameOf(void *data, int index) {
    if (!data || index < 0) return nullptr;
    const RunState &state = *static_cast<RunState *>(data);
    if (size_t(index) < state.presets.size()) return state.presets[size_t(index)].name.c_str();
    // An index past the new entry answers null.
    return size_t(index) == state.presets.size() ? kNewPresetEntry : nullptr;
}

const char *presetName(void *data, int index) {
    return guardCallback(data, static_cast<const char *>(nullptr), [&] { return nameOf(data, index); });
}

// Fills the controls from the preset, and the state's direction and
// position as well: setting a choice calls no handler, and the update button
// must derive the pairs with the position the panel shows.
static void applyPreset(RunState &state, const Preset &preset) {
    setControlInt(panelReferences.directionChoice, CTL_VALUE, preset.direction);
    setControlInt(panelReferences.positionChoice, CTL_VALUE, preset.tokenPosition);
    setControlText(panelReferences.sourceEdit, preset.sourceToken);
    setControlText(panelReferences.targetEdit, preset.targetToken);
    // A preset's direction is a choice index, as currentSettings reads it from the choice, which
    // matches what state.direction holds while the panel is open.
    state.direction = preset.direction;
    state.tokenPosition = preset.tokenPosition;
}

static void pickPreset(LWControl *control, RunState &state) {
    intptr_t index = controlInt(control, CTL_VALUE);
    // The new entry: after a name is given, the popup is redrawn to show the added preset.
    if (index == intptr_t(state.presets.size())) {
        if (runPresetDialog(state)) control->draw(control, DR_REFRESH);
        return;
    }
    if (index < 0 || index >= intptr_t(state.presets.size())) return;
    Preset preset = state.presets[size_t(index)];
    applyPreset(state, preset);
}

void onPresetPicked(LWControl *control, void *data) {
    guardCallback(data, [&] {
        // Works only while the options panel is built, since applying a preset writes to its
        // controls.
        if (control && data && panelReferences.list) pickPreset(control, *static_cast<RunState *>(data));
    });
}

// Reads the controls, not the state, so tokens typed but not yet used by Update are saved too.
static Preset currentSettings(LWControl *nameEdit) {
    Preset preset;
    preset.direction = int32_t(controlInt(panelReferences.directionChoice, CTL_VALUE));
    preset.tokenPosition = int32_t(controlInt(panelReferences.positionChoice, CTL_VALUE));
    preset.name = controlText(nameEdit);
    preset.sourceToken = controlText(panelReferences.sourceEdit);
    preset.targetToken = controlText(panelReferences.targetEdit);
    return preset;
}

static bool workDialog(RunState &state, LWPanelFuncs &panels, LWPanelID dialog) {
    controlDescriptor.edit.type = LWT_EDIT;
    controlDescriptor.edit.width = 64;
    LWControl *nameEdit = panels.addControl(dialog, "EditControl", &controlDescriptor, kPresetNameLabel);
    // Cancel or a refused edit control adds nothing.
    if (!nameEdit || !panels.open(dialog, kModalPanel)) return false;
    state.presets.push_back(currentSettings(nameEdit));
    return true;
}

bool runPresetDialog(RunState &state) {
    // The dialog is made with the options panel's services, so it can run only while that panel is
    // open.
    LWPanelFuncs *panels = panelReferences.panels;
    if (!panels || !panelReferences.list) return false;
    LWPanelID dialog = panels->create(kPresetDialogTitle, nullptr);
    if (!dialog) return false;
    // A failure inside still destroys the dialog.
    bool added = false;
    // The dialog is destroyed whether workDialog returns or throws; the exception goes on to the
    // caller.
    try {
        added = workDialog(state, *panels, dialog);
    } catch (...) {
        panels->destroy(dialog);
        throw;
    }
    panels->destroy(dialog);
    return added;
}
