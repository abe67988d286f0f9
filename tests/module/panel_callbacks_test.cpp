// The panel's callbacks and texts called directly, with the modeler's
// toolkit standing in for the host's.
#include <gtest/gtest.h>

#include <new>

#include "modeler/toolkit/toolkit.h"
#include "command/callback_guard.h"
#include "command/run_state.h"
#include "panel/panel.h"
#include "tests/support/fixtures.h"

namespace {

// Builds a state with two pairs and two presets. The first pair keeps the active flag that MapPair
// starts with, and the second is a copy of it with active cleared and names changed. The list
// callbacks show that flag in column 0.
RunState twoPairState() {
    RunState state;
    MapPair on;
    on.sourceName = "LeftArm";
    on.targetName = "RightArm";
    MapPair off = on;
    off.active = 0;
    off.sourceName = "LeftLeg";
    off.targetName = "RightLeg";
    state.pairs = {on, off};
    Preset first;
    first.name = "First";
    Preset second;
    second.name = "Second";
    state.presets = {first, second};
    return state;
}

// Row -1 is the heading row. Column 0 shows "v" for an active pair and " " for an inactive one.
// Any column past 2, any negative column, and any row outside 0..count-1 (1 << 30 included) give
// null.
TEST(ListView, CellsByRowAndColumn) {
    RunState state = twoPairState();
    struct Case {
        int row, column;
        const char *text; // null for no text
    } cases[] = {
        {-1, 0, " "},     {-1, 1, "source"}, {-1, 2, "dist"},    {-1, 3, nullptr},
        {0, 0, "v"},      {0, 1, "LeftArm"}, {0, 2, "RightArm"}, {0, 3, nullptr},
        {0, -1, nullptr}, {1, 0, " "},       {1, 1, "LeftLeg"},  {1, 2, "RightLeg"},
        {2, 0, nullptr},  {2, 1, nullptr},   {-2, 1, nullptr},   {1 << 30, 0, nullptr},
    };
    EXPECT_EQ(listCount(&state), 2);
    for (const Case &c : cases) {
        const char *cell = listCell(&state, c.row, c.column);
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
        // A null expectation compares pointers, because EXPECT_STREQ would treat two nulls as
        // equal without saying which case it is.
        if (!c.text)
            EXPECT_EQ(cell, nullptr);
        else
            EXPECT_STREQ(cell, c.text);
    }
}

// Headings are answered even when there are no rows.
TEST(ListView, EmptyListHasHeadingsOnly) {
    RunState state;
    EXPECT_EQ(listCount(&state), 0);
    EXPECT_STREQ(listCell(&state, -1, 1), "source");
    EXPECT_EQ(listCell(&state, 0, 0), nullptr);
}

TEST(ListView, ColumnWidths) {
    RunState state;
    // The check column is 30 wide and each name column is 210. A negative column or one past the
    // last gets width 0.
    const std::pair<int, int> cases[] = {{-1, 0}, {0, 30}, {1, 210}, {2, 210}, {3, 0}, {100, 0}};
    for (auto [column, width] : cases)
        EXPECT_EQ(listColumnWidth(&state, column), width) << column;
}

// The popup lists the presets in order, then " ( new ) " at index presets.size(). Its count is
// therefore one more than the number of presets, and is 1 when there are none.
TEST(PresetPopup, PresetsThenTheNewEntry) {
    RunState state = twoPairState();
    EXPECT_EQ(presetCount(&state), 3);
    EXPECT_STREQ(presetName(&state, 0), "First");
    EXPECT_STREQ(presetName(&state, 1), "Second");
    EXPECT_STREQ(presetName(&state, 2), " ( new ) ");
    EXPECT_EQ(presetName(&state, 3), nullptr);
    EXPECT_EQ(presetName(&state, -1), nullptr);
    RunState none;
    EXPECT_EQ(presetCount(&none), 1);
    EXPECT_STREQ(presetName(&none, 0), " ( new ) ");
}

// A bench that plays the host for runOptionsPanel.
struct Bench {
    Host host;
    Toolkit toolkit;
    // Members are built in declaration order, so host already exists when active takes it.
    ActiveHost active{host};
    // The toolkit is attached to the host before any panel is run against it.
    Bench() { attachToolkit(host, toolkit); }
};

TEST(Callbacks, NullUserDataAnswersNothingAndChangesNothing) {
    EXPECT_EQ(listCount(nullptr), 0);
    EXPECT_EQ(listCell(nullptr, -1, 0), nullptr);
    EXPECT_EQ(listCell(nullptr, 0, 1), nullptr);
    EXPECT_EQ(listColumnWidth(nullptr, 0), 0);
    EXPECT_EQ(presetCount(nullptr), 0);
    EXPECT_EQ(presetName(nullptr, 0), nullptr);

    Bench bench;
    RunState state = twoPairState();
    // driver.context is handed to driver.run, which plays the user for one panel and closes it
    // with its return value.
    bench.toolkit.driver.context = &state;
    bench.toolkit.driver.run = [](ToolkitPanel &panel, void *context) {
        RunState &state = *static_cast<RunState *>(context);
        for (auto &control : panel.controls) {
            // Every control gets the same zero value and mouse position, so each handler sees an
            // input that would normally act.
            control->value = 0;
            control->mouseX = 0;
        }
        // Every handler, called as the toolkit would but without user data.
        for (auto &control : panel.controls) {
            // Each handler is called with its funcs but null user data. Every one must return
            // without touching state or redrawing.
            if (control->handler) control->handler(&control->handle.funcs, nullptr);
        }
        EXPECT_EQ(state.pairs[0].active, 1);
        EXPECT_EQ(state.presets.size(), 2u);
        EXPECT_EQ(state.direction, 1);
        for (auto &control : panel.controls)
            EXPECT_EQ(control->drawCount, 0) << controlKindName(control->setup.kind);
        // The history still holds a single entry, so none of the handlers added one.
        EXPECT_EQ(panel.toolkit->history.size(), 1u);
        return PanelClose::Cancel;
    };
    // direction is set before the run so the checks above can see that it is unchanged.
    state.direction = 1;
    // Closing with Cancel makes runOptionsPanel return 0.
    EXPECT_EQ(runOptionsPanel(state, hostGlobal), 0);
    EXPECT_TRUE(bench.toolkit.errors.empty());
}

// fittingLength keeps at most 259 bytes and never splits a double-byte character. For b258 + ka,
// 258 + 2 = 260 is over the limit, so the whole character is dropped and 258 remains. For c257 +
// ka, 257 + 2 = 259 fits exactly. A lone lead byte at the end is kept when the text is under the
// limit.
TEST(PanelTexts, LongTokensAreCutAt259BytesBetweenCharacters) {
    const std::string shortText = "Left";
    const std::string a259(259, 'A');
    const std::string b258(258, 'B');
    const std::string c257(257, 'C');
    const std::string ka = "\x83\x4A"; // a double-byte character
    struct Case {
        std::string text;
        std::string fitted;
    } cases[] = {
        {shortText, shortText},
        {"", ""},
        {a259, a259},
        {a259 + "ZZZ", a259},
        {b258 + ka, b258},
        {c257 + ka, c257 + ka},
        {c257 + ka + ka, c257 + ka},
        {std::string(200, 'D') + "\x83", std::string(200, 'D') + "\x83"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(fittingLength(c.text, 259), c.fitted.size());

        Bench bench;
        RunState state;
        state.direction = -1;
        state.tokenPosition = 0;
        state.sourceToken = c.text;
        // The target gets an extra "tail", so it is longer than the source and must be cut on its
        // own.
        state.targetToken = c.text + "tail";
        std::string shown;
        bench.toolkit.driver.context = &shown;
        bench.toolkit.driver.run = [](ToolkitPanel &panel, void *context) {
            *static_cast<std::string *>(context) = findControl(panel, ControlKind::Edit, 1)->text;
            return PanelClose::Ok;
        };
        // Closing with Ok returns 1 and stores the fitted tokens in state. direction must survive
        // the round trip.
        ASSERT_EQ(runOptionsPanel(state, hostGlobal), 1);
        EXPECT_EQ(shown, c.fitted);
        EXPECT_EQ(state.sourceToken, c.fitted);
        EXPECT_EQ(state.targetToken.size(), fittingLength(c.text + "tail", 259));
        EXPECT_EQ(state.direction, -1);
    }
}

TEST(PresetPopup, AnIndexOutsideTheEntriesChangesNothing) {
    for (int index : {-1, 3, 1000}) {
        Bench bench;
        RunState state = twoPairState();
        // Preset 0 differs from the current settings, so any wrong index that picked it would show
        // in sourceToken or tokenPosition.
        state.presets[0].sourceToken = "From";
        state.presets[0].tokenPosition = 1;
        state.direction = -1;
        state.tokenPosition = 0;
        state.sourceToken = "Left";
        state.targetToken = "Right";
        bench.toolkit.driver.context = &index;
        bench.toolkit.driver.run = [](ToolkitPanel &panel, void *context) {
            ToolkitControl &popup = *findControl(panel, ControlKind::CustomPopup, 1);
            popup.value = *static_cast<int *>(context);
            // The handler is called with its real user data, as the toolkit would call it.
            popup.handler(&popup.handle.funcs, popup.userData);
            return PanelClose::Ok;
        };
        ASSERT_EQ(runOptionsPanel(state, hostGlobal), 1);
        EXPECT_EQ(state.sourceToken, "Left") << index;
        EXPECT_EQ(state.tokenPosition, 0) << index;
        EXPECT_EQ(state.presets.size(), 2u) << index;
        EXPECT_EQ(bench.toolkit.history.size(), 1u) << index;
    }
}

// runPresetDialog fails while no options panel is open. With createLimit 1, only the options panel
// can be created. Picking entry 0, which is " ( new ) " because there are no presets, therefore
// cannot open the dialog, and no preset is added.
TEST(PresetDialog, FailsWithoutAnOpenOptionsPanelOrWhenNotCreated) {
    Bench bench;
    RunState state;
    EXPECT_FALSE(runPresetDialog(state));
    bench.host.faults.createLimit = 1;
    bench.toolkit.driver.context = &state;
    bench.toolkit.driver.run = [](ToolkitPanel &panel, void *) {
        pickItem(*findControl(panel, ControlKind::CustomPopup, 1), 0);
        return PanelClose::Ok;
    };
    state.sourceToken = "Left";
    ASSERT_EQ(runOptionsPanel(state, hostGlobal), 1);
    EXPECT_TRUE(state.presets.empty());
    EXPECT_EQ(bench.toolkit.history.size(), 1u);
}

// Every function the module hands the host runs its body through atDoor.
TEST(Doors, AFailureInsideMarksTheStateAndAnswersNothing) {
    // guardCallback returns the body's result. If the body throws, it returns the fallback given
    // as its second argument and sets state.failed. The form without a fallback only marks the
    // state.
    RunState state;
    EXPECT_EQ(guardCallback(&state, 7, [] { return 3; }), 3);
    guardCallback(&state, [] {});
    EXPECT_FALSE(state.failed);

    EXPECT_EQ(guardCallback(&state, 7, []() -> int { throw std::bad_alloc(); }), 7);
    EXPECT_TRUE(state.failed);
    // failed is cleared between cases so each throw is checked on its own.
    state.failed = false;
    const char *nothing = nullptr;
    // A non-standard exception such as an int is caught as well.
    EXPECT_EQ(guardCallback(&state, nothing, []() -> const char * { throw 42; }), nullptr);
    EXPECT_TRUE(state.failed);
    state.failed = false;
    guardCallback(&state, [] { throw std::bad_alloc(); });
    EXPECT_TRUE(state.failed);
    // Without user data there is nothing to mark, and still nothing escapes.
    EXPECT_EQ(guardCallback(nullptr, 0, []() -> int { throw std::bad_alloc(); }), 0);
    guardCallback(nullptr, [] { throw std::bad_alloc(); });
}

} // namespace
