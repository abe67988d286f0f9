// The edge of every function the module hands the host (handlers, list and
// popup callbacks, the scan callback): nothing may unwind into the host.
#pragma once

#include "command/run_state.h"

// Runs the body of a callback. When it throws, the state given as the
// callback's user data (if any) is marked failed, so that the command ends
// as a Cancel, and the callback answers nothing: the value given, or none.
template <typename Result, typename Body>
Result guardCallback(void *data, Result nothing, Body &&body) noexcept {
    try {
        return body();
    } catch (...) {
        if (data) static_cast<RunState *>(data)->failed = true;
        return nothing;
    }
}

template <typename Body> void guardCallback(void *data, Body &&body) noexcept {
    try {
        body();
    } catch (...) {
        if (data) static_cast<RunState *>(data)->failed = true;
    }
}
