#include "module/activate.h"

#include <cassert>

#include "command/run_state.h"
#include "pairing/pairing.h"
#include "panel/panel.h"
#include "settings/settings.h"
#include "transfer/transfer.h"

static const int kSupportedVersion = 3;
static const EDError kEditAbandoned = 1;

static void transferSides(RunState &state, LWModCommand &local) {
    state.edit = local.editBegin(0, 0, 0);
    if (!state.edit) return;
    state.edit->pointScan(state.edit->state, transferPoint, &state, EDLAYER_PRIMARY);
    MeshEditOp *edit = state.edit;
    state.edit = nullptr;
    // A point that failed leaves the edit half done: the host discards it.
    edit->done(edit->state, state.failed ? kEditAbandoned : EDERR_NONE, 0);
}

static int runCommand(RunState &state, LWMessageFuncs &messages, LWModCommand &local) {
    loadSettings(state);
    state.mapKind = kWeightMaps;
    collectMapNames(state);
    if (state.mapNames.empty()) {
        messages.error(kNoWeightMapsMessage, nullptr);
        return 0;
    }
    buildPairs(state);
    if (!runOptionsPanel(state, state.global)) return 0;
    saveSettings(state);
    transferSides(state, local);
    return 0;
}

int activate(int version, GlobalFunc global, void *local, void *) {
    assert(global && local && "the host hands a command its global function and its edit record");
    auto *messages = static_cast<LWMessageFuncs *>(global(LWMESSAGEFUNCS_GLOBAL, 0));
    RunState state;
    if (version != kSupportedVersion) return 1;
    if (!messages) return 2;
    state.global = global;
    // Nothing may unwind into the host: a failure (out of memory, say) ends
    // the command, and an open edit is closed with an error so the host
    // discards it.
    try {
        return runCommand(state, *messages, *static_cast<LWModCommand *>(local));
    } catch (...) {
        if (state.edit) state.edit->done(state.edit->state, kEditAbandoned, 0);
        return 0;
    }
}
