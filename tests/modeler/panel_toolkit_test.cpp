// The modeler's panel toolkit as a command uses it, and the scripted
// driver's text format, without the module.
#include <cstring>
#include <gtest/gtest.h>
#include <new>

#include "modeler/toolkit/scripted.h"
#include "modeler/toolkit/toolkit.h"
#include "tests/support/fixtures.h"

using namespace std::string_literals;

namespace {

// A host with a toolkit whose driver is a function of the test.
struct Bench {
    // Members are built in declaration order, so host and toolkit exist before active is made from
    // host, and panels binds to the toolkit's function table that the tests call through.
    Host host;
    Toolkit toolkit;
    ActiveHost active{host};
    LWPanelFuncs &panels = toolkit.funcs;

    // attachToolkit connects the toolkit to the host before any test uses the panel functions.
    Bench() { attachToolkit(host, toolkit); }
};

// Filled by countCall: how many times the handler ran and the control it was last given.
struct HandlerCalls {
    int count = 0;
    LWControl *control = nullptr;
};

// data is whatever was stored as CTL_USERDATA on the control, here a HandlerCalls.
void countCall(LWControl *control, void *data) {
    auto *calls = static_cast<HandlerCalls *>(data);
    ++calls->count;
    calls->control = control;
}

LWValue integer(intptr_t value) {
    LWValue v;
    v.intv.type = LWT_INTEGER;
    v.intv.value = value;
    return v;
}

// The value is seeded with -12345 so that a get which writes nothing shows up as that value.
intptr_t readInteger(LWControl *control, uint32_t attribute) {
    LWValue v = integer(-12345);
    control->get(control, attribute, &v);
    return v.intv.value;
}

void writeInteger(LWControl *control, uint32_t attribute, intptr_t value) {
    LWValue v = integer(value);
    control->set(control, attribute, &v);
}

// length goes to bufLen. The toolkit takes the text up to that length or a terminator, whichever
// comes first, and a null buffer gives an empty text.
void writeText(LWControl *control, const char *text, int length) {
    LWValue v;
    v.str.type = LWT_STRING;
    v.str.buf = const_cast<char *>(text);
    v.str.bufLen = length;
    control->set(control, CTL_VALUE, &v);
}

std::string readText(LWControl *control, int bufferSize) {
    // Eight spare '#' bytes past bufferSize catch any write beyond the size given. strnlen stops
    // at bufferSize in case no terminator was written.
    std::vector<char> buffer(size_t(bufferSize) + 8, '#');
    LWValue v;
    v.str.type = LWT_STRING;
    v.str.buf = buffer.data();
    v.str.bufLen = bufferSize;
    control->get(control, CTL_VALUE, &v);
    // Nothing may be written past the buffer given.
    for (size_t i = size_t(bufferSize); i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], '#');
    return std::string(buffer.data(), strnlen(buffer.data(), size_t(bufferSize)));
}

// The LWControl pointer the command holds is read as a ControlHandle, whose owner is the toolkit's
// record for that control.
ToolkitControl &ownerOf(LWControl *control) {
    return *reinterpret_cast<ControlHandle *>(control)->owner;
}

// Two items, ended by nullptr.
const char *fruits[] = {"apple", "pear", nullptr};

// Callbacks for the multi list: three rows, cells named row:column, and two columns.
int threeRows(void *) {
    return 3;
}
// The static text is overwritten on every call, so the toolkit must copy each cell before asking
// for the next. Row -1 gives the headings. Row 1, column 1 returns nullptr, which is recorded as
// an empty cell.
const char *rowCell(void *, int row, int column) {
    static std::string text;
    text = std::to_string(row) + ":" + std::to_string(column);
    return column == 1 && row == 1 ? nullptr : text.c_str();
}
// Columns 0 and 1 are 40 wide, and the 0 for column 2 ends the list at two columns.
int twoColumns(void *, int column) {
    return column < 2 ? 40 : 0;
}
// Names for the custom popup, whose count callback answers 2.
const char *twoNames(void *, int index) {
    return index == 0 ? "first" : index == 1 ? "second" : nullptr;
}
int twoNamesCount(void *) {
    return 2;
}

// One control of every kind.
struct AllKinds {
    LWPanelID panel;
    LWControl *choice, *popup, *edit, *button, *list, *custom;
};

// One descriptor union is reused for every control; this works because addControl takes its values
// during the call. The controls are created in order, choice at place 0 through custom at place 5,
// the places the driver lambdas below use. The create and the six adds are seven service calls.
AllKinds addAllKinds(LWPanelFuncs &panels) {
    AllKinds all;
    all.panel = panels.create("Test", nullptr);
    LWPanControlDesc desc;
    desc.choice = {LWT_CHOICE, fruits, 0};
    all.choice = panels.addControl(all.panel, "ChoiceControl", &desc, "choice");
    desc.popup = {LWT_CHOICE, fruits, 75};
    all.popup = panels.addControl(all.panel, "PopupControl", &desc, "popup");
    desc.edit = {LWT_EDIT, 32};
    all.edit = panels.addControl(all.panel, "EditControl", &desc, "edit");
    desc.button = {LWT_BUTTON};
    all.button = panels.addControl(all.panel, "ButtonControl", &desc, "button");
    desc.multiList = {LWT_MLIST, 450, 8, 0, threeRows, rowCell, twoColumns};
    all.list = panels.addControl(all.panel, "MultiListBoxControl", &desc, "list");
    desc.customPopup = {LWT_CUSTPOPUP, 150, twoNamesCount, twoNames};
    all.custom = panels.addControl(all.panel, "CustomPopupControl", &desc, "custom");
    return all;
}

// A set from the command must not call the handler, while each user action calls it once with its
// control. The value read back is the picked item or the clicked row, 0 for the button, and the
// typed text for the edit.
TEST(Toolkit, ValuesSetByTheCommandCallNoHandlerAndUserActionsAlwaysDo) {
    Bench bench;
    AllKinds all = addAllKinds(bench.panels);
    struct Case {
        LWControl *control;
        bool (*act)(ToolkitControl &);
        int value; // the value after the action
    } cases[] = {
        {all.choice, [](ToolkitControl &c) { return pickItem(c, 1); }, 1},
        {all.popup, [](ToolkitControl &c) { return pickItem(c, 1); }, 1},
        {all.custom, [](ToolkitControl &c) { return pickItem(c, 1); }, 1},
        {all.list, [](ToolkitControl &c) { return clickRow(c, 2, 17); }, 2},
        {all.button, [](ToolkitControl &c) { return pressButton(c); }, 0},
        {all.edit, [](ToolkitControl &c) { return typeText(c, "typed"); }, 0},
    };
    for (const Case &c : cases) {
        ToolkitControl &control = ownerOf(c.control);
        SCOPED_TRACE(controlKindName(control.setup.kind));
        HandlerCalls calls;
        writeInteger(c.control, CTL_USERDATA, reinterpret_cast<intptr_t>(&calls));
        writeInteger(c.control, CTL_USEREVENT, reinterpret_cast<intptr_t>(&countCall));
        // The edit takes a text value and every other kind an integer; an integer value on an edit
        // is refused, as the misuse test shows.
        if (control.setup.kind == ControlKind::Edit)
            writeText(c.control, "set", 3);
        else
            writeInteger(c.control, CTL_VALUE, 0);
        EXPECT_EQ(calls.count, 0);
        ASSERT_TRUE(c.act(control));
        EXPECT_EQ(calls.count, 1);
        EXPECT_EQ(calls.control, c.control);
        if (control.setup.kind == ControlKind::Edit)
            EXPECT_EQ(readText(c.control, 260), "typed");
        else
            EXPECT_EQ(readInteger(c.control, CTL_VALUE), c.value);
    }
    bench.panels.destroy(all.panel);
}

TEST(Toolkit, UserActionsAreRefusedByControlsThatCannotTakeThem) {
    Bench bench;
    AllKinds all = addAllKinds(bench.panels);
    // The choice has 2 items, so 2 and -1 are out of range, and the custom popup counts 2 names.
    // The other calls use an action the control's kind lacks. None of the refusals moves the
    // choice from 0.
    EXPECT_FALSE(pickItem(ownerOf(all.choice), 2));
    EXPECT_FALSE(pickItem(ownerOf(all.choice), -1));
    EXPECT_FALSE(pickItem(ownerOf(all.custom), 2));
    EXPECT_FALSE(pickItem(ownerOf(all.edit), 0));
    EXPECT_FALSE(typeText(ownerOf(all.button), "x"));
    EXPECT_FALSE(pressButton(ownerOf(all.list)));
    EXPECT_FALSE(clickRow(ownerOf(all.popup), 0, 0));
    EXPECT_EQ(readInteger(all.choice, CTL_VALUE), 0);
    bench.panels.destroy(all.panel);
}

TEST(Toolkit, TakesTheDescriptorsValuesDuringAddControl) {
    Bench bench;
    LWPanelID panel = bench.panels.create("Test", nullptr);
    const char *items[] = {"one", "two", nullptr};
    LWPanControlDesc desc;
    desc.popup = {LWT_CHOICE, items, 75};
    LWControl *popup = bench.panels.addControl(panel, "PopupControl", &desc, "popup");
    desc.edit = {LWT_EDIT, 12};
    // The item array and the descriptor are changed after the popup is added, and the popup must
    // keep what it was given.
    items[0] = "changed";
    LWControl *edit = bench.panels.addControl(panel, "EditControl", &desc, "edit");
    EXPECT_EQ(ownerOf(popup).setup.items, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(ownerOf(popup).setup.width, 75);
    EXPECT_EQ(ownerOf(edit).setup.width, 12);
    EXPECT_EQ(ownerOf(edit).setup.type, LWT_EDIT);
    bench.panels.destroy(panel);
}

TEST(Toolkit, EditTextsAreCutToTheBufferTheCommandPasses) {
    struct Case {
        size_t length;
        int bufferSize;
        size_t read;
    } reads[] = {{300, 260, 259}, {259, 260, 259}, {5, 260, 5}, {5, 3, 2}, {5, 1, 0}, {0, 260, 0}};
    Bench bench;
    LWPanelID panel = bench.panels.create("Test", nullptr);
    LWPanControlDesc desc;
    desc.edit = {LWT_EDIT, 32};
    LWControl *edit = bench.panels.addControl(panel, "EditControl", &desc, "edit");
    for (const Case &c : reads) {
        std::string text(c.length, 'x');
        writeText(edit, text.c_str(), int(text.size()));
        EXPECT_EQ(readText(edit, c.bufferSize), std::string(c.read, 'x'))
            << c.length << " into " << c.bufferSize;
    }
    // Written texts end at the length given or at a terminator, whichever comes first.
    writeText(edit, "abcdef", 3);
    EXPECT_EQ(ownerOf(edit).text, "abc");
    writeText(edit, "ab\0cd", 5);
    EXPECT_EQ(ownerOf(edit).text, "ab");
    writeText(edit, nullptr, 4);
    EXPECT_EQ(ownerOf(edit).text, "");
    EXPECT_TRUE(bench.toolkit.errors.empty());
    bench.panels.destroy(panel);
}

TEST(Toolkit, ListReportsTheRowAndTheXOfTheLastClick) {
    Bench bench;
    AllKinds all = addAllKinds(bench.panels);
    // Before any click the list reports row -1.
    EXPECT_EQ(readInteger(all.list, CTL_VALUE), -1);
    ASSERT_TRUE(clickRow(ownerOf(all.list), 1, 31));
    EXPECT_EQ(readInteger(all.list, CTL_VALUE), 1);
    EXPECT_EQ(readInteger(all.list, CTL_MOUSEX), 31);
    // clickRow takes row 7 and x -2 as given, even though the list reports three rows.
    ASSERT_TRUE(clickRow(ownerOf(all.list), 7, -2));
    EXPECT_EQ(readInteger(all.list, CTL_VALUE), 7);
    EXPECT_EQ(readInteger(all.list, CTL_MOUSEX), -2);
    bench.panels.destroy(all.panel);
}

TEST(Toolkit, OpenRunsTheDriverAndRecordsEachPanelAtClose) {
    // Only cases with flags 7 and a driver apply the driver's actions. With flags 6, or with no
    // driver, the panel is recorded as Error with one error text. The answer is 1 only for Ok, and
    // an Error the driver itself returns adds no error text.
    struct Case {
        PanelClose close;
        int flags;
        bool driver;
        int answer;
        PanelClose recorded;
        size_t errors;
    } cases[] = {
        {PanelClose::Ok, 7, true, 1, PanelClose::Ok, 0},
        {PanelClose::Cancel, 7, true, 0, PanelClose::Cancel, 0},
        {PanelClose::Error, 7, true, 0, PanelClose::Error, 0},
        {PanelClose::Ok, 6, true, 0, PanelClose::Error, 1},
        {PanelClose::Ok, 7, false, 0, PanelClose::Error, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        Bench bench;
        PanelClose close = c.close;
        if (c.driver) {
            bench.toolkit.driver.context = &close;
            // The wanted close reaches the lambda through context. The lambda acts on the edit at
            // place 2, the choice at place 0 and the list at place 4.
            bench.toolkit.driver.run = [](ToolkitPanel &panel, void *context) {
                typeText(*panel.controls[2], "typed");
                pickItem(*panel.controls[0], 1);
                clickRow(*panel.controls[4], 1, 3);
                return *static_cast<PanelClose *>(context);
            };
        }
        AllKinds all = addAllKinds(bench.panels);
        EXPECT_EQ(bench.panels.open(all.panel, c.flags), c.answer);
        EXPECT_EQ(bench.toolkit.errors.size(), c.errors);
        ASSERT_EQ(bench.toolkit.history.size(), 1u);
        const PanelRecord &record = bench.toolkit.history[0];
        EXPECT_EQ(record.title, "Test");
        EXPECT_EQ(record.close, c.recorded);
        ASSERT_EQ(record.controls.size(), 6u);
        EXPECT_EQ(record.controls[0].entries, (std::vector<std::string>{"apple", "pear"}));
        EXPECT_EQ(record.controls[0].value, c.driver && c.flags == 7 ? 1 : 0);
        EXPECT_EQ(record.controls[2].text, c.driver && c.flags == 7 ? "typed" : "");
        // Headings come from the cell callback asked with row -1.
        EXPECT_EQ(record.controls[4].headings, (std::vector<std::string>{"-1:0", "-1:1"}));
        EXPECT_EQ(record.controls[4].rows,
                  (std::vector<std::vector<std::string>>{{"0:0", "0:1"}, {"1:0", ""}, {"2:0", "2:1"}}));
        EXPECT_EQ(record.controls[5].entries, (std::vector<std::string>{"first", "second"}));
        bench.panels.destroy(all.panel);
        // Destroy removes the live panel, while history keeps its record.
        EXPECT_TRUE(bench.toolkit.panels.empty());
    }
}

TEST(Toolkit, PanelsOpenedFromAHandlerAreRecordedAfterTheirParent) {
    Bench bench;
    bench.toolkit.driver.run = [](ToolkitPanel &panel, void *) {
        // The outer panel's driver presses the button, and the button's handler opens the inner
        // panel, which closes by Cancel.
        if (panel.title == "outer") pressButton(*panel.controls[0]);
        return panel.title == "outer" ? PanelClose::Ok : PanelClose::Cancel;
    };
    LWPanelID outer = bench.panels.create("outer", nullptr);
    LWPanControlDesc desc;
    desc.button = {LWT_BUTTON};
    LWControl *button = bench.panels.addControl(outer, "ButtonControl", &desc, "open");
    // The handler is a plain function pointer made with unary plus, so it reaches the bench
    // through a static.
    static LWPanelFuncs *panels;
    panels = &bench.panels;
    writeInteger(button, CTL_USEREVENT, reinterpret_cast<intptr_t>(+[](LWControl *, void *) {
                     LWPanelID inner = panels->create("inner", nullptr);
                     EXPECT_EQ(panels->open(inner, 7), 0);
                     panels->destroy(inner);
                 }));
    EXPECT_EQ(bench.panels.open(outer, 7), 1);
    bench.panels.destroy(outer);
    // The inner panel closes first, inside the outer panel's open, yet history lists the outer
    // panel first.
    ASSERT_EQ(bench.toolkit.history.size(), 2u);
    EXPECT_EQ(bench.toolkit.history[0].title, "outer");
    EXPECT_EQ(bench.toolkit.history[0].close, PanelClose::Ok);
    EXPECT_EQ(bench.toolkit.history[1].title, "inner");
    EXPECT_EQ(bench.toolkit.history[1].close, PanelClose::Cancel);
}

TEST(Toolkit, CreateFailsOnceTheLimitIsUsed) {
    Bench bench;
    // One create is allowed; -1 lifts the limit further down.
    bench.host.faults.createLimit = 1;
    LWPanelID first = bench.panels.create("first", nullptr);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(bench.panels.create("second", nullptr), nullptr);
    bench.panels.destroy(first);
    // With another host active, one that has no toolkit, create answers nullptr even with no
    // limit.
    Host other;
    ActiveHost withoutToolkit(other);
    bench.host.faults.createLimit = -1;
    EXPECT_EQ(bench.panels.create("third", nullptr), nullptr);
}

TEST(Toolkit, MisuseIsRefusedAndReported) {
    Bench bench;
    LWPanelID panel = bench.panels.create("Test", nullptr);
    LWPanControlDesc desc;
    desc.button = {LWT_BUTTON};
    // The misuse steps here are an unknown kind, a null descriptor, attribute 99, a text on a
    // button and an integer value on an edit; the errors total five.
    EXPECT_EQ(bench.panels.addControl(panel, "SliderControl", &desc, "x"), nullptr);
    EXPECT_EQ(bench.panels.addControl(panel, "ButtonControl", nullptr, "x"), nullptr);
    LWControl *button = bench.panels.addControl(panel, "ButtonControl", &desc, "x");
    writeInteger(button, 99, 5);
    writeText(button, "text", 4);
    EXPECT_EQ(readInteger(button, CTL_X), 0);
    desc.edit = {LWT_EDIT, 10};
    LWControl *edit = bench.panels.addControl(panel, "EditControl", &desc, "e");
    writeInteger(edit, CTL_VALUE, 3);
    EXPECT_EQ(bench.toolkit.errors.size(), 5u);
    bench.panels.destroy(panel);
}

TEST(Toolkit, ThrowsAtTheServiceCallItIsToldToAndNamesTheHandlerRunning) {
    Bench bench;
    AllKinds all = addAllKinds(bench.panels); // calls 1 to 7
    EXPECT_EQ(bench.host.faults.calls, 7);
    static LWControl *choice;
    choice = all.choice;
    // Setting the handler is call 8, so the CTL_X read below is call 9. It throws outside any
    // handler and leaves threwInside empty.
    writeInteger(all.button, CTL_USEREVENT, reinterpret_cast<intptr_t>(+[](LWControl *, void *) {
                     try {
                         readInteger(choice, CTL_VALUE); // call 10
                     } catch (const std::bad_alloc &) {
                         writeInteger(choice, CTL_VALUE, 1); // call 11
                     }
                 }));
    bench.host.faults.throwAtCall = 9;
    EXPECT_THROW(readInteger(all.choice, CTL_X), std::bad_alloc); // call 9
    EXPECT_TRUE(bench.host.faults.threw);
    EXPECT_EQ(bench.host.faults.threwInside, "");

    // threw is cleared by hand before the next injection.
    bench.host.faults.threw = false;
    // The press is not counted as a call. The handler's read is call 10 and throws; the handler
    // catches it, and call 11 sets the choice to 1. So threwInside names the button's label and
    // nothing escapes.
    bench.host.faults.throwAtCall = 10;
    ASSERT_TRUE(pressButton(ownerOf(all.button)));
    EXPECT_TRUE(bench.host.faults.threw);
    EXPECT_EQ(bench.host.faults.threwInside, "button");
    EXPECT_EQ(readInteger(all.choice, CTL_VALUE), 1);
    EXPECT_EQ(bench.toolkit.escapedExceptions, 0);
    EXPECT_TRUE(bench.toolkit.runningHandlers.empty());
    bench.panels.destroy(all.panel);
}

int throwingCount(void *) {
    throw std::bad_alloc();
}

// The toolkit catches a throw from a handler or a count callback, counts it, reports it, and
// answers 0 rows or entries. The press still reports success, and the stack of running handlers is
// empty again.
TEST(Toolkit, AnExceptionLeavingTheCommandIsReportedAndAnsweredAsNothing) {
    Bench bench;
    AllKinds all = addAllKinds(bench.panels);
    writeInteger(all.button, CTL_USEREVENT,
                 reinterpret_cast<intptr_t>(+[](LWControl *, void *) { throw std::bad_alloc(); }));
    EXPECT_TRUE(pressButton(ownerOf(all.button)));
    ownerOf(all.list).count = throwingCount;
    ownerOf(all.custom).count = throwingCount;
    EXPECT_EQ(rowCount(ownerOf(all.list)), 0);
    EXPECT_EQ(entryCount(ownerOf(all.custom)), 0);
    EXPECT_EQ(bench.toolkit.escapedExceptions, 3);
    ASSERT_EQ(bench.toolkit.errors.size(), 3u);
    EXPECT_EQ(bench.toolkit.errors[0],
              "ButtonControl \"button\": an exception left the command's event handler");
    EXPECT_TRUE(bench.toolkit.runningHandlers.empty());
    bench.panels.destroy(all.panel);
}

TEST(ScriptText, ReadsEveryActionWithItsLine) {
    // The script covers a comment line, a blank line, a trailing comment, an escaped quote and
    // backslash with # kept inside quotes, CRLF, leading spaces, an unquoted UTF-8 word and a
    // negative row. Line numbers count comment and blank lines.
    const char *text = "# a comment\n"
                       "pick \"置換位置\" 1\n"
                       "\n"
                       "pick PopupControl#1 \"モーフ\"   # trailing comment\n"
                       "type \"元マップ\" \"a \\\"b\\\" # c\\\\\"\n"
                       "type EditControl#2 \"\"\r\n"
                       "  press 更新\n"
                       "click \"置き換え一覧\" -1 15\n"
                       "check-off \"置き換え一覧\" LeftArm\n"
                       "ok\n"
                       "cancel";
    struct Expected {
        ActionKind kind;
        std::string control;
        int index;
        // byText is set when pick names its entry by quoted text instead of by number.
        bool byText;
        std::string text;
        int x;
        int line;
    } expected[] = {
        {ActionKind::Pick, "置換位置", 1, false, "", 0, 2},
        {ActionKind::Pick, "PopupControl#1", 0, true, "モーフ", 0, 4},
        {ActionKind::Type, "元マップ", 0, false, "a \"b\" # c\\", 0, 5},
        {ActionKind::Type, "EditControl#2", 0, false, "", 0, 6},
        {ActionKind::Press, "更新", 0, false, "", 0, 7},
        {ActionKind::Click, "置き換え一覧", -1, false, "", 15, 8},
        {ActionKind::CheckOff, "置き換え一覧", 0, false, "LeftArm", 0, 9},
        {ActionKind::Ok, "", 0, false, "", 0, 10},
        {ActionKind::Cancel, "", 0, false, "", 0, 11},
    };
    std::vector<PanelAction> actions;
    std::string error;
    ASSERT_TRUE(parseScript(text, actions, error)) << error;
    ASSERT_EQ(actions.size(), std::size(expected));
    for (size_t i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actions[i].kind, expected[i].kind);
        EXPECT_EQ(actions[i].control, expected[i].control);
        EXPECT_EQ(actions[i].index, expected[i].index);
        EXPECT_EQ(actions[i].byText, expected[i].byText);
        EXPECT_EQ(actions[i].text, expected[i].text);
        EXPECT_EQ(actions[i].x, expected[i].x);
        EXPECT_EQ(actions[i].line, expected[i].line);
    }
}

TEST(ScriptText, ReportsTheLineOfAMistakeAndKeepsNothing) {
    // A quoted first word is never an action, and numbers too big for an int are refused. A word
    // past 40 bytes is shown cut, with its full size. In the 38-x case the first three-byte
    // character would take bytes 39 to 41, past 40, so the cut falls after the x; the 32-byte word
    // is shown whole.
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"ok\njump \"x\"", "line 2: unknown action \"jump\""},
        {"\"ok\"", "line 1: unknown action \"ok\""},
        {"ok\n\npress", "line 3: press takes 1 word after it, not 0"},
        {"ok now", "line 1: ok takes 0 words after it, not 1"},
        {"type \"a\" \"b", "line 1: a quoted text is not closed"},
        {"pick \"a\" one", "line 1: pick takes an entry number or a quoted text, not \"one\""},
        {"pick \"a\" 99999999999",
         "line 1: pick takes an entry number or a quoted text, not \"99999999999\""},
        {"click \"a\" 1 \"2\"", "line 1: click takes a row number and an x position"},
        {"click \"a\" 1x 2", "line 1: click takes a row number and an x position"},
        {"check-off \"a\"", "line 1: check-off takes 2 words after it, not 1"},
        {"type \"a\" \"x\0y\"\nok"s, "line 1: a NUL byte"},
        {"ok\r\n\rpress\0"s, "line 3: a NUL byte"},
        {"ok\n" + std::string(10 << 20, 'w'),
         "line 2: unknown action \"" + std::string(40, 'w') + "...\" (10485760 bytes)"},
        {"pick \"a\" " + std::string(100, '7'),
         "line 1: pick takes an entry number or a quoted text, not \"" + std::string(40, '7') +
             "...\" (100 bytes)"},
        // A long word is cut between two UTF-8 characters.
        {std::string(13, 'x') + std::string(10, 'z') + "\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82",
         "line 1: unknown action \"" + std::string(13, 'x') + std::string(10, 'z') +
             "\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82" + "\""},
        {std::string(38, 'x') + "\xE3\x81\x82\xE3\x81\x82",
         "line 1: unknown action \"" + std::string(38, 'x') + "...\" (44 bytes)"},
        {"ok\rok\rnow", "line 3: unknown action \"now\""},
    };
    for (const Case &c : cases) {
        // The vector is seeded with one element, to show that a failed parse leaves it as it was.
        std::vector<PanelAction> actions(1);
        std::string error;
        EXPECT_FALSE(parseScript(c.text, actions, error)) << c.text.substr(0, 100);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(actions.size(), 1u);
    }
}

TEST(ScriptText, LinesEndAtLfCrLfOrCr) {
    const struct {
        std::string text;
        std::vector<int> lines; // of the actions read
    } cases[] = {
        {"ok\ncancel\n", {1, 2}},
        {"ok\r\ncancel\r\n", {1, 2}},
        {"ok\rcancel\r", {1, 2}},
        {"ok\n\r\n\rcancel", {1, 4}},
        {"\r\rok\r\n\npress b\rcancel", {3, 5, 6}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        std::vector<PanelAction> actions;
        std::string error;
        ASSERT_TRUE(parseScript(c.text, actions, error)) << error;
        std::vector<int> lines;
        for (const PanelAction &action : actions)
            lines.push_back(action.line);
        EXPECT_EQ(lines, c.lines);
    }
}

// One rule for a control's place: 1 to 9999, no leading zeros.
TEST(ScriptText, NamesAControlsPlaceByOneRule) {
    // Edit#0, label#with#hashes and #1 are accepted as they stand, so the place rule is not
    // applied to every name with a hash. ChoiceControl#1#2 is refused.
    const char *good[] = {"EditControl#1",
                          "EditControl#2",
                          "ButtonControl#10",
                          "PopupControl#9999",
                          "Edit#0",
                          "label#with#hashes",
                          "#1"};
    const char *bad[] = {"EditControl#0",     "EditControl#01", "EditControl#000001", "EditControl#0000002",
                         "EditControl#10000", "EditControl#",   "EditControl#1a",     "EditControl#-1",
                         "EditControl#+1",    "EditControl# 1", "ChoiceControl#1#2"};
    for (const char *name : good) {
        std::vector<PanelAction> actions;
        std::string error;
        EXPECT_TRUE(parseScript("press \"" + std::string(name) + "\"", actions, error))
            << name << ": " << error;
    }
    for (const char *name : bad) {
        std::vector<PanelAction> actions;
        std::string error;
        EXPECT_FALSE(parseScript("press \"" + std::string(name) + "\"", actions, error)) << name;
        EXPECT_EQ(error, "line 1: \"" + std::string(name) +
                             "\": a control's place is a number from 1 to 9999 without leading zeros");
    }
    // On the panel, EditControl#1 and the label both find the only edit, while #2 and #01 find
    // nothing.
    Bench bench;
    AllKinds all = addAllKinds(bench.panels);
    ToolkitPanel &panel = *ownerOf(all.edit).panel;
    EXPECT_EQ(findNamedControl(panel, "EditControl#1"), &ownerOf(all.edit));
    EXPECT_EQ(findNamedControl(panel, "edit"), &ownerOf(all.edit));
    EXPECT_EQ(findNamedControl(panel, "EditControl#2"), nullptr);
    EXPECT_EQ(findNamedControl(panel, "EditControl#01"), nullptr);
    bench.panels.destroy(all.panel);
}

TEST(ScriptedDriver, NamesControlsByCp932LabelOrByKindAndOrder) {
    Bench bench;
    ScriptRun run;
    std::string error;
    // The first edit is named by its label, written in UTF-8 and matched against the control's
    // CP932 bytes. The second edit is named by kind and order, and the choice by the text of its
    // item.
    ASSERT_TRUE(parseScript("type \"更新\" \"by label\"\ntype EditControl#2 \"second\"\n"
                            "pick ChoiceControl#1 \"pear\"\npick CustomPopupControl#1 1\nok",
                            run.actions, error))
        << error;
    bench.toolkit.driver = scriptedDriver(run);
    LWPanelID panel = bench.panels.create("Test", nullptr);
    LWPanControlDesc desc;
    desc.edit = {LWT_EDIT, 10};
    LWControl *first = bench.panels.addControl(panel, "EditControl", &desc, "\x8D\x58\x90\x56");
    LWControl *second = bench.panels.addControl(panel, "EditControl", &desc, "other");
    desc.choice = {LWT_CHOICE, fruits, 0};
    LWControl *choice = bench.panels.addControl(panel, "ChoiceControl", &desc, "fruit");
    desc.customPopup = {LWT_CUSTPOPUP, 150, twoNamesCount, twoNames};
    LWControl *custom = bench.panels.addControl(panel, "CustomPopupControl", &desc, "custom");
    EXPECT_EQ(bench.panels.open(panel, 7), 1);
    EXPECT_EQ(ownerOf(first).text, "by label");
    EXPECT_EQ(ownerOf(second).text, "second");
    EXPECT_EQ(ownerOf(choice).value, 1);
    EXPECT_EQ(ownerOf(custom).value, 1);
    // next equal to the action count shows that every action was used.
    EXPECT_EQ(run.next, run.actions.size());
    EXPECT_FALSE(run.failed);
    EXPECT_TRUE(bench.toolkit.errors.empty());
    bench.panels.destroy(panel);
}

TEST(ScriptedDriver, TextsThatCp932CannotHoldAreErrors) {
    Bench bench;
    ScriptRun run;
    std::string error;
    // The typed text is a four-byte UTF-8 character that CP932 cannot hold. The type fails the
    // run, so open answers 0 and the edit stays empty.
    ASSERT_TRUE(parseScript("type EditControl#1 \"\xF0\x9F\x98\x80\"\nok", run.actions, error)) << error;
    bench.toolkit.driver = scriptedDriver(run);
    LWPanelID panel = bench.panels.create("Test", nullptr);
    LWPanControlDesc desc;
    desc.edit = {LWT_EDIT, 10};
    LWControl *edit = bench.panels.addControl(panel, "EditControl", &desc, "e");
    EXPECT_EQ(bench.panels.open(panel, 7), 0);
    EXPECT_EQ(ownerOf(edit).text, "");
    EXPECT_TRUE(run.failed);
    ASSERT_EQ(bench.toolkit.errors.size(), 1u);
    EXPECT_NE(bench.toolkit.errors[0].find("cannot be written in CP932"), std::string::npos);
    bench.panels.destroy(panel);
}

// A panel with one edit and a button that opens a dialog (with an edit of
// its own), run by the script.
struct DialogBench : Bench {
    ScriptRun run;
    LWPanelID panel = nullptr;
    LWControl *edit = nullptr;

    // Parse failures use EXPECT, as gtest's fatal assertions cannot be used in a constructor. The
    // button's handler gets the function table through CTL_USERDATA, since a lambda converted to a
    // function pointer cannot capture.
    explicit DialogBench(const std::string &script) {
        std::string error;
        EXPECT_TRUE(parseScript(script, run.actions, error)) << error;
        toolkit.driver = scriptedDriver(run);
        panel = panels.create("Main", nullptr);
        LWPanControlDesc desc;
        desc.edit = {LWT_EDIT, 10};
        edit = panels.addControl(panel, "EditControl", &desc, "main edit");
        desc.button = {LWT_BUTTON};
        LWControl *button = panels.addControl(panel, "ButtonControl", &desc, "open");
        writeInteger(button, CTL_USERDATA, reinterpret_cast<intptr_t>(&panels));
        writeInteger(button, CTL_USEREVENT, reinterpret_cast<intptr_t>(+[](LWControl *, void *data) {
                         auto &panels = *static_cast<LWPanelFuncs *>(data);
                         LWPanelID dialog = panels.create("Dialog", nullptr);
                         LWPanControlDesc desc;
                         desc.edit = {LWT_EDIT, 10};
                         panels.addControl(dialog, "EditControl", &desc, "dialog edit");
                         // The dialog opens inside the main panel's driver run and is destroyed as
                         // soon as its open returns.
                         panels.open(dialog, 7);
                         panels.destroy(dialog);
                     }));
    }
    ~DialogBench() { panels.destroy(panel); }

    int open() { return panels.open(panel, 7); }
    // Closes come in history order: the main panel first, then the dialog when it opened.
    std::vector<PanelClose> closes() const {
        std::vector<PanelClose> closes;
        for (const PanelRecord &record : toolkit.history)
            closes.push_back(record.close);
        return closes;
    }
};

TEST(ScriptedDriver, ActionsLeftAfterThePanelClosedAreAnErrorAndConfirmNothing) {
    const struct {
        const char *script;
        int answer;
        std::vector<PanelClose> closes; // main panel, then the dialog when it opened
        std::vector<std::string> errors;
    } cases[] = {
        {"ok\ncancel",
         0,
         {PanelClose::Error},
         {"line 2: cancel: panel \"Main\" closed on line 1; no panel is left for this action"}},
        {"cancel\n\ntype EditControl#1 \"x\"",
         0,
         {PanelClose::Error},
         {"line 3: type: panel \"Main\" closed on line 1; no panel is left for this action"}},
        {"press open\nok\nok\nok",
         0,
         {PanelClose::Error, PanelClose::Ok},
         {"line 4: ok: panel \"Main\" closed on line 3; no panel is left for this action"}},
        {"press open\nok\nok", 1, {PanelClose::Ok, PanelClose::Ok}, {}},
        {"press open\npress cancel\npress ok", 1, {PanelClose::Ok, PanelClose::Cancel}, {}},
        {"press cancel", 0, {PanelClose::Cancel}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        DialogBench bench(c.script);
        EXPECT_EQ(bench.open(), c.answer);
        EXPECT_EQ(bench.closes(), c.closes);
        EXPECT_EQ(bench.toolkit.errors, c.errors);
        EXPECT_EQ(bench.run.failed, !c.errors.empty());
    }
}

TEST(ScriptedDriver, EnglishNamesFromTheAliasTableNameControls) {
    DialogBench bench("type name \"by alias\"\npress opener\ntype name \"in the dialog\"\nok\nok");
    // The aliases are set after the bench made its driver and still take effect, because the
    // driver works on bench.run itself. An alias leads to a label, so name fails on the dialog,
    // which has no main edit, and the error quotes the alias.
    bench.run.aliases = {{"name", "main edit"}, {"opener", "ButtonControl#1"}};
    EXPECT_EQ(bench.open(), 0);
    EXPECT_EQ(bench.toolkit.errors,
              std::vector<std::string>{"line 3: type: no control \"name\" on panel \"Dialog\""});
    EXPECT_EQ(ownerOf(bench.edit).text, "by alias");

    // This bench has no alias table, so opener names no control.
    DialogBench unknown("press opener\nok");
    EXPECT_EQ(unknown.open(), 0);
    EXPECT_EQ(unknown.toolkit.errors,
              std::vector<std::string>{"line 1: press: no control \"opener\" on panel \"Main\""});
}

// A text cut to the command's buffer keeps whole CP932 characters.
TEST(Toolkit, EditTextsAreCutBeforeADoubleByteCharacterThatDoesNotFit) {
    const std::string a = "\x82\xA0"; // あ
    const std::string kana = "\xB1";  // a half-width katakana, one byte
    struct Case {
        std::string text;
        int bufferSize;
        std::string read;
    } cases[] = {
        {[&] {
             std::string text;
             for (int i = 0; i < 130; ++i)
                 text += a;
             return text;
         }(),
         260,
         [&] {
             std::string text;
             for (int i = 0; i < 129; ++i)
                 text += a;
             return text;
         }()},
        {"x" + a + a, 4, "x" + a},
        {"x" + a + a, 5, "x" + a},
        {a + kana + a, 4, a + kana},
        {a + "\x5C" + a, 3, a},
        {a, 2, ""},
    };
    // Each read keeps whole characters within bufferSize - 1 bytes. x and two あ give x あ in 4, and
    // also in 5, because the second あ would need bytes 4 and 5. あ, kana, あ in 4 keeps the kana. あ
    // followed by byte 0x5C in 3 keeps あ, and a lone あ in 2 gives nothing.
    Bench bench;
    LWPanelID panel = bench.panels.create("Test", nullptr);
    LWPanControlDesc desc;
    desc.edit = {LWT_EDIT, 32};
    LWControl *edit = bench.panels.addControl(panel, "EditControl", &desc, "edit");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bufferSize);
        ASSERT_TRUE(typeText(ownerOf(edit), c.text));
        EXPECT_EQ(readText(edit, c.bufferSize), c.read);
    }
    bench.panels.destroy(panel);
}

} // namespace
