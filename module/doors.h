// The edge of every function the module hands the host (handlers, list and
// popup callbacks, the scan callback): nothing may unwind into the host.
#pragma once

#include "module/run_state.h"

// Runs the body of a door. When it throws, the state given as the door's
// user data (if any) is marked failed, so that the command ends as a
// Cancel, and the door answers nothing: the value given, or no value.
template <typename Result, typename Body> Result atDoor(void *data, Result nothing, Body &&body) noexcept {
    try {
        return body();
    } catch (...) {
        if (data) static_cast<RunState *>(data)->failed = true;
        return nothing;
    }
}

template <typename Body> void atDoor(void *data, Body &&body) noexcept {
    try {
        body();
    } catch (...) {
        if (data) static_cast<RunState *>(data)->failed = true;
    }
}
