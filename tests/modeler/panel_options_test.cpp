// The options panel of the real module, operated by scripts: its controls,
// what OK and Cancel do with the settings file and the object, the update
// button and the map kind.
#include <gtest/gtest.h>

#include "tests/support/panel_scene.h"

namespace {

// kWeight maps here hold one value per point and kMorph maps three, as the paint calls below give
// them.
const LWID kWeight = LWVMAP_WGHT;
const LWID kMorph = LWVMAP_MORF;

// Points at x -1, 0 and 1 with the values 0.1, 0.2 and 0.3 in LeftArm.
Object armObject() {
    Object object = lineObject({-1, 0, 1});
    Layer &layer = object.layers[0];
    paint(layer, kWeight, "LeftArm", 0, {0.1f});
    paint(layer, kWeight, "LeftArm", 1, {0.2f});
    paint(layer, kWeight, "LeftArm", 2, {0.3f});
    return object;
}

// LeftArm as armObject has it, after a transfer towards the side of that sign.
MapContents armsMovedTowards(int sign) {
    // Trace for sign -1: RightArm takes the values of points 0 and 1 (x -1 and 0, values 0.1 and
    // 0.2), and LeftArm keeps points 1 and 2. The point on the plane therefore ends in both maps.
    // Sign 1 mirrors this.
    MapContents expected;
    if (sign < 0) {
        expected[{kWeight, "LeftArm"}] = {{1, {0.2f}}, {2, {0.3f}}};
        expected[{kWeight, "RightArm"}] = {{0, {0.1f}}, {1, {0.2f}}};
    } else {
        expected[{kWeight, "LeftArm"}] = {{0, {0.1f}}, {1, {0.2f}}};
        expected[{kWeight, "RightArm"}] = {{1, {0.2f}}, {2, {0.3f}}};
    }
    return expected;
}

TEST(OptionsPanel, ControlsInTheirOrderWithLabelsDescriptorsAndPositions) {
    struct Expected {
        ControlKind kind;
        std::string label;
        int type;
        int x, y;
        int width;
        std::vector<std::string> items;
    };
    // Eight controls in creation order, each given as kind, label bytes, descriptor type, x, y,
    // width and items. The popup shares its type with the two choices. The popup and the custom
    // popup sit at y 2, above the rows at y 27, 52, 77 and 102.
    const Expected expected[] = {
        {ControlKind::Choice,
         "\x83\x52\x83\x73\x81\x5B\x95\xFB\x8C\xFC\x28\x58\x8E\xB2\x29",
         9,
         4,
         27,
         0,
         {"\x81\x7C\x20\x81\xA9\x20\x81\x7B", "\x81\x7C\x20\x81\xA8\x20\x81\x7B"}},
        {ControlKind::Choice,
         "\x92\x75\x8A\xB7\x88\xCA\x92\x75",
         9,
         220,
         27,
         0,
         {"\x90\xDA\x93\xAA\x8E\xAB", "\x90\xDA\x94\xF6\x8E\xAB"}},
        {ControlKind::Edit, "\x8C\xB3\x83\x7D\x83\x62\x83\x76", 1, 4, 52, 32, {}},
        {ControlKind::Edit, "\x91\xCE\x8F\xDB\x83\x7D\x83\x62\x83\x76", 1, 240, 52, 32, {}},
        {ControlKind::Button, "\x8D\x58\x90\x56", 2, 4, 77, 0, {}},
        {ControlKind::MultiList, "\x92\x75\x82\xAB\x8A\xB7\x82\xA6\x88\xEA\x97\x97", 22, 4, 102, 450, {}},
        {ControlKind::Popup,
         "\x92\xB8\x93\x5F\x83\x7D\x83\x62\x83\x76\x83\x5E\x83\x43\x83\x76",
         9,
         4,
         2,
         75,
         {"\x83\x45\x83\x46\x83\x43\x83\x67", "\x83\x82\x81\x5B\x83\x74",
          "\x83\x58\x83\x7C\x83\x62\x83\x67"}},
        {ControlKind::CustomPopup, "\x83\x76\x83\x8A\x83\x5A\x83\x62\x83\x67", 18, 220, 2, 150, {}},
    };
    PanelScene scene(armObject());
    // A bare ok is enough, because the panel's record keeps each control's setup as the command
    // created it.
    ASSERT_EQ(runScript(scene, "ok"), 0);
    const PanelRecord &panel = optionsPanel(scene);
    EXPECT_EQ(panel.title, "Sorvex");
    EXPECT_EQ(panel.close, PanelClose::Ok);
    ASSERT_EQ(panel.controls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const ControlSetup &setup = panel.controls[i].setup;
        // Failures are traced with the control's number counted from 1.
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(setup.kind, expected[i].kind);
        EXPECT_EQ(setup.label, expected[i].label);
        EXPECT_EQ(setup.type, expected[i].type);
        EXPECT_EQ(panel.controls[i].x, expected[i].x);
        EXPECT_EQ(panel.controls[i].y, expected[i].y);
        EXPECT_EQ(setup.width, expected[i].width);
        EXPECT_EQ(setup.items, expected[i].items);
        // Only choices carry the vertical flag, and both must leave it at 0.
        if (setup.kind == ControlKind::Choice) {
            EXPECT_EQ(setup.vertical, 0);
        }
    }
    // Entry 5 of the table is the multi list, which shows 8 rows and starts at row 0.
    const ControlSetup &list = panel.controls[5].setup;
    EXPECT_EQ(list.visibleRows, 8);
    EXPECT_EQ(list.top, 0);
    // gtest evaluates the streamed message only when the check fails, so errors[0] is read only
    // when the vector has an entry.
    EXPECT_TRUE(scene.toolkit.errors.empty()) << scene.toolkit.errors[0];
}

TEST(OptionsPanel, StartsFromTheStoredSettings) {
    PanelScene scene(armObject());
    // The four fields are the source token, the target token, direction 1 and position 1. Both
    // choices show entry 1, and the map-kind popup, which the file does not name, starts at 0.
    writeFile(scene.settingsPath(), settingsText({"Le", "Ri", "1", "1"}));
    ASSERT_EQ(runScript(scene, "ok"), 0);
    const PanelRecord &panel = optionsPanel(scene);
    EXPECT_EQ(controlOf(panel, ControlKind::Choice, 1).value, 1);
    EXPECT_EQ(controlOf(panel, ControlKind::Choice, 2).value, 1);
    EXPECT_EQ(controlOf(panel, ControlKind::Edit, 1).text, "Le");
    EXPECT_EQ(controlOf(panel, ControlKind::Edit, 2).text, "Ri");
    EXPECT_EQ(controlOf(panel, ControlKind::Popup).value, 0);
}

TEST(OptionsPanel, DirectionShownAsItsChoiceAndGivenBackOnOk) {
    // Direction -1 shows as choice 0 and direction 1 as choice 1. With no file the command starts
    // from -1. The choice left on the panel is what OK writes back, and it is also the direction
    // the transfer follows.
    struct Case {
        const char *stored; // line 3 of the settings file; null for no file
        const char *script;
        int shown;
        const char *saved;
    } cases[] = {
        {nullptr, "ok", 0, "-1"},
        {"-1", "ok", 0, "-1"},
        {"1", "ok", 1, "1"},
        {nullptr, "pick ChoiceControl#1 1\nok", 1, "1"},
        {"1", "pick \"コピー方向(X軸)\" \"－ ← ＋\"\nok", 0, "-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        PanelScene scene(armObject());
        // Only the third field varies; the others stay at the defaults so the whole file can be
        // compared.
        if (c.stored) writeFile(scene.settingsPath(), settingsText({"Left", "Right", c.stored, "0"}));
        ASSERT_EQ(runScript(scene, c.script), 0);
        EXPECT_EQ(controlOf(optionsPanel(scene), ControlKind::Choice, 1).value, c.shown);
        EXPECT_EQ(readFile(scene.settingsPath()), settingsText({"Left", "Right", c.saved, "0"}));
        // The saved sign also decides which side's values the expected maps hold.
        EXPECT_EQ(contents(scene.layer()), armsMovedTowards(std::stoi(c.saved)));
    }
}

TEST(OptionsPanel, TokensEditedWithoutUpdateAreSavedButThePairsStay) {
    PanelScene scene(armObject());
    // The typed tokens reach the file. The list, though, was built from the starting tokens and is
    // not rebuilt without the update button, so the transfer still runs LeftArm to RightArm.
    ASSERT_EQ(runScript(scene, "type \"元マップ\" \"Arm\"\ntype EditControl#2 \"Leg\"\nok"), 0);
    EXPECT_EQ(readFile(scene.settingsPath()), settingsText({"Arm", "Leg", "-1", "0"}));
    EXPECT_EQ(controlOf(optionsPanel(scene), ControlKind::MultiList).rows,
              (Rows{{"v", "LeftArm", "RightArm"}}));
    EXPECT_EQ(contents(scene.layer()), armsMovedTowards(-1));
}

TEST(OptionsPanel, MorphPickedWithoutUpdateTransfersMorphsUnderTheWeightNames) {
    // Trace with direction -1: the LeftArm morph value at x -1 moves into a new three-value
    // RightArm morph and leaves an empty LeftArm morph. The LeftArm weight is untouched, and
    // LeftLeg is not moved because the list still holds only the pair found at start.
    Object object = lineObject({-1, 1});
    Layer &layer = object.layers[0];
    paint(layer, kWeight, "LeftArm", 0, {0.5f});
    paint(layer, kMorph, "LeftArm", 0, {1, 2, 3});
    paint(layer, kMorph, "LeftLeg", 0, {4, 5, 6});
    PanelScene scene(std::move(object));
    ASSERT_EQ(runScript(scene, "pick \"頂点マップタイプ\" \"モーフ\"\nok"), 0);

    MapContents expected;
    expected[{kWeight, "LeftArm"}] = {{0, {0.5f}}};
    expected[{kMorph, "LeftArm"}] = {};
    expected[{kMorph, "LeftLeg"}] = {{0, {4, 5, 6}}};
    expected[{kMorph, "RightArm"}] = {{0, {1, 2, 3}}};
    EXPECT_EQ(contents(scene.layer()), expected);
    const VertexMap *made = findMap(scene.layer(), kMorph, "RightArm");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->dimension, 3);
}

TEST(OptionsPanel, UpdateListsTheMapsOfThePickedKindAllSwitchedOn) {
    // Each script's last list change is an update press. So whatever was switched off before it,
    // the rebuilt list holds every morph pair switched on.
    const char *scripts[] = {
        "pick \"頂点マップタイプ\" 1\npress \"更新\"\nok",
        "check-off \"置き換え一覧\" LeftArm\npick PopupControl#1 1\npress \"更新\"\nok",
        "pick PopupControl#1 1\npress 更新\ncheck-off 置き換え一覧 LeftFace\npress ButtonControl#1\nok",
    };
    for (const char *script : scripts) {
        SCOPED_TRACE(script);
        Object object = lineObject({-1, 1});
        Layer &layer = object.layers[0];
        paint(layer, kWeight, "LeftArm", 0, {0.5f});
        paint(layer, kMorph, "LeftFace", 0, {1, 2, 3});
        paint(layer, kMorph, "RightFace", 1, {7, 8, 9});
        paint(layer, kMorph, "LeftBrow", 1, {4, 5, 6});
        PanelScene scene(std::move(object));
        ASSERT_EQ(runScript(scene, script), 0);
        const ControlRecord &list = controlOf(optionsPanel(scene), ControlKind::MultiList);
        EXPECT_EQ(list.rows, (Rows{{"v", "LeftFace", "RightFace"}, {"v", "LeftBrow", "RightBrow"}}));
        // LeftFace's value at x -1 joins RightFace, which keeps its own value at x 1. LeftBrow's
        // only value sits at x 1, on the side that keeps it, so no RightBrow map is made. The
        // weight map is left alone.
        MapContents expected;
        expected[{kWeight, "LeftArm"}] = {{0, {0.5f}}};
        expected[{kMorph, "LeftFace"}] = {};
        expected[{kMorph, "RightFace"}] = {{0, {1, 2, 3}}, {1, {7, 8, 9}}};
        expected[{kMorph, "LeftBrow"}] = {{1, {4, 5, 6}}};
        EXPECT_EQ(contents(scene.layer()), expected);
    }
}

TEST(OptionsPanel, CancelLeavesTheSettingsFileAndTheObjectAsTheyWere) {
    // Nine fields: the four current settings, followed by one preset named Stored with its own
    // tokens, direction and position.
    const std::string stored =
        settingsText({"Left", "Right", "-1", "0", "Stored", "Left", "Right", "1", "1"});
    // The cases include confirming the preset dialog, or picking a preset, before cancelling the
    // main panel. None of them may write the file or open an edit.
    struct Case {
        bool withFile;
        const char *script;
    } cases[] = {
        {true, "cancel"},
        {false, "cancel"},
        {true, "press \"更新\"\ncancel"},
        {true, "type \"対象マップ\" \"Links\"\npress \"更新\"\ncheck-off \"置き換え一覧\" LeftArm\ncancel"},
        {true, "pick \"プリセット\" 1\ntype \"プリセット名\" \"Added\"\nok\ncancel"},
        {false, "pick \"プリセット\" \" ( new ) \"\nok\ncancel"},
        {true, "pick \"プリセット\" \"Stored\"\npress \"更新\"\ncancel"},
        {true, "pick \"頂点マップタイプ\" 2\npick ChoiceControl#1 1\ncancel"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        PanelScene scene(armObject());
        if (c.withFile) writeFile(scene.settingsPath(), stored);
        MapContents before = contents(scene.layer());
        ASSERT_EQ(runScript(scene, c.script), 0);
        EXPECT_EQ(optionsPanel(scene).close, PanelClose::Cancel);
        if (c.withFile)
            EXPECT_EQ(readFile(scene.settingsPath()), stored);
        else
            EXPECT_FALSE(fileExists(scene.settingsPath()));
        EXPECT_EQ(contents(scene.layer()), before);
        EXPECT_EQ(scene.host.stats.editsOpened, 0);
        EXPECT_TRUE(scene.toolkit.errors.empty());
    }
}

TEST(OptionsPanel, EmptyPairListStillSavesAndOpensAndClosesTheEdit) {
    Object object = lineObject({-1, 0, 1});
    // ArmLeft forms no pair with the default tokens, so the list is empty. OK still saves the
    // defaults and opens and keeps one edit that changes no value.
    paint(object.layers[0], kWeight, "ArmLeft", 0, {0.5f});
    PanelScene scene(std::move(object));
    MapContents before = contents(scene.layer());
    ASSERT_EQ(runScript(scene, "ok"), 0);
    const ControlRecord &list = controlOf(optionsPanel(scene), ControlKind::MultiList);
    EXPECT_EQ(list.headings, (std::vector<std::string>{" ", "source", "dist"}));
    EXPECT_TRUE(list.rows.empty());
    EXPECT_EQ(readFile(scene.settingsPath()), settingsText({"Left", "Right", "-1", "0"}));
    EXPECT_EQ(scene.host.stats.editsOpened, 1);
    EXPECT_EQ(scene.host.stats.editsKept, 1);
    EXPECT_EQ(contents(scene.layer()), before);
}

TEST(OptionsPanel, WithoutAPanelNothingIsSavedOrEdited) {
    // Both ways of having no panel, a withheld service and a create limit of 0, must end the
    // command before any panel, file or edit.
    for (bool withhold : {true, false}) {
        SCOPED_TRACE(withhold ? "no panel service" : "panel not created");
        PanelScene scene(armObject());
        if (withhold)
            scene.host.faults.withheld.insert("LWPanelServices");
        else
            scene.host.faults.createLimit = 0;
        MapContents before = contents(scene.layer());
        ASSERT_EQ(runScript(scene, "ok"), 0);
        EXPECT_TRUE(scene.toolkit.history.empty());
        EXPECT_FALSE(fileExists(scene.settingsPath()));
        EXPECT_EQ(scene.host.stats.editsOpened, 0);
        EXPECT_EQ(contents(scene.layer()), before);
    }
}

TEST(OptionsPanel, ScriptErrorsAreReportedAndCancelEveryOpenPanel) {
    // Each bad or unmatched action yields one error naming its line. Every panel recorded so far,
    // the preset dialog included, closes as Error, and nothing is saved or edited.
    struct Case {
        const char *script;
        std::string error;
        size_t panels;
    } cases[] = {
        {"press \"Nope\"\nok", "line 1: press: no control \"Nope\" on panel \"Sorvex\"", 1},
        {"", "line 1: the script ended while panel \"Sorvex\" was open", 1},
        {"type \"更新\" \"x\"\nok", "line 1: type: 更新: a ButtonControl cannot take that", 1},
        {"pick ChoiceControl#1 2\nok", "line 1: pick: ChoiceControl#1: no entry 2 (it has 2)", 1},
        {"pick EditControl#3 0", "line 1: pick: no control \"EditControl#3\" on panel \"Sorvex\"", 1},
        {"pick \"置換位置\" \"接頭\"", "line 1: pick: 置換位置: no entry \"接頭\"", 1},
        {"\ncheck-off \"置き換え一覧\" \"LeftLeg\"\nok",
         "line 2: check-off: 置き換え一覧: no row reads \"LeftLeg\"", 1},
        {"pick \"プリセット\" 0\ntype \"プリセット名\" \"A\"",
         "line 2: the script ended while panel \"プリセット作成\" was open", 2},
        {"pick \"プリセット\" 0\npress \"更新\"\nok\nok",
         "line 2: press: no control \"更新\" on panel \"プリセット作成\"", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        PanelScene scene(armObject());
        MapContents before = contents(scene.layer());
        ASSERT_EQ(runScript(scene, c.script), 0);
        EXPECT_EQ(scene.toolkit.errors, std::vector<std::string>{c.error});
        ASSERT_EQ(scene.toolkit.history.size(), c.panels);
        for (const PanelRecord &panel : scene.toolkit.history)
            EXPECT_EQ(panel.close, PanelClose::Error);
        EXPECT_FALSE(fileExists(scene.settingsPath()));
        EXPECT_EQ(scene.host.stats.editsOpened, 0);
        EXPECT_EQ(contents(scene.layer()), before);
    }
}

TEST(OptionsPanel, ActionsAfterThePanelClosedWriteNothing) {
    // A second close, or any action after OK or Cancel, is one error that turns the panel's close
    // into Error, so even a script that confirmed first saves nothing. The last case ends its
    // first line with CRLF.
    for (const char *script : {"ok\ncancel", "ok\nok", "cancel\nok", "ok\r\npress \"更新\""}) {
        SCOPED_TRACE(script);
        PanelScene scene(armObject());
        MapContents before = contents(scene.layer());
        ASSERT_EQ(runScript(scene, script), 0);
        EXPECT_EQ(scene.toolkit.errors.size(), 1u);
        EXPECT_EQ(optionsPanel(scene).close, PanelClose::Error);
        EXPECT_FALSE(fileExists(scene.settingsPath()));
        EXPECT_EQ(scene.host.stats.editsOpened, 0);
        EXPECT_EQ(contents(scene.layer()), before);
    }
}

TEST(OptionsPanel, TypedDoubleByteTokenIsCutBeforeTheCharacterThatDoesNotFit) {
    std::string typed, kept; // あ, 130 and 129 times: 260 and 258 bytes in CP932
    for (int i = 0; i < 130; ++i)
        typed += "あ";
    for (int i = 0; i < 129; ++i)
        kept += "\x82\xA0";
    PanelScene scene(armObject());
    // Each UTF-8 あ of the script becomes two CP932 bytes. At most 259 bytes come back, and the
    // 130th character would need bytes 259 and 260, so it is dropped whole.
    ASSERT_EQ(runScript(scene, "type \"対象マップ\" \"" + typed + "\"\nok"), 0);
    EXPECT_EQ(readFile(scene.settingsPath()), settingsText({"Left", kept, "-1", "0"}));
}

TEST(OptionsPanel, TypedTokenIsReadBackAsAtMost259Bytes) {
    const std::string long259(259, 'A');
    Object object = lineObject({-1, 1});
    paint(object.layers[0], kWeight, long259 + "Arm", 0, {0.5f});
    PanelScene scene(std::move(object));
    // Trace: the 300 typed A are read back as 259 and become the source token. That pairs the map
    // named with 259 A plus Arm with RightArm, and the file keeps the 259 bytes.
    std::string script = "type \"元マップ\" \"" + std::string(300, 'A') + "\"\npress \"更新\"\nok";
    ASSERT_EQ(runScript(scene, script), 0);
    EXPECT_EQ(controlOf(optionsPanel(scene), ControlKind::MultiList).rows,
              (Rows{{"v", long259 + "Arm", "RightArm"}}));
    EXPECT_EQ(readFile(scene.settingsPath()), settingsText({long259, "Right", "-1", "0"}));
}

} // namespace
