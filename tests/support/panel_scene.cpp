/*
 * Sets up a scene in which the real module runs on a given object, its panels driven by a parsed
 * script, and finds what those panels recorded. The constructor ties host, toolkit and script
 * together; runScript parses text into the scene's actions and only then runs the module. The
 * finders search the toolkit's history in the order panels were opened.
 */
#include "tests/support/panel_scene.h"

#include <gtest/gtest.h>

#include "modeler/services/loader.h"
#include "tests/support/paths.h"

const std::string kDialogTitle = "\x83\x76\x83\x8A\x83\x5A\x83\x62\x83\x67\x8D\xEC\x90\xAC";
const std::string kPresetNameLabel = "\x83\x76\x83\x8A\x83\x5A\x83\x62\x83\x67\x96\xBC";
const std::string kNewPresetEntry = " ( new ) ";

PanelScene::PanelScene(Object sceneObject) : object(std::move(sceneObject)) {
    // host keeps a pointer to this scene's own object member, so a copy would point at the
    // original's object.
    host.object = &object;
    host.settingsDirectory = settings.path();
    attachToolkit(host, toolkit);
    // The driver reads the script's actions, which runScript fills before each run.
    toolkit.driver = scriptedDriver(script);
}

int runScript(PanelScene &scene, const std::string &script) {
    std::string error;
    if (!parseScript(script, scene.script.actions, error)) {
        ADD_FAILURE() << "script: " << error;
        return -1;
    }
    int result = -1;
    if (!runSorvex(kModulePath, scene.host, 3, result, error)) {
        ADD_FAILURE() << error;
        return -1;
    }
    return result;
}

const PanelRecord *findPanel(const PanelScene &scene, const std::string &title, int ordinal) {
    for (const PanelRecord &panel : scene.toolkit.history) {
        // ordinal counts down on each match, so ordinal 2 returns the second panel with that
        // title; an ordinal of 0 or less never reaches zero and gives null.
        if (panel.title == title && --ordinal == 0) return &panel;
    }
    return nullptr;
}

const PanelRecord &optionsPanel(const PanelScene &scene) {
    // An empty static record lets the caller keep a reference after the failure is reported.
    static const PanelRecord none;
    if (scene.toolkit.history.empty()) {
        ADD_FAILURE() << "no panel was opened";
        return none;
    }
    return scene.toolkit.history[0];
}

const ControlRecord &controlOf(const PanelRecord &panel, ControlKind kind, int ordinal) {
    static const ControlRecord none;
    for (const ControlRecord &control : panel.controls) {
        // Counts down like findPanel, so ordinal 1 is the first control of that kind.
        if (control.setup.kind == kind && --ordinal == 0) return control;
    }
    ADD_FAILURE() << "no " << controlKindName(kind) << " on the panel";
    return none;
}

std::string settingsText(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return withLineEnds(text);
}
