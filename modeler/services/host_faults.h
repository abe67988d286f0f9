// Failures a test makes the modeler answer a command with. A host answers a
// failure through its return codes: a service it does not offer is null, an
// edit it cannot begin is null, a panel it cannot make is null, an edit it
// cannot keep is discarded. One fault throws instead, throwAtCall, only to
// prove that the command's callback guards keep an exception from reaching
// the host: no host throws into a command.
#pragma once

#include <new>
#include <set>
#include <string>

struct HostFaults {
    std::set<std::string> withheld; // services the host does not offer
    bool failEditBegin = false;     // editBegin answers null
    bool discardEdits = false;      // done discards every edit, whatever error the command closes it with
    int createLimit = -1;           // panels that can still be created; -1 any number
    // When positive, the command's call of that number (from 1) into the
    // panel services, or the value write of that number in an edit, throws
    // std::bad_alloc, standing for an allocation that fails in the command.
    long throwAtCall = 0;
    long calls = 0;          // the command's calls counted so far
    bool threw = false;      // throwAtCall fired
    std::string threwInside; // where: the label of the handler running, "point scan", or empty
};

// Counts one call of the command; throws when it is the one throwAtCall names.
inline void countCall(HostFaults &faults, const std::string &inside) {
    if (++faults.calls != faults.throwAtCall) return;
    faults.threw = true;
    faults.threwInside = inside;
    throw std::bad_alloc();
}
