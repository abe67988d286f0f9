// sorvex run -i: the panel in a real terminal (a detached tmux session of
// 80 by 24), worked with keys as a user would; and the English names the
// program gives the panel's controls, in the terminal and in scripts.
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "cli/module_panel.h"
#include "modeler/lwo/lwo.h"
#include "tests/cli/cli_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/paths.h"

namespace {

typedef std::map<uint32_t, std::vector<float>> Values;

// Every wait is bounded: a screen or a file that does not come fails the test.
const auto kPatience = std::chrono::seconds(5);
const auto kPoll = std::chrono::milliseconds(20);

std::string shellWord(const std::string &word) {
    std::string text = "'";
    for (char c : word)
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// Why the tests in tmux cannot run here, or empty when they can.
std::string noTmux() {
#ifdef _WIN32
    return "the terminal panel is not built for Windows";
#else
    return runShell("command -v tmux").status == 0 ? "" : "tmux is not installed";
#endif
}

bool waitUntil(const std::function<bool()> &done) {
    auto end = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

// A folder with figure.lwo, a settings folder, and a tmux server of its own
// that runs one shell command line in a pane; the server ends with it.
class Terminal {
    TempDir dir;

  public:
    std::string object = dir.file("figure.lwo");
    std::string settings = dir.file("settings");

    Terminal() { writeFile(object, figureFile()); }
    ~Terminal() { tmux("kill-server"); }

    // Starts `sorvex run figure.lwo -i` with the arguments; its exit status
    // goes to a file, and the pane stays to show what it printed.
    void start(const std::string &arguments = "", const std::string &environment = "", int columns = 80,
               int rows = 24) {
        std::string program = shellWord(std::string(kBinaryDir) + "/sorvex") +
                              " run figure.lwo -i --settings-dir " + shellWord(settings) + " " + arguments;
        std::string line = "cd " + shellWord(dir.path()) + " && " + environment + " " + program +
                           " 2>err; echo $? >status.part; mv status.part status; exec sleep 60";
        tmux("new-session -d -s sorvex -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
             shellWord(line));
    }

    std::string screen() const { return tmux("capture-pane -p -t sorvex").out; }

    // The screen's rows, the blank ones at the end too.
    std::vector<std::string> screenRows(int rows) const {
        std::vector<std::string> lines = linesOf(screen());
        lines.resize(size_t(rows));
        return lines;
    }

    // Waits until the screen shows every one of texts (a screen may be
    // caught half drawn); answers the screen.
    std::string waitFor(const std::vector<std::string> &texts) const {
        std::string shown, missing;
        waitUntil([&] {
            shown = screen();
            missing.clear();
            for (const std::string &text : texts)
                if (shown.find(text) == std::string::npos) missing += " \"" + text + "\"";
            return missing.empty();
        });
        EXPECT_EQ(missing, "") << "never shown; the screen:\n" << shown << errors();
        return shown;
    }

    std::string waitFor(const std::string &text) const { return waitFor(std::vector<std::string>{text}); }

    // Keys by tmux's names (Tab, BTab, Space, Enter, Escape, F10, C-o, ...).
    void keys(const std::string &names, int times = 1) const {
        for (int i = 0; i < times; ++i)
            tmux("send-keys -t sorvex " + names);
    }

    void type(const std::string &utf8) const { tmux("send-keys -t sorvex -l " + shellWord(utf8)); }

    // Bytes as they are, in one write, by their hex codes ("1b 5b").
    void bytes(const std::string &hex) const { tmux("send-keys -t sorvex -H " + hex); }

    void resize(int columns, int rows) const {
        tmux("resize-window -t sorvex -x " + std::to_string(columns) + " -y " + std::to_string(rows));
    }

    // The program's exit status; -1 when it did not end in time.
    int status() const {
        bool ended = waitUntil([&] { return fileExists(dir.file("status")); });
        return ended ? std::stoi(readFile(dir.file("status"))) : -1;
    }

    std::string errors() const { return readFile(dir.file("err")); }

  private:
    ProgramRun tmux(const std::string &command) const {
        return runShell("LC_ALL=C.UTF-8 tmux -S " + shellWord(dir.file("tmux.sock")) + " -f /dev/null " +
                        command);
    }
};

Values valuesOf(const std::string &path, LWID type, const std::string &name) {
    Object object;
    LwoSource source;
    LwoError error;
    EXPECT_TRUE(readLwo(path, object, source, error)) << lwoErrorText(error);
    const VertexMap *map = object.layers.empty() ? nullptr : findMap(object.layers[0], type, name);
    return map ? mapValues(*map) : Values{};
}

const Values kLeftArm = {{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}, {3, {0.4f}}, {4, {0.5f}}};

TEST(SorvexInteractive, ShowsThePanelAndSavesAfterAPairIsSwitchedOff) {
    if (std::string why = noTmux(); !why.empty()) GTEST_SKIP() << why;
    Terminal t;
    t.start();
    t.waitFor({"+- Sorvex - figure.lwo -", "頂点マップタイプ [ウェイト weight v]", "プリセット [ ( new )",
               "コピー方向(X軸) (*)－ ← ＋  ( )－ → ＋", "置換位置 (*)接頭辞 ( )接尾辞", "元マップ [Left ",
               "対象マップ [Right ", "[ 更新 ]", "置き換え一覧", "| on  source map                target map",
               "| v   LeftArm", "RightArm", "| v   LeftLeg", "RightLeg", "[ OK ]  [ Cancel ]",
               "F10/Ctrl-O: OK  Esc: cancel"});

    // The focus goes kind, preset, direction, position, source, target,
    // update, list: Space clicks the check column of the first row.
    t.keys("Tab", 7);
    t.keys("Space");
    t.waitFor("|     LeftArm");
    t.keys("F10");
    ASSERT_EQ(t.status(), 0) << t.errors();
    EXPECT_EQ(valuesOf(t.object, LWVMAP_WGHT, "LeftArm"), kLeftArm);
    EXPECT_EQ(valuesOf(t.object, LWVMAP_WGHT, "RightArm"), Values{});
    EXPECT_EQ(valuesOf(t.object, LWVMAP_WGHT, "LeftLeg"), (Values{{3, {0.7f}}}));
    EXPECT_EQ(valuesOf(t.object, LWVMAP_WGHT, "RightLeg"), (Values{{1, {0.6f}}}));
    EXPECT_EQ(readFile(t.settings + "/sorvex.cfg.txt"), "Left\nRight\n-1\n0\n");
    // Back from the panel, the report goes to the terminal.
    t.waitFor("off LeftArm -> RightArm");
}

TEST(SorvexInteractive, EscapeCancelsAndChangesNothing) {
    if (std::string why = noTmux(); !why.empty()) GTEST_SKIP() << why;
    Terminal t;
    std::string before = readFile(t.object);
    t.start();
    t.waitFor("v   LeftLeg");
    t.keys("Tab", 7);
    t.keys("Space");
    t.waitFor("|     LeftArm");
    t.keys("Escape");
    ASSERT_EQ(t.status(), 0) << t.errors();
    EXPECT_EQ(readFile(t.object), before);
    EXPECT_FALSE(fileExists(t.settings + "/sorvex.cfg.txt"));
    t.waitFor("cancelled: nothing changed");
}

TEST(SorvexInteractive, TypedTokenAndANewPresetInTheDialogAreSaved) {
    if (std::string why = noTmux(); !why.empty()) GTEST_SKIP() << why;
    Terminal t;
    t.start();
    t.waitFor("v   LeftLeg");
    // The target edit: clear it, type, then the update button.
    t.keys("Tab", 5);
    t.keys("BSpace", 5);
    t.type("R_");
    t.keys("Tab");
    t.keys("Enter");
    t.waitFor("R_Arm");
    // Back to the preset popup; its only entry " ( new ) " opens the dialog.
    t.keys("BTab", 5);
    t.keys("Enter");
    t.waitFor("|  ( new )");
    t.keys("Enter");
    t.waitFor("+- プリセット作成 -");
    t.type("みぎ");
    t.waitFor("プリセット名 [みぎ");
    t.keys("F10");
    t.waitFor("プリセット [みぎ");
    t.keys("C-o");
    ASSERT_EQ(t.status(), 0) << t.errors();
    // みぎ in CP932.
    EXPECT_EQ(readFile(t.settings + "/sorvex.cfg.txt"),
              "Left\nR_\n-1\n0\n\x82\xDD\x82\xAC\nLeft\nR_\n0\n0\n");
    EXPECT_EQ(valuesOf(t.object, LWVMAP_WGHT, "R_Arm"), (Values{{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}}));
}

// With several objects the panel comes for each in turn, and each run keeps
// what the user did on its own panel.
TEST(SorvexInteractive, ShowsThePanelForEachObjectInTurn) {
    if (std::string why = noTmux(); !why.empty()) GTEST_SKIP() << why;
    Terminal t;
    std::string second =
        t.object.substr(0, t.object.size() - std::string("figure.lwo").size()) + "second.lwo";
    writeFile(second, figureFile());
    t.start("second.lwo");
    t.waitFor("v   LeftLeg");
    t.keys("Tab", 7);
    t.keys("Space");
    t.waitFor("|     LeftArm");
    t.keys("F10");
    // The second object's panel, with every pair on again.
    t.waitFor("| v   LeftArm");
    t.keys("Escape");
    ASSERT_EQ(t.status(), 0) << t.errors();
    EXPECT_EQ(valuesOf(t.object, LWVMAP_WGHT, "RightArm"), Values{});
    EXPECT_EQ(valuesOf(t.object, LWVMAP_WGHT, "RightLeg"), (Values{{1, {0.6f}}}));
    EXPECT_EQ(readFile(second), figureFile());
    EXPECT_EQ(readFile(t.settings + "/sorvex.cfg.txt"), "Left\nRight\n-1\n0\n");
    t.waitFor({"figure.lwo: layer 1 \"Body\", 2 pairs: 1 moved, 0 copied, 0 replaced",
               "second.lwo: cancelled: nothing changed", "2 objects: 2 done; exit status 0"});
}

// On a screen of 60 by 20 each object's panel names it, and the status
// and help lines stay below the buttons.
TEST(SorvexInteractive, SixtyByTwentyShowsTheObjectsNameAndTheButtonsIntact) {
    if (std::string why = noTmux(); !why.empty()) GTEST_SKIP() << why;
    Terminal t;
    std::string second =
        t.object.substr(0, t.object.size() - std::string("figure.lwo").size()) + "second.lwo";
    writeFile(second, figureFile());
    t.start("second.lwo", "", 60, 20);
    for (const char *name : {"figure.lwo", "second.lwo"}) {
        SCOPED_TRACE(name);
        t.waitFor({std::string("+- Sorvex - ") + name + " -", "| v   LeftLeg", "Esc: cancel"});
        std::vector<std::string> rows = t.screenRows(20);
        size_t buttons = 0;
        while (buttons < rows.size() && rows[buttons].find("[ OK ]  [ Cancel ]") == std::string::npos)
            ++buttons;
        ASSERT_LT(buttons + 3, rows.size()) << t.screen();
        // The buttons' row holds them and the frame alone; the frame's
        // bottom, the status line and the help line follow.
        std::string row = rows[buttons];
        size_t from = row.find_first_not_of("| "), to = row.find_last_not_of("| ");
        EXPECT_EQ(row.substr(from, to + 1 - from), "[ OK ]  [ Cancel ]") << t.screen();
        EXPECT_EQ(rows[buttons + 1].substr(0, 3), "+--") << t.screen();
        EXPECT_EQ(rows[18], "頂点マップタイプ: vertex map type") << t.screen();
        EXPECT_EQ(rows[19], "Tab: move  Space: change  F10: OK  Esc: cancel") << t.screen();
        t.keys(std::string(name) == "figure.lwo" ? "F10" : "Escape");
    }
    ASSERT_EQ(t.status(), 0) << t.errors();
    EXPECT_EQ(readFile(second), figureFile());
}

// The English of the panel's entries and the list's headings, as the
// program hands them to the terminal: each by the command's own text.
TEST(SorvexInteractive, GlossesEveryEntryOfTheChoicesAndTheListsHeadings) {
    struct Case {
        const char *control;
        std::vector<std::pair<std::string, std::string>> entries;
        std::vector<std::pair<std::string, std::string>> headings;
    } cases[] = {
        {"頂点マップタイプ", {{"ウェイト", "weight"}, {"モーフ", "morph"}, {"スポット", "spot"}}, {}},
        {"プリセット", {}, {}},
        {"コピー方向(X軸)", {{"－ ← ＋", "to x < 0"}, {"－ → ＋", "to x > 0"}}, {}},
        {"置換位置", {{"接頭辞", "prefix"}, {"接尾辞", "suffix"}}, {}},
        {"元マップ", {}, {}},
        {"対象マップ", {}, {}},
        {"更新", {}, {}},
        {"置き換え一覧", {}, {{" ", "on"}, {"source", "source map"}, {"dist", "target map"}}},
        {"プリセット名", {}, {}},
        {"ok", {}, {}},
        {"cancel", {}, {}},
    };
    std::vector<ControlGloss> glosses = panelGlosses();
    ASSERT_EQ(glosses.size(), std::size(cases));
    for (size_t i = 0; i < glosses.size(); ++i) {
        SCOPED_TRACE(cases[i].control);
        EXPECT_EQ(glosses[i].control, cases[i].control);
        std::vector<std::pair<std::string, std::string>> entries, headings;
        for (const TextGloss &entry : glosses[i].entries)
            entries.emplace_back(entry.text, entry.gloss);
        for (const TextGloss &heading : glosses[i].headings)
            headings.emplace_back(heading.text, heading.gloss);
        EXPECT_EQ(entries, cases[i].entries);
        EXPECT_EQ(headings, cases[i].headings);
    }
}

TEST(SorvexInteractive, RefusesWithoutATerminalInsteadOfWaiting) {
#ifdef _WIN32
    const std::string message = "sorvex run: the terminal panel (-i) is not available on Windows\n";
#else
    const std::string message =
        "sorvex run: the panel needs a terminal, and standard input or output is not one\n";
#endif
    TempDir dir;
    std::string object = dir.file("figure.lwo");
    writeFile(object, figureFile());
    std::string before = readFile(object);

    ProgramRun run = runProgram({"run", object, "-i", "--settings-dir", dir.file("settings")}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(readFile(object), before);

    if (std::string why = noTmux(); !why.empty()) GTEST_SKIP() << why;
    struct Case {
        const char *what;
        std::string arguments;
        std::string environment;
        std::string error;
    } cases[] = {
        {"standard output is a file", ">out", "", message},
        {"a terminal that cannot place the cursor", "", "TERM=dumb",
         "sorvex run: the terminal type \"dumb\" cannot place the cursor\n"},
        {"no terminal type", "", "TERM=", "sorvex run: the panel needs a terminal, and TERM is not set\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Terminal t;
        std::string unchanged = readFile(t.object);
        t.start(c.arguments, c.environment);
        EXPECT_EQ(t.status(), 1);
        EXPECT_EQ(t.errors(), c.error);
        EXPECT_EQ(readFile(t.object), unchanged);
    }
}

// Input that makes no key is skipped, in an edit too; only Escape alone
// cancels.
TEST(SorvexInteractive, SurvivesInputCursesDoesNotKnowAndStillConfirms) {
    if (!noTmux().empty()) GTEST_SKIP() << noTmux();
    const struct {
        const char *what;
        const char *hex;
    } inputs[] = {
        {"ESC [ alone", "1b 5b"},
        {"an unknown CSI sequence", "1b 5b 31 3b 35 58"},
        {"an SGR mouse report", "1b 5b 3c 30 3b 31 30 3b 35 4d"},
        {"an SS3 sequence", "1b 4f 51"},
        {"Alt+x", "1b 78"},
        {"Alt+あ", "1b e3 81 82"},
        {"Alt+Up as ESC ESC [ A", "1b 1b 5b 41"},
        {"a lone byte that is not UTF-8", "ff"},
    };
    Terminal t;
    t.start();
    t.waitFor("v   LeftLeg");
    t.keys("Tab", 4);
    t.waitFor("元マップ: source map token");
    for (const auto &input : inputs) {
        SCOPED_TRACE(input.what);
        // The next key works, and nothing reached the edit.
        t.bytes(input.hex);
        t.keys("Tab");
        t.waitFor("対象マップ: target map token");
        t.keys("BTab");
        t.waitFor(std::vector<std::string>{"元マップ: source map token", "元マップ [Left "});
    }
    // A byte that is not UTF-8 before a change of size, and before a
    // function key.
    t.bytes("ff");
    t.resize(100, 30);
    t.waitFor("元マップ [Left ");
    t.bytes("c3");
    t.keys("F5");
    t.type("Z");
    t.waitFor("元マップ [LeftZ");
    t.keys("F10");
    ASSERT_EQ(t.status(), 0) << t.errors();
    EXPECT_EQ(readFile(t.settings + "/sorvex.cfg.txt"), "LeftZ\nRight\n-1\n0\n");
}

TEST(SorvexInteractive, TheStatusLineGlossesTheFocusedControlInEnglish) {
    if (!noTmux().empty()) GTEST_SKIP() << noTmux();
    Terminal t;
    t.start();
    t.waitFor(std::vector<std::string>{"v   LeftLeg", "頂点マップタイプ: vertex map type"});
    const std::pair<int, const char *> steps[] = {
        {1, "プリセット: preset"},
        {1, "コピー方向(X軸): copy direction (X axis)"},
        {1, "置換位置: replacement position"},
        {1, "元マップ: source map token"},
        {1, "対象マップ: target map token"},
        {1, "更新: update the pair list"},
        {1, "置き換え一覧: pair list: Space switches a pair on or off"},
        {1, "OK: save the settings and edit the object"},
        {1, "Cancel: change nothing"},
    };
    for (const auto &[tabs, gloss] : steps) {
        t.keys("Tab", tabs);
        t.waitFor(gloss);
    }
    t.keys("Enter");
    ASSERT_EQ(t.status(), 0) << t.errors();
    EXPECT_FALSE(fileExists(t.settings + "/sorvex.cfg.txt"));
}

TEST(SorvexScript, NamesTheControlsInEnglish) {
    struct Case {
        const char *what;
        std::string script;
        std::string settings;
        LWID type;
        std::string map;
        Values values;
        std::string offMap; // a map a switched-off pair leaves without values
    } cases[] = {
        {"kind, direction, update, preset, name, press ok",
         "pick kind \"モーフ\"\npick direction 1\npress update\npick preset \" ( new ) \"\n"
         "type name \"Smiles\"\npress ok\nok\n",
         "Left\nRight\n1\n0\nSmiles\nLeft\nRight\n1\n0\n", LWVMAP_MORF, "RightSmile", Values{{3, {4, 5, 6}}},
         ""},
        {"position, source, target, update, list",
         "pick position 0\ntype source \"Left\"\ntype target \"R_\"\npress update\n"
         "check-off list \"LeftLeg\"\nok\n",
         "Left\nR_\n-1\n0\n", LWVMAP_WGHT, "R_Arm", Values{{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}}, "R_Leg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir.file("figure.lwo"), figureFile());
        writeFile(dir.file("script.txt"), c.script);
        ProgramRun run = runProgram(
            {"run", "figure.lwo", "--settings-dir", dir.file("settings"), "--script", "script.txt"},
            dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readFile(dir.file("settings/sorvex.cfg.txt")), withLineEnds(c.settings));
        EXPECT_EQ(valuesOf(dir.file("figure.lwo"), c.type, c.map), c.values);
        if (!c.offMap.empty()) {
            EXPECT_EQ(valuesOf(dir.file("figure.lwo"), LWVMAP_WGHT, c.offMap), Values{});
        }
    }
}

} // namespace
