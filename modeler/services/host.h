// The modeler as a host: the services a command looks up, over one object.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/globals.h"
#include "host/meshedit.h"
#include "host/panel.h"
#include "modeler/object/object.h"
#include "modeler/services/host_faults.h"

// An error box the command showed.
struct HostMessage {
    std::string line1;
    bool hasLine2 = false;
    std::string line2;
};

// What a command did in an edit with the values it read from one map: it
// reads a map's value at a point, then may write that value to another map
// at the same point, and clear it in the map it came from. The account of a
// run is taken from these, as the edit saw them happen.
struct ValueFlow {
    uint32_t held = 0;   // points where a read of the map found a value
    uint32_t moved = 0;  // ... whose value was written to another map and cleared here
    uint32_t copied = 0; // ... whose value was written to another map and stayed here
    // ... whose value took the place of a different one that the other map
    // held at the point when the edit began, and that no write of this edit
    // had changed yet
    uint32_t replaced = 0;
};

// What the mesh edits of one host did, for reports and tests.
struct EditStats {
    int editsOpened = 0;
    int editsKept = 0;
    int editsDiscarded = 0;
    long nameLookups = 0;     // map selections by name (not by handle)
    long fetchFailures = 0;   // maps whose values could not be read from their file
    long outOfMemory = 0;     // edit calls that failed for want of memory (answered as failures)
    size_t pointsOnPlane = 0; // points off x = 0 handed to the command at x = 0 (see planeTolerance)
    // The flows of the last edit kept, by map index in the primary layer
    // (a map no read touched has none); empty when no edit was kept.
    std::vector<ValueFlow> keptFlows;
};

struct MeshEdit;
struct Toolkit;

// The primary layer's maps of one type, in order, so that the command can
// list them by index in O(1) a name. Made again when the layer or its maps change.
struct MapCatalogue {
    const Layer *layer = nullptr;
    size_t mapCount = 0;
    LWID type = 0;
    std::vector<uint32_t> indices; // into layer->maps
};

struct Host {
    Object *object = nullptr;
    size_t primaryLayer = 0;       // index into object->layers
    std::string settingsDirectory; // what "Directory Info" answers for "Settings"
    // Points with |x| at most this are handed to a point scan at x = 0, so
    // that a seam left a little off the plane by mirroring counts as on it.
    // The points themselves keep their positions.
    double planeTolerance = 0;
    LWPanelFuncs *panels = nullptr; // "LWPanelServices"; null when there is no toolkit
    Toolkit *toolkit = nullptr;     // the toolkit behind panels, which creates its panels
    bool echoMessages = false;      // also print error boxes on stderr, in UTF-8
    std::vector<HostMessage> messages;
    EditStats stats;
    // Called now and then during a point scan with the points done and the total.
    std::function<void(size_t done, size_t total)> scanProgress;
    HostFaults faults;        // failures a test asks for; none by default
    MeshEdit *edit = nullptr; // the open edit, if any
    MapCatalogue catalogue;
};

// Makes host the one the services answer for while it lives. Hosts do not
// nest: the command's services have no context argument.
class ActiveHost {
  public:
    explicit ActiveHost(Host &host);
    ~ActiveHost();
    ActiveHost(const ActiveHost &) = delete;
    ActiveHost &operator=(const ActiveHost &) = delete;

  private:
    Host *previous;
};

// The host the services answer for now, or null.
Host *currentHost();

// The global-service lookup handed to activate.
void *hostGlobal(const char *serviceName, int useFlags);

// The primary layer of the active host, or null.
Layer *primaryLayer(Host &host);
