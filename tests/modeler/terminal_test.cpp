// The terminal panel driver, run on the real module with a stand-in
// terminal: keys and clicks go in, the screens drawn come out.
#include <gtest/gtest.h>

#include "modeler/services/loader.h"
#include "modeler/terminal/terminal.h"
#include "modeler/terminal/terminal_view.h"
#include "tests/support/fixtures.h"
#include "tests/support/paths.h"

namespace {

// The weight map type, used both to paint the fixture maps and to look them up after a run.
const LWID kWeight = LWVMAP_WGHT;
// The settings file that a confirm writes when nothing was changed: four lines holding the source
// token, the target token, the direction (-1 until the direction choice's other item is picked,
// then 1) and a fourth value that stays 0 in every case here.
const std::string kDefaultSettings = "Left\nRight\n-1\n0\n";

// A script of key events that readFake hands to the driver one at a time, in order.
typedef std::vector<KeyEvent> Keys;

// Builds times copies of one key, with empty text and zero coordinates; times of 0 gives an empty
// script, so the key can be left out.
Keys press(KeyKind kind, int times = 1) {
    Keys keys;
    for (int i = 0; i < times; ++i)
        keys.push_back(KeyEvent{kind, "", 0, 0});
    return keys;
}

// Sends the whole UTF-8 string as one Text event, so a multi-byte character such as a wide kana or
// an emoji reaches the edit in one piece.
Keys type(const std::string &utf8) {
    return {KeyEvent{KeyKind::Text, utf8, 0, 0}};
}

// A click on the cell offset cells into the first place the screen shows
// text, found on the screen when the click is read.
Keys clickOn(const std::string &text, int offset = 0) {
    // The offset travels in the event's row field and the text in its text field; readFake
    // replaces both with a real row and column once it finds the text on the last screen.
    return {KeyEvent{KeyKind::Click, text, offset, 0}};
}

// a is taken by value, so the left script is copied and the right one is appended to it, which
// lets scripts be chained with + without changing either operand.
Keys operator+(Keys a, const Keys &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Joins every row from canvasLine with a trailing newline, so a 24-row canvas gives 24 lines and
// tests can search the whole screen with find or split it on newlines.
std::string screenText(const Canvas &canvas) {
    std::string text;
    for (int row = 0; row < canvas.rows; ++row)
        text += canvasLine(canvas, row) + "\n";
    return text;
}

// The cell where text begins on the screen: the glyphs from there on spell it.
bool locate(const Canvas &canvas, const std::string &text, int &row, int &column) {
    // Tries each cell in row-major order and returns the first match; the out-parameters double as
    // the loop counters, so on failure they are left past the last row and column.
    for (row = 0; row < canvas.rows; ++row) {
        for (column = 0; column < canvas.columns; ++column) {
            std::string spelled;
            // Glyphs are gathered until the spelling is at least as long as the text; a wide
            // character's right half has an empty glyph and adds nothing, so "LeftArm" spells out
            // over 7 narrow cells, while a wide character counts only in the cell where it starts.
            for (int at = column; at < canvas.columns && spelled.size() < text.size(); ++at)
                spelled += canvas.cells[size_t(row * canvas.columns + at)].glyph;
            if (spelled == text) return true;
        }
    }
    return false;
}

// State shared by the four callbacks through the context pointer; the tests read it back after the
// run to see which keys were used and what was drawn.
struct FakeTerminal {
    Keys keys;
    // The index of the next key to hand out; after a run, tests compare it with the script's
    // length to check that every key was read.
    size_t next = 0;
    // The size that openFake reports, which tests change to lay the panel out on smaller screens.
    int rows = 24;
    int columns = 80;
    std::string openError; // refuses to open when set
    // Counted so tests can check that two panels share one screen and that a screen that failed to
    // open is never closed.
    int opens = 0;
    int closes = 0;
    Canvas shown;                  // the last screen
    // seen[i] is the screen as it stood when key i was read, so seen[0] is the first screen drawn,
    // before any key took effect.
    std::vector<std::string> seen; // the screen as each key was read
};

// The size is reported even when opening fails, and the result is true only when openError is
// empty; each call is counted, whether it succeeds or not.
bool openFake(void *context, int &rows, int &columns, std::string &error) {
    FakeTerminal &terminal = *static_cast<FakeTerminal *>(context);
    ++terminal.opens;
    error = terminal.openError;
    rows = terminal.rows;
    columns = terminal.columns;
    return error.empty();
}

void closeFake(void *context) {
    ++static_cast<FakeTerminal *>(context)->closes;
}

// Running out of keys returns false, which the driver turns into the error "the terminal sent no
// more keys".
bool readFake(void *context, KeyEvent &key) {
    FakeTerminal &terminal = *static_cast<FakeTerminal *>(context);
    if (terminal.next >= terminal.keys.size()) return false;
    key = terminal.keys[terminal.next++];
    // The screen is recorded before a click is resolved, so seen lines up with the script one
    // entry per key.
    terminal.seen.push_back(screenText(terminal.shown));
    // Keys other than clicks, and clicks with no text, go to the driver unchanged.
    if (key.kind != KeyKind::Click || key.text.empty()) return true;
    int row, column;
    // A click whose text is not on the screen fails the test and ends the run as if the keys had
    // run out, so no later key acts on the wrong screen.
    if (!locate(terminal.shown, key.text, row, column)) {
        ADD_FAILURE() << "no \"" << key.text << "\" on the screen:\n" << screenText(terminal.shown);
        return false;
    }
    // The offset that clickOn carried in row is added to the found column before row is
    // overwritten; for example, "v   LeftArm" found at column c with offset 1 gives a click at
    // column c + 1.
    column += key.row;
    key.row = row;
    key.column = column;
    return true;
}

// Keeps only the most recent canvas, so tests that need earlier screens use seen instead.
void showFake(void *context, const Canvas &canvas) {
    static_cast<FakeTerminal *>(context)->shown = canvas;
}

// One command run wired end to end: its own settings folder, the object, a host, a toolkit whose
// driver reads keys from the fake terminal, and the run record that the driver fills in on
// failure.
struct Scene {
    TempDir settings;
    Object object;
    Host host;
    Toolkit toolkit;
    FakeTerminal terminal;
    TerminalRun run;

    explicit Scene(Object sceneObject) : object(std::move(sceneObject)) {
        // The host points at this Scene's own object member, so a confirmed run changes
        // scene.object, which the tests then inspect.
        host.object = &object;
        host.settingsDirectory = settings.path();
        // The toolkit is attached before its driver is set, and the driver's io passes &terminal
        // as the context that every fake callback casts back.
        attachToolkit(host, toolkit);
        run.io = TerminalIo{openFake, closeFake, readFake, showFake, &terminal};
        toolkit.driver = terminalDriver(run);
    }

    // Runs the command with the keys; answers what activate answered.
    int runKeys(const Keys &keys) {
        // Only the script is replaced; next is not reset, so each case builds a fresh Scene rather
        // than running twice.
        terminal.keys = keys;
        // Stays -1 if runSorvex never sets a result, so a failed run cannot pass for an activation
        // that answered 0.
        int result = -1;
        std::string error;
        EXPECT_TRUE(runSorvex(kModulePath, host, 3, result, error)) << error;
        return result;
    }

    // The settings file lives in the scene's own temporary folder, so its presence shows whether
    // this run wrote it.
    std::string settingsFile() const { return readFile(settings.file("sorvex.cfg.txt")); }
    bool settingsWritten() const { return fileExists(settings.file("sorvex.cfg.txt")); }
    // at() throws on a missing panel; index 0 is the options panel and index 1 a dialog opened
    // from it.
    const PanelRecord &panel(size_t index = 0) const { return toolkit.history.at(index); }
    std::string screen() const { return screenText(terminal.shown); }
};

// LeftArm and LeftLeg, each with a value on both sides.
Object twoArms() {
    // LeftArm holds values at both points and LeftLeg only at point 0; the morph map LeftSmile
    // shows up in the pair list only when the kind popup picks morph.
    Object object = lineObject({-1, 1});
    Layer &layer = object.layers[0];
    paint(layer, kWeight, "LeftArm", 0, {0.25f});
    paint(layer, kWeight, "LeftArm", 1, {0.5f});
    paint(layer, kWeight, "LeftLeg", 0, {0.75f});
    paint(layer, LWVMAP_MORF, "LeftSmile", 0, {1, 2, 3});
    return object;
}

// Returns the first control of the kind; when there is none it records a failure and returns a
// static empty record, so callers can keep checking without a crash.
const ControlRecord &recordOf(const PanelRecord &panel, ControlKind kind) {
    for (const ControlRecord &control : panel.controls)
        if (control.setup.kind == kind) return control;
    static const ControlRecord none;
    ADD_FAILURE() << "no " << controlKindName(kind);
    return none;
}

// Takes cell index from every row; the tests use column 0 for the on/off marks and column 2 for
// the target names, and at() throws on a short row.
std::vector<std::string> column(const ControlRecord &list, size_t index) {
    std::vector<std::string> cells;
    for (const std::vector<std::string> &row : list.rows)
        cells.push_back(row.at(index));
    return cells;
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

bool startsWith(const std::string &text, const std::string &start) {
    return text.compare(0, start.size(), start) == 0;
}

bool endsWith(const std::string &text, const std::string &end) {
    // The size is checked first because a longer end would make the start position wrap around and
    // compare throw.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Each case pairs a string with its width in cells: a wide character counts as 2, a narrow one as
// 1, and an undecodable byte still takes one cell.
TEST(TerminalText, DisplayWidthCountsWideCharactersTwice) {
    struct Case {
        std::string text;
        int width;
    } cases[] = {
        {"", 0},
        {"Left", 4},
        {"\xE7\xBD\xAE\xE6\x8F\x9B", 4},               // 置換
        {"\xEF\xBC\x8D \xE2\x86\x90 \xEF\xBC\x8B", 7}, // － ← ＋: the arrow is narrow
        {"\xEF\xBD\xB1", 1},                           // half-width katakana
        {"\xF0\x9F\x98\x80", 2},                       // an emoji
        {"\xFF"
         "a",
         2}, // a stray byte takes a cell
    };
    for (const Case &c : cases)
        EXPECT_EQ(displayWidth(c.text), c.width) << c.text;
}

// Each case writes first at column 0 and then second at column, on a 2-by-6 canvas with a cap of
// maxCells; it checks the cells written and the resulting line.
TEST(TerminalText, CanvasCutsTextAndNeverLeavesHalfAWideCharacter) {
    struct Case {
        const char *what;
        int column;
        std::string first;  // written first, from column 0
        std::string second; // written at column over it
        int maxCells;
        std::string line;
        int written;
    } cases[] = {
        {"cut at the edge", 3, "", "abcdef", 100, "   abc", 3},
        {"cut at maxCells", 0, "", "abcdef", 2, "ab", 2},
        {"a wide character past the edge is left out", 4, "", "a\xE7\xBD\xAE", 100, "    a", 1},
        {"a wide character past maxCells is left out", 0, "", "\xE7\xBD\xAE\xE6\x8F\x9B", 3, "\xE7\xBD\xAE",
         2},
        {"writing on a right half blanks the left", 1, "\xE7\xBD\xAE", "x", 100, " x", 1},
        {"writing on a left half blanks the right", 0,
         "\xE7\xBD\xAE"
         "b",
         "x", 100, "x b", 1},
        {"control characters show as ?", 0, "", "a\tb", 100, "a?b", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Six columns: a write at column 3 has three cells left, so "abcdef" yields "   abc" and 3
        // cells written.
        Canvas canvas = makeCanvas(2, 6);
        putText(canvas, 0, 0, c.first);
        EXPECT_EQ(putText(canvas, 0, c.column, c.second, CellStyle::Plain, c.maxCells), c.written);
        EXPECT_EQ(canvasLine(canvas, 0), c.line);
        // Used only in failure messages, where "_" marks a right-half cell.
        std::string glyphs;
        for (int i = 0; i < canvas.columns; ++i)
            glyphs += canvas.cells[size_t(i)].glyph.empty() ? "_" : canvas.cells[size_t(i)].glyph;
        // Every right half follows a wide character.
        for (int i = 0; i < canvas.columns; ++i) {
            // Only empty-glyph cells, the right halves, are checked: each must follow a glyph two
            // cells wide, and none may sit in column 0.
            if (!canvas.cells[size_t(i)].glyph.empty()) continue;
            ASSERT_GT(i, 0) << glyphs;
            EXPECT_EQ(displayWidth(canvas.cells[size_t(i - 1)].glyph), 2) << glyphs;
        }
    }
}

// Escape is the only key, so seen[0] is the options panel exactly as first drawn.
TEST(TerminalPanel, ShowsEveryControlOfTheOptionsPanelInEightyColumns) {
    Scene scene(twoArms());
    ASSERT_EQ(scene.runKeys(press(KeyKind::Escape)), 0);
    ASSERT_EQ(scene.terminal.seen.size(), 1u);
    std::string screen = scene.terminal.seen[0];
    // Each line of the panel, in order, and what it holds from left to right.
    std::vector<std::vector<std::string>> lines = {
        {"+- Sorvex -"},
        {"頂点マップタイプ [ウェイト", "プリセット [ ( new )"},
        {"コピー方向(X軸) (*)－ ← ＋ ( )－ → ＋", "置換位置 (*)接頭辞 ( )接尾辞"},
        {"元マップ [Left ", "対象マップ [Right "},
        {"[ 更新 ]"},
        {"置き換え一覧"},
        {"+----"},
        {"source", "dist"},
        {"v   LeftArm", "RightArm"},
        {"v   LeftLeg", "RightLeg"},
    };
    // Each expected line must be the next line of the screen, starting at the top, and its parts
    // must appear in it from left to right, each searched from where the previous one was found.
    size_t at = 0;
    for (const std::vector<std::string> &parts : lines) {
        size_t end = screen.find('\n', at);
        ASSERT_NE(end, std::string::npos) << screen;
        std::string line = screen.substr(at, end - at);
        size_t from = 0;
        for (const std::string &part : parts) {
            from = line.find(part, from);
            EXPECT_NE(from, std::string::npos) << "\"" << part << "\" in \"" << line << "\"";
        }
        at = end + 1;
    }
    EXPECT_TRUE(contains(screen, "[ OK ]  [ Cancel ]")) << screen;
    // The headings and the names sit over the pixels of their columns:
    // the check column is 30 pixels (4 cells), the source column 210.
    int row, sourceColumn, nameColumn, distColumn, targetColumn;
    ASSERT_TRUE(locate(scene.terminal.shown, "source", row, sourceColumn));
    ASSERT_TRUE(locate(scene.terminal.shown, "LeftArm", row, nameColumn));
    ASSERT_TRUE(locate(scene.terminal.shown, "dist", row, distColumn));
    ASSERT_TRUE(locate(scene.terminal.shown, "RightArm", row, targetColumn));
    EXPECT_EQ(sourceColumn, nameColumn);
    EXPECT_EQ(distColumn, targetColumn);
    // The source column starts after the 30-pixel check column and dist starts 210 pixels later,
    // at pixel 240, so the cell gap is cellOfPixel(240) minus cellOfPixel(30).
    EXPECT_EQ(distColumn - sourceColumn, cellOfPixel(240) - cellOfPixel(30));
}

// Keys worked on the options panel, each run from the stored defaults.
TEST(TerminalPanel, KeysWorkTheControlsThroughTheirHandlers) {
    // From the first control, Tab reaches the preset popup after 1 press, the direction choice
    // after 2, the source edit after 4, the target edit after 5, the update button after 6, the
    // list after 7 and OK after 8.
    const std::string withDirection1 = "Left\nRight\n1\n0\n";
    struct Case {
        const char *what;
        Keys keys;
        int close; // PanelClose of the options panel
        std::vector<std::string> marks;
        std::vector<std::string> targets;
        std::string settings; // empty: not written
    } cases[] = {
        {"Space on the list's first row switches it off",
         press(KeyKind::Tab, 7) + type(" ") + press(KeyKind::Confirm),
         int(PanelClose::Ok),
         {" ", "v"},
         {"RightArm", "RightLeg"},
         kDefaultSettings},
        {"Down then Enter switches the second row",
         press(KeyKind::Tab, 7) + press(KeyKind::Down) + press(KeyKind::Enter) + press(KeyKind::Confirm),
         int(PanelClose::Ok),
         {"v", " "},
         {"RightArm", "RightLeg"},
         kDefaultSettings},
        {"two Spaces switch a row back on",
         press(KeyKind::Tab, 7) + type(" ") + type(" ") + press(KeyKind::Confirm),
         int(PanelClose::Ok),
         {"v", "v"},
         {"RightArm", "RightLeg"},
         kDefaultSettings},
        {"Enter on the direction choice picks its other item",
         press(KeyKind::Tab, 2) + press(KeyKind::Enter) + press(KeyKind::Confirm),
         int(PanelClose::Ok),
         {"v", "v"},
         {"RightArm", "RightLeg"},
         withDirection1},
        {"Up from the source edit reaches the direction choice",
         press(KeyKind::Tab, 4) + press(KeyKind::Up) + type(" ") + press(KeyKind::Confirm),
         int(PanelClose::Ok),
         {"v", "v"},
         {"RightArm", "RightLeg"},
         withDirection1},
        {"a typed token and the update button rebuild the pairs",
         press(KeyKind::Tab, 5) + press(KeyKind::Backspace, 5) + type("R_") + press(KeyKind::Tab) +
             press(KeyKind::Enter) + press(KeyKind::Confirm),
         int(PanelClose::Ok),
         {"v", "v"},
         {"R_Arm", "R_Leg"},
         "Left\nR_\n-1\n0\n"},
        {"the kind popup's list picks morph for the update button",
         press(KeyKind::Enter) + press(KeyKind::Down) + press(KeyKind::Enter) + press(KeyKind::Tab, 6) +
             press(KeyKind::Enter) + press(KeyKind::Confirm),
         int(PanelClose::Ok),
         {"v"},
         {"RightSmile"},
         kDefaultSettings},
        {"Escape closes the popup's list without picking",
         press(KeyKind::Enter) + press(KeyKind::Down) + press(KeyKind::Escape) + press(KeyKind::Tab, 6) +
             press(KeyKind::Enter) + press(KeyKind::Confirm),
         int(PanelClose::Ok),
         {"v", "v"},
         {"RightArm", "RightLeg"},
         kDefaultSettings},
        {"Enter on OK confirms",
         press(KeyKind::Tab, 8) + press(KeyKind::Enter),
         int(PanelClose::Ok),
         {"v", "v"},
         {"RightArm", "RightLeg"},
         kDefaultSettings},
        {"Shift-Tab from the first control reaches Cancel",
         press(KeyKind::BackTab) + press(KeyKind::Enter),
         int(PanelClose::Cancel),
         {"v", "v"},
         {"RightArm", "RightLeg"},
         ""},
        {"Escape cancels after a switch",
         press(KeyKind::Tab, 7) + type(" ") + press(KeyKind::Escape),
         int(PanelClose::Cancel),
         {" ", "v"},
         {"RightArm", "RightLeg"},
         ""},
    };
    // Each case starts from a fresh scene, so it starts from the default settings.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(twoArms());
        ASSERT_EQ(scene.runKeys(c.keys), 0);
        // Every key in the script was read; none remained when the panel closed.
        EXPECT_EQ(scene.terminal.next, c.keys.size());
        ASSERT_EQ(scene.toolkit.history.size(), 1u);
        EXPECT_EQ(int(scene.panel().close), c.close);
        const ControlRecord &list = recordOf(scene.panel(), ControlKind::MultiList);
        EXPECT_EQ(column(list, 0), c.marks);
        EXPECT_EQ(column(list, 2), c.targets);
        // An empty expected string stands for "not written", which the cancelled cases require.
        EXPECT_EQ(scene.settingsWritten() ? scene.settingsFile() : "", c.settings);
        EXPECT_FALSE(scene.run.failed) << scene.run.error;
        // front() is evaluated only when the expectation fails, which means errors is not empty.
        EXPECT_TRUE(scene.toolkit.errors.empty()) << scene.toolkit.errors.front();
    }
}

TEST(TerminalPanel, ConfirmedSwitchLeavesThatPairAloneAndCancelChangesNothing) {
    Scene confirmed(twoArms());
    // The first row, LeftArm, is switched off before confirming.
    ASSERT_EQ(confirmed.runKeys(press(KeyKind::Tab, 7) + type(" ") + press(KeyKind::Confirm)), 0);
    // With the arm pair off, the layer matches the fixture except that LeftLeg ends up empty and
    // RightLeg holds its 0.75 at point 0; no RightArm entry appears.
    MapContents expected = contents(twoArms().layers[0]);
    expected[{kWeight, "LeftLeg"}] = {};
    expected[{kWeight, "RightLeg"}] = {{0, {0.75f}}};
    EXPECT_EQ(contents(confirmed.object.layers[0]), expected);

    Scene cancelled(twoArms());
    // Escape after the same switch leaves the layer as built, with no settings file.
    ASSERT_EQ(cancelled.runKeys(press(KeyKind::Tab, 7) + type(" ") + press(KeyKind::Escape)), 0);
    EXPECT_EQ(contents(cancelled.object.layers[0]), contents(twoArms().layers[0]));
    EXPECT_FALSE(cancelled.settingsWritten());
}

TEST(TerminalPanel, EditRefusesWhatTheCodePageCannotHoldAndPastTheBuffer) {
    struct Case {
        const char *what;
        std::string typed;
        std::string message;
        std::string token; // the target token saved
    } cases[] = {
        {"an emoji", "R\xF0\x9F\x98\x80", "cannot be written in the modeler's code page (CP932)", "R"},
        {"Japanese is typed as CP932", "\xE5\x8F\xB3", "", "\x89\x45"},
        {"the 260th byte", std::string(300, 'a'), "an edit holds at most 259 bytes", std::string(259, 'a')},
        {"a double-byte character over the last byte", std::string(258, 'a') + "\xE5\x8F\xB3",
         "an edit holds at most 259 bytes", std::string(258, 'a')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(twoArms());
        // Five Backspaces clear the default target token "Right" before c.typed goes in.
        Keys keys = press(KeyKind::Tab, 5) + press(KeyKind::Backspace, 5) + type(c.typed) +
                    press(KeyKind::Tab) + press(KeyKind::Confirm);
        ASSERT_EQ(scene.runKeys(keys), 0);
        // The message shows after the typing, until the next key.
        std::string afterTyping = scene.terminal.seen.at(keys.size() - 2);
        if (c.message.empty())
            EXPECT_FALSE(contains(afterTyping, "cannot")) << afterTyping;
        else
            EXPECT_TRUE(contains(afterTyping, c.message)) << afterTyping;
        // The second line of the settings holds the target token as stored; a character that does
        // not fit is dropped whole, so 258 bytes plus a two-byte character leaves the 258 bytes.
        EXPECT_EQ(scene.settingsFile(), "Left\n" + c.token + "\n-1\n0\n");
    }
}

TEST(TerminalPanel, PresetDialogIsDrawnOnTopAndRunByTheSameKeys) {
    const std::string name = "\xE3\x81\xBF\xE3\x81\x8E"; // みぎ
    const std::string nameCp932 = "\x82\xDD\x82\xAC";
    struct Case {
        const char *what;
        Keys dialogKeys;
        std::string settings;
    } cases[] = {
        {"confirmed with a name", type(name) + press(KeyKind::Confirm),
         kDefaultSettings + nameCp932 + "\nLeft\nRight\n0\n0\n"},
        {"confirmed with OK's button", type(name) + press(KeyKind::Tab) + press(KeyKind::Enter),
         kDefaultSettings + nameCp932 + "\nLeft\nRight\n0\n0\n"},
        {"cancelled", type(name) + press(KeyKind::Escape), kDefaultSettings},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(twoArms());
        // The preset popup holds " ( new ) " alone: open its list and pick it.
        Keys keys = press(KeyKind::Tab) + press(KeyKind::Enter) + press(KeyKind::Enter) + c.dialogKeys +
                    press(KeyKind::Confirm);
        ASSERT_EQ(scene.runKeys(keys), 0);
        ASSERT_EQ(scene.toolkit.history.size(), 2u);
        // Keys 0 to 2 open the dialog, so seen[3] is the screen as the first dialog key was read,
        // with the dialog drawn over the panel.
        std::string dialogShown = scene.terminal.seen.at(3);
        EXPECT_TRUE(contains(dialogShown, "+- Sorvex -")) << dialogShown;
        EXPECT_TRUE(contains(dialogShown, "+- プリセット作成 -")) << dialogShown;
        EXPECT_TRUE(contains(dialogShown, "プリセット名 [")) << dialogShown;
        // A cancelled dialog still leaves the options panel's confirm writing its defaults.
        EXPECT_EQ(scene.settingsFile(), c.settings);
        // One screen for both panels: opened once, closed once.
        EXPECT_EQ(scene.terminal.opens, 1);
        EXPECT_EQ(scene.terminal.closes, 1);
    }
}

TEST(TerminalPanel, ClicksActOnWhatIsUnderThem) {
    struct Case {
        const char *what;
        Keys keys;
        int close;
        std::vector<std::string> marks;
        std::string settings;
    } cases[] = {
        {"in the check column",
         clickOn("v   LeftArm", 1) + press(KeyKind::Confirm),
         int(PanelClose::Ok),
         {" ", "v"},
         kDefaultSettings},
        {"on the last cell of the check column",
         clickOn("v   LeftLeg", 2) + press(KeyKind::Confirm),
         int(PanelClose::Ok),
         {"v", " "},
         kDefaultSettings},
        {"on a source name",
         clickOn("LeftArm") + press(KeyKind::Confirm),
         int(PanelClose::Ok),
         {"v", "v"},
         kDefaultSettings},
        {"on the headings",
         clickOn("source") + press(KeyKind::Confirm),
         int(PanelClose::Ok),
         {"v", "v"},
         kDefaultSettings},
        {"on a choice's item",
         clickOn("( )－ → ＋", 4) + press(KeyKind::Confirm),
         int(PanelClose::Ok),
         {"v", "v"},
         "Left\nRight\n1\n0\n"},
        {"on OK",
         clickOn("v   LeftArm", 0) + clickOn("[ OK ]", 2),
         int(PanelClose::Ok),
         {" ", "v"},
         kDefaultSettings},
        {"on Cancel", clickOn("[ Cancel ]", 3), int(PanelClose::Cancel), {"v", "v"}, ""},
        {"on the kind popup, then its list",
         clickOn("[ウェイト") + clickOn("スポット") + clickOn("[ 更新 ]") + press(KeyKind::Confirm),
         int(PanelClose::Ok),
         {},
         kDefaultSettings},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(twoArms());
        ASSERT_EQ(scene.runKeys(c.keys), 0);
        // A click that misses its text would end the run early, leaving next short of the script's
        // length.
        EXPECT_EQ(scene.terminal.next, c.keys.size());
        EXPECT_EQ(int(scene.panel().close), c.close);
        EXPECT_EQ(column(recordOf(scene.panel(), ControlKind::MultiList), 0), c.marks);
        EXPECT_EQ(scene.settingsWritten() ? scene.settingsFile() : "", c.settings);
    }
}

TEST(TerminalPanel, LongListScrollsWithTheHighlightedRow) {
    Object object = lineObject({-1});
    for (char c = 'A'; c <= 'J'; ++c)
        paint(object.layers[0], kWeight, std::string("Left") + c, 0, {1});
    Scene scene(std::move(object));
    // Nine Downs from the first row reach the tenth row, LeftJ, which Space then switches off.
    Keys keys = press(KeyKind::Tab, 7) + press(KeyKind::Down, 9) + type(" ") + press(KeyKind::Confirm);
    ASSERT_EQ(scene.runKeys(keys), 0);
    std::vector<std::string> marks(10, "v");
    marks[9] = " ";
    EXPECT_EQ(column(recordOf(scene.panel(), ControlKind::MultiList), 0), marks);
    std::string first = scene.terminal.seen.at(0), last = scene.terminal.seen.back();
    // The list shows 8 of its 10 rows; once the highlight reaches row 10 the view scrolls to rows
    // 3 to 10, and LeftB scrolls out.
    EXPECT_TRUE(contains(first, " 1-8 of 10 ")) << first;
    EXPECT_TRUE(contains(first, "LeftA") && !contains(first, "LeftJ")) << first;
    EXPECT_TRUE(contains(last, " 3-10 of 10 ")) << last;
    EXPECT_TRUE(contains(last, "    LeftJ") && !contains(last, "LeftB")) << last;
    const Layer &layer = scene.object.layers[0];
    EXPECT_EQ(mapValues(*findMap(layer, kWeight, "LeftJ")),
              (std::map<uint32_t, std::vector<float>>{{0, {1}}}));
    // The switched-off pair is left alone, so no RightJ is made, while RightI, still on, gets
    // LeftI's value.
    EXPECT_EQ(findMap(layer, kWeight, "RightJ"), nullptr);
    ASSERT_NE(findMap(layer, kWeight, "RightI"), nullptr);
    EXPECT_EQ(mapValues(*findMap(layer, kWeight, "RightI")),
              (std::map<uint32_t, std::vector<float>>{{0, {1}}}));
}

TEST(TerminalPanel, TerminalThatFailsClosesThePanelsAsErrors) {
    struct Case {
        const char *what;
        Keys keys;
        std::string openError;
        std::string error;
        int opens;
        int closes;
    } cases[] = {
        {"the keys end", press(KeyKind::Tab), "", "the terminal sent no more keys", 1, 1},
        {"the keys end in the dialog", press(KeyKind::Tab) + press(KeyKind::Enter, 2) + type("x"), "",
         "the terminal sent no more keys", 1, 1},
        {"the screen cannot be opened", press(KeyKind::Confirm), "no screen here", "no screen here", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(twoArms());
        // When openError is set, the screen never opens, so it is never closed; that case expects
        // closes to stay 0.
        scene.terminal.openError = c.openError;
        // The command still answers 0; the failure shows only in run.failed, the toolkit's errors
        // and the options panel closing as Error.
        EXPECT_EQ(scene.runKeys(c.keys), 0);
        EXPECT_TRUE(scene.run.failed);
        EXPECT_EQ(scene.run.error, c.error);
        ASSERT_FALSE(scene.toolkit.errors.empty());
        EXPECT_EQ(scene.toolkit.errors.back(), c.error);
        EXPECT_EQ(scene.panel().close, PanelClose::Error);
        EXPECT_EQ(scene.terminal.opens, c.opens);
        EXPECT_EQ(scene.terminal.closes, c.closes);
        EXPECT_FALSE(scene.settingsWritten());
        EXPECT_EQ(contents(scene.object.layers[0]), contents(twoArms().layers[0]));
    }
}

TEST(TerminalPanel, ResizedScreenIsLaidOutAgain) {
    Scene scene(twoArms());
    // A Resize event carries the new size in its row and column fields: 30 rows and 120 columns.
    Keys keys = {KeyEvent{KeyKind::Resize, "", 30, 120}};
    ASSERT_EQ(scene.runKeys(keys + press(KeyKind::Confirm)), 0);
    EXPECT_EQ(scene.terminal.shown.columns, 120);
    EXPECT_EQ(scene.terminal.shown.rows, 30);
    // The help line follows the bottom of the screen.
    EXPECT_TRUE(contains(canvasLine(scene.terminal.shown, 29), "Esc: cancel")) << scene.screen();
    EXPECT_TRUE(contains(scene.screen(), "v   LeftArm")) << scene.screen();
}

// English from the caller: the status line's, the direction's and the
// kind's entries, the list's headings.
std::vector<ControlGloss> englishGlosses() {
    // Each gloss gives a label, its English, English for its entries, and English for its list
    // headings: " " becomes "on", "source" becomes "source map" and "dist" becomes "target map".
    return {
        {"頂点マップタイプ",
         "vertex map type",
         {{"ウェイト", "weight"}, {"モーフ", "morph"}, {"スポット", "spot"}},
         {}},
        {"コピー方向(X軸)", "copy direction", {{"－ ← ＋", "to x < 0"}, {"－ → ＋", "to x > 0"}}, {}},
        {"置き換え一覧", "pair list", {}, {{" ", "on"}, {"source", "source map"}, {"dist", "target map"}}},
    };
}

TEST(TerminalPanel, EntriesShowTheirEnglishAndAClickOnItPicksThem) {
    Scene scene(twoArms());
    scene.run.glosses = englishGlosses();
    // Click "to x > 0", go up to the kind popup, open its list, close it, confirm.
    Keys keys = clickOn("to x > 0", 2) + press(KeyKind::Up) + press(KeyKind::Enter) + press(KeyKind::Escape) +
                press(KeyKind::Confirm);
    ASSERT_EQ(scene.runKeys(keys), 0);
    EXPECT_EQ(scene.settingsFile(), "Left\nRight\n1\n0\n");
    const Canvas &shown = scene.terminal.shown;
    // Each direction's English on the row below it, under its text; an
    // entry without English keeps its one row.
    for (const auto &[entry, english] :
         {std::pair{"( )－ ← ＋", "to x < 0"}, std::pair{"(*)－ → ＋", "to x > 0"}}) {
        int row, column, glossRow, glossColumn;
        ASSERT_TRUE(locate(shown, entry, row, column)) << entry << "\n" << scene.screen();
        ASSERT_TRUE(locate(shown, english, glossRow, glossColumn)) << english;
        EXPECT_EQ(glossRow, row + 1);
        // The English starts kChoiceMarkCells to the right of the entry's mark, that is, under the
        // entry's own text rather than under "( )".
        EXPECT_EQ(glossColumn, column + kChoiceMarkCells);
    }
    EXPECT_TRUE(contains(scene.screen(), "置換位置 (*)接頭辞 ( )接尾辞")) << scene.screen();
    EXPECT_TRUE(contains(scene.screen(), "頂点マップタイプ [ウェイト weight v]")) << scene.screen();
    // Keys 0 to 2 click, move up and open the kind popup's list, so seen[3] shows the list dropped
    // down, each entry beside its English.
    std::string dropped = scene.terminal.seen.at(3);
    for (const char *entry : {"| ウェイト weight", "| モーフ morph", "| スポット spot"})
        EXPECT_TRUE(contains(dropped, entry)) << entry << "\n" << dropped;
    // The list's headings in English, over the columns of the command's.
    int row, onColumn, sourceColumn, targetColumn, nameColumn, checkColumn;
    // The "on" heading starts at the check column's cell, with two spaces before "source map".
    ASSERT_TRUE(locate(shown, "on  source map", row, onColumn)) << scene.screen();
    ASSERT_TRUE(locate(shown, "source map", row, sourceColumn));
    ASSERT_TRUE(locate(shown, "target map", row, targetColumn));
    ASSERT_TRUE(locate(shown, "LeftArm", row, nameColumn));
    EXPECT_EQ(sourceColumn, nameColumn);
    ASSERT_TRUE(locate(shown, "RightArm", row, nameColumn));
    EXPECT_EQ(targetColumn, nameColumn);
    ASSERT_TRUE(locate(shown, "v   LeftArm", row, checkColumn));
    EXPECT_EQ(onColumn, checkColumn);
    // The English headings take the place of the command's own, so "dist" no longer appears
    // anywhere.
    EXPECT_FALSE(contains(scene.screen(), "dist")) << scene.screen();
}

// The panel's frame, the status line and the help line on screens of a
// size: the list gives up rows first, then the help line, then the status
// line; the buttons are never drawn over.
TEST(TerminalPanel, ShortScreenKeepsTheButtonsAndTheHelpLineGivesWayFirst) {
    const std::string help = "Tab/arrows: move  Enter/Space: change  F10/Ctrl-O: OK  Esc: cancel";
    const std::string shortHelp = "Tab: move  Space: change  F10: OK  Esc: cancel";
    struct Case {
        int rows;
        int columns;
        int buttonsRow;
        int statusRow; // -1: none
        std::string help;
    } cases[] = {
        {24, 80, 19, 22, help},      // the list's 8 rows
        {20, 60, 16, 18, shortHelp}, // 5 rows
        {15, 60, 12, 14, ""},        // 1 row
        {14, 60, 12, -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        Scene scene(twoArms());
        scene.run.glosses = englishGlosses();
        scene.run.objectName = "figure.lwo";
        scene.terminal.rows = c.rows;
        scene.terminal.columns = c.columns;
        ASSERT_EQ(scene.runKeys(press(KeyKind::Escape)), 0);
        const Canvas &shown = scene.terminal.shown;
        std::string screen = scene.screen();
        EXPECT_TRUE(startsWith(canvasLine(shown, 0), "+- Sorvex - figure.lwo -")) << screen;
        int row, column;
        ASSERT_TRUE(locate(shown, "[ OK ]  [ Cancel ]", row, column)) << screen;
        EXPECT_EQ(row, c.buttonsRow) << screen;
        // Nothing but the frame beside them.
        std::string buttons = canvasLine(shown, row);
        // Frame bars and spaces are trimmed from both ends, so only the buttons are left to
        // compare.
        size_t from = buttons.find_first_not_of("| "), to = buttons.find_last_not_of("| ");
        EXPECT_EQ(buttons.substr(from, to + 1 - from), "[ OK ]  [ Cancel ]") << screen;
        EXPECT_EQ(canvasLine(shown, c.buttonsRow + 1).substr(0, 3), "+--") << screen;
        EXPECT_TRUE(contains(screen, "v   LeftArm")) << screen;
        // Every row below the frame's bottom must be the status line, the help line on the last
        // row, or empty.
        for (int line = c.buttonsRow + 2; line < c.rows; ++line) {
            std::string expected = line == c.statusRow  ? "頂点マップタイプ: vertex map type"
                                   : line == c.rows - 1 ? c.help
                                                        : "";
            EXPECT_EQ(canvasLine(shown, line), expected) << screen;
        }
    }
}

TEST(TerminalPanel, LongObjectNameIsCutFromTheLeft) {
    Scene scene(twoArms());
    // A 98-byte path: 7 bytes of "folder/", 80 x's and 11 bytes of "/figure.lwo".
    scene.run.objectName = std::string("folder/", 7) + std::string(80, 'x') + "/figure.lwo";
    scene.terminal.columns = 60;
    ASSERT_EQ(scene.runKeys(press(KeyKind::Escape)), 0);
    std::string top = canvasLine(scene.terminal.shown, 0);
    // The title keeps the name's end and marks the cut with "...", so the top line fills exactly
    // the 60 columns.
    EXPECT_TRUE(startsWith(top, "+- Sorvex - ...xxx")) << top;
    EXPECT_TRUE(endsWith(top, "xxx/figure.lwo -")) << top;
    EXPECT_EQ(displayWidth(top), 60) << top;
}

// A popup of 200,000 entries, whose callbacks count what they are asked.
struct LongPopup {
    static constexpr int kEntries = 200000;
    Host host;
    Toolkit toolkit;
    ActiveHost active{host};
    LWPanelID panel = nullptr;
    long asked = 0; // names asked for

    static int count(void *) { return kEntries; }
    static const char *name(void *data, int index) {
        // The returned pointer points into this one static string, so each call overwrites the
        // previous name; entry 7 is much wider than the rest.
        static std::string text;
        ++static_cast<LongPopup *>(data)->asked;
        text = index == 7 ? "a much wider entry than the others" : "Preset" + std::to_string(index);
        return text.c_str();
    }

    LongPopup() {
        attachToolkit(host, toolkit);
        panel = toolkit.funcs.create("Long", nullptr);
        LWPanControlDesc desc;
        desc.customPopup = {LWT_CUSTPOPUP, 150, count, name};
        LWControl *popup = toolkit.funcs.addControl(panel, "CustomPopupControl", &desc, "preset");
        LWValue data;
        // The name callback casts its data back to LongPopup, so the user data has to be this
        // object's address, stored as an integer value.
        data.intv = {LWT_INTEGER, reinterpret_cast<intptr_t>(this)};
        popup->set(popup, CTL_USERDATA, &data);
    }
    ~LongPopup() { toolkit.funcs.destroy(panel); }
};

// Each key asks for the entries the list shows, not for every entry.
TEST(TerminalPanel, LongPopupListAsksOnlyForTheEntriesItShows) {
    LongPopup popup;
    PanelView view;
    // A view is opened straight on the toolkit's last panel, 24 by 80, with no terminal involved.
    openView(view, *popup.toolkit.panels.back(), 0, 24, 80);
    std::vector<PanelView *> views = {&view};
    Canvas canvas = makeCanvas(24, 80);
    handleKey(view, KeyEvent{KeyKind::Enter, "", 0, 0});
    drawViews(canvas, views);
    // The list opened by Enter shows between 6 and 23 rows, far fewer than its 200,000 entries.
    int visible = dropBox(view).visible;
    ASSERT_GT(visible, 5);
    ASSERT_LT(visible, 24);
    const KeyKind keys[] = {KeyKind::Down, KeyKind::Down, KeyKind::End, KeyKind::Up, KeyKind::Home};
    for (KeyKind kind : keys) {
        popup.asked = 0;
        handleKey(view, KeyEvent{kind, "", 0, 0});
        canvas = makeCanvas(24, 80);
        drawViews(canvas, views);
        // Each key and redraw may ask for at most three screens' worth of names, not for all
        // 200,000.
        EXPECT_LE(popup.asked, 3 * visible);
    }
    // Down, Down, End, Up and Home end on Home, the first entry.
    EXPECT_EQ(view.dropEntry, 0);
    // The list is as wide as the widest entry it has shown.
    EXPECT_TRUE(contains(screenText(canvas), "a much wider entry than the others")) << screenText(canvas);
    // End shows the last entry, index 199999.
    handleKey(view, KeyEvent{KeyKind::End, "", 0, 0});
    canvas = makeCanvas(24, 80);
    drawViews(canvas, views);
    EXPECT_TRUE(contains(screenText(canvas), "Preset199999")) << screenText(canvas);
}

} // namespace
