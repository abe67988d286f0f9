// Every callback of the module (the handlers the toolkit calls while the
// panel is open, and the scan callback) failing inside, as an allocation
// would: the host goes on, the object stays as it was, and so does the
// settings file unless the command had saved it before the failure.
#include <gtest/gtest.h>

#include "tests/support/panel_scene.h"

namespace {

const std::string kSettings = settingsText({"Left", "Right", "-1", "0", "Set1", "Left", "Right", "1", "1"});

// LeftArm on both sides of the plane and on it: a confirmed run moves values.
Object armLine() {
    Object object = lineObject({-2, -1, 0, 1, 2});
    for (uint32_t i = 0; i < 5; ++i)
        paint(object.layers[0], LWVMAP_WGHT, "LeftArm", i, {0.1f * float(i + 1)});
    return object;
}

struct Door {
    const char *name;
    std::string script;
    std::string label; // the CP932 label of the control whose handler is the door; empty for the scan
};

// Each script confirms the panel; without a failure the run changes the
// object, and the settings file unless the door is the scan (the file is
// written before the edit).
const Door kDoors[] = {
    {"onKindPicked", "type EditControl#2 \"Right2\"\npick PopupControl#1 0\nok",
     "\x92\xB8\x93\x5F\x83\x7D\x83\x62\x83\x76\x83\x5E\x83\x43\x83\x76"},
    {"onDirectionPicked", "type EditControl#2 \"Right2\"\npick ChoiceControl#1 0\nok",
     "\x83\x52\x83\x73\x81\x5B\x95\xFB\x8C\xFC\x28\x58\x8E\xB2\x29"},
    {"onPositionPicked", "type EditControl#2 \"Right2\"\npick ChoiceControl#2 0\nok",
     "\x92\x75\x8A\xB7\x88\xCA\x92\x75"},
    {"onUpdate", "type EditControl#2 \"Right2\"\npress ButtonControl#1\nok", "\x8D\x58\x90\x56"},
    {"onListClick",
     "type EditControl#2 \"Right2\"\nclick MultiListBoxControl#1 0 1\nclick MultiListBoxControl#1 0 1\nok",
     "\x92\x75\x82\xAB\x8A\xB7\x82\xA6\x88\xEA\x97\x97"},
    {"onPresetPicked, a preset", "pick CustomPopupControl#1 0\nok",
     "\x83\x76\x83\x8A\x83\x5A\x83\x62\x83\x67"},
    {"onPresetPicked, the preset dialog", "pick CustomPopupControl#1 1\ntype EditControl#1 \"Mine\"\nok\nok",
     "\x83\x76\x83\x8A\x83\x5A\x83\x62\x83\x67"},
    {"transferPoint", "ok", ""},
};

struct Outcome {
    int result = -1;
    bool threw = false;      // the injected failure fired
    bool insideDoor = false; // ... inside the door's handler, or the scan for the scan's door
    bool inScan = false;     // ... inside the scan, after the settings were saved
    bool objectKept = false;
    bool settingsKept = false;
    bool hostSettled = false; // no exception reached it, no panel or edit left open, no edit kept
};

// Runs the door's script with the failure injected at the command's call n
// into the host (panel services and value writes); n = 0 injects none.
Outcome runDoor(const Door &door, long n) {
    PanelScene scene(armLine());
    writeFile(scene.settingsPath(), kSettings);
    MapContents before = contents(scene.layer());
    scene.host.faults.throwAtCall = n;
    Outcome outcome;
    outcome.result = runScript(scene, door.script);
    outcome.threw = scene.host.faults.threw;
    outcome.inScan = scene.host.faults.threwInside == "point scan";
    outcome.insideDoor = door.label.empty() ? outcome.inScan : scene.host.faults.threwInside == door.label;
    outcome.objectKept = contents(scene.layer()) == before;
    outcome.settingsKept = readFile(scene.settingsPath()) == kSettings;
    // A panel whose destroy was the failing call stays, closed.
    outcome.hostSettled =
        !scene.host.edit && scene.host.stats.editsKept == 0 && scene.toolkit.escapedExceptions == 0;
    for (const auto &panel : scene.toolkit.panels)
        outcome.hostSettled = outcome.hostSettled && !panel->isOpen;
    return outcome;
}

TEST(Doors, AFailureInsideAnyDoorLeavesTheObjectAndTheSettingsAsTheyWere) {
    const long kMostCalls = 1000;
    for (const Door &door : kDoors) {
        SCOPED_TRACE(door.name);
        Outcome clean = runDoor(door, 0);
        ASSERT_EQ(clean.result, 0);
        ASSERT_FALSE(clean.objectKept) << "the script must change the object when nothing fails";
        ASSERT_EQ(clean.settingsKept, door.label.empty());

        // A failure at every call in turn, until one comes after the last.
        int inside = 0;
        for (long n = 1; n < kMostCalls; ++n) {
            Outcome failed = runDoor(door, n);
            if (!failed.threw) break;
            SCOPED_TRACE(n);
            inside += failed.insideDoor;
            EXPECT_EQ(failed.result, 0);
            EXPECT_TRUE(failed.objectKept);
            // The settings are saved before the edit: a failure in the scan
            // leaves them as the script made them.
            EXPECT_EQ(failed.settingsKept, !failed.inScan || door.label.empty());
            EXPECT_TRUE(failed.hostSettled);
        }
        EXPECT_GT(inside, 0) << "no failure fell inside the door";
    }
}

} // namespace
