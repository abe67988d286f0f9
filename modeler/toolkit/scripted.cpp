/*
 * Drives toolkit panels from a script instead of from keys. parseScript turns the text into
 * PanelActions, one for each line that is not empty, with each action carrying its line number.
 * scriptedDriver gives the driver runScript plus the ScriptRun as its context. Each call with a
 * panel performs actions from the shared run.next onward until an action closes that panel, a
 * failure is recorded, or the actions run out, so a panel opened by an action continues from the
 * same position. Every failure sets run.failed and adds a message to the toolkit's errors, and the
 * panel then closes with Error.
 */
#include "modeler/toolkit/scripted.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "modeler/text/cp932.h"

// This order must match ActionKind: actionName indexes it by kind, and actionNamed turns an index
// back into a kind, up to WaitFor.
static const char *const actionNames[] = {"pick",      "type", "press",  "click",
                                          "check-off", "ok",   "cancel", "wait-for"};

// Words longer than this are cut in messages.
static const size_t kShownWordBytes = 40;

const char *actionName(ActionKind kind) {
    return actionNames[int(kind)];
}

// A word of the script as a message shows it: a long one cut at a
// character boundary, with its length said.
static size_t shownBytes(const std::string &word) {
    if (word.size() <= kShownWordBytes) return word.size();
    size_t cut = kShownWordBytes;
    // word[cut] is the first byte left out. If it continues a character, cut backs up to that
    // character's first byte. For example, with a three-byte character at bytes 39 to 41, the cut
    // falls at 39.
    while (cut > 0 && (uint8_t(word[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

static std::string lengthNote(const std::string &word) {
    return word.size() > kShownWordBytes ? "... (" + std::to_string(word.size()) + " bytes)" : "";
}

static std::string cutWord(const std::string &word) {
    return word.substr(0, shownBytes(word)) + lengthNote(word);
}

static std::string shownWord(const std::string &word) {
    if (word.size() <= kShownWordBytes) return "\"" + word + "\"";
    // Unlike cutWord, the word is quoted, and the dots go inside the quotes.
    return "\"" + word.substr(0, shownBytes(word)) + "...\" (" + std::to_string(word.size()) + " bytes)";
}

// Performing actions

static std::string wherePrefix(const PanelAction &action) {
    // A line number of zero or less gives no line prefix, only the action's name.
    std::string prefix = action.line > 0 ? "line " + std::to_string(action.line) + ": " : "";
    return prefix + actionName(action.kind) + ": ";
}

static void fail(ScriptRun &run, ToolkitPanel &panel, const PanelAction *action, const std::string &message) {
    run.failed = true;
    // With no action, the message gets no prefix at all, and failAtEnd builds its own.
    panel.toolkit->errors.push_back((action ? wherePrefix(*action) : std::string()) + message);
}

// The control a script names: an alias first, then a label or kind#n.
static ToolkitControl *resolveControl(const ScriptRun &run, ToolkitPanel &panel, const std::string &name) {
    // Aliases are checked before labels, and the first alias with the name wins. An alias whose
    // control is not on this panel gives null; it does not fall back to a label of the same name.
    for (const ControlAlias &alias : run.aliases)
        if (alias.name == name) return findNamedControl(panel, alias.control);
    return findNamedControl(panel, name);
}

// The names the caller gave the panel's controls, for an action that named
// none of them: " (its controls: ...)", or empty when it gave none.
static std::string controlNames(const ScriptRun &run, ToolkitPanel &panel) {
    std::string names;
    for (const ControlAlias &alias : run.aliases)
        if (findNamedControl(panel, alias.control)) names += (names.empty() ? "" : ", ") + alias.name;
    return names.empty() ? "" : " (its controls: " + names + ")";
}

static bool toCp932(const std::string &utf8, std::string &cp932, std::string &error) {
    if (utf8ToCp932(utf8, cp932)) return true;
    error = shownWord(utf8) + " cannot be written in CP932";
    return false;
}

static bool pickByText(ToolkitControl &control, const std::string &text, std::string &error) {
    std::string wanted;
    if (!toCp932(text, wanted, error)) return false;
    int count = entryCount(control);
    for (int i = 0; i < count; ++i) {
        // The match is made in CP932 against the entry texts, and the first equal entry is the one
        // picked.
        if (entryText(control, i) == wanted) return pickItem(control, i);
    }
    error = "no entry " + shownWord(text);
    return false;
}

static bool pick(ToolkitControl &control, const PanelAction &action, std::string &error) {
    ControlKind kind = control.setup.kind;
    if (kind != ControlKind::Choice && kind != ControlKind::Popup && kind != ControlKind::CustomPopup) {
        error = "a " + std::string(controlKindName(kind)) + " has no entries to pick";
        return false;
    }
    if (action.byText) return pickByText(control, action.text, error);
    // pickItem decides whether the index is in range. On refusal the message gives the entry
    // count.
    if (pickItem(control, action.index)) return true;
    error =
        "no entry " + std::to_string(action.index) + " (it has " + std::to_string(entryCount(control)) + ")";
    return false;
}

static bool checkOff(ToolkitControl &list, const std::string &text, std::string &error) {
    std::string wanted;
    if (!toCp932(text, wanted, error)) return false;
    int rows = rowCount(list);
    for (int row = 0; row < rows; ++row) {
        // Only column 1 is compared, and only the first row that matches is clicked.
        if (cellText(list, row, 1) != wanted) continue;
        // The middle of the check column.
        return clickRow(list, row, columnWidth(list, 0) / 2);
    }
    error = "no row reads " + shownWord(text);
    return false;
}

static bool refused(const ToolkitControl &control, std::string &error) {
    error = "a " + std::string(controlKindName(control.setup.kind)) + " cannot take that";
    return false;
}

static bool performOn(ToolkitControl &control, const PanelAction &action, std::string &error) {
    switch (action.kind) {
    case ActionKind::Pick:
        return pick(control, action, error);
    case ActionKind::Type: {
        std::string text;
        if (!toCp932(action.text, text, error)) return false;
        // refused returns false, so a control that takes no text fails with that control kind's
        // message.
        return typeText(control, text) || refused(control, error);
    }
    case ActionKind::Press:
        return pressButton(control) || refused(control, error);
    case ActionKind::Click:
        return clickRow(control, action.index, action.x) || refused(control, error);
    case ActionKind::CheckOff:
        if (control.setup.kind != ControlKind::MultiList) return refused(control, error);
        return checkOff(control, action.text, error);
    // Ok, Cancel and WaitFor never reach this point because performActions handles them first, so
    // this branch covers any other kind.
    default:
        return refused(control, error);
    }
}

// ok and cancel, also as the panel's own buttons pressed by name.
static bool closesPanel(const PanelAction &action, PanelClose &close) {
    bool press = action.kind == ActionKind::Press;
    // A press on the OK or Cancel name closes the panel without looking up a control of that name.
    if (action.kind == ActionKind::Ok || (press && action.control == kOkButtonName)) {
        close = PanelClose::Ok;
        return true;
    }
    if (action.kind == ActionKind::Cancel || (press && action.control == kCancelButtonName)) {
        close = PanelClose::Cancel;
        return true;
    }
    return false;
}

// The panel closes with close, unless it is the first panel and actions
// are left: nothing would take them.
static PanelClose closeWith(ScriptRun &run, ToolkitPanel &panel, const PanelAction &action,
                            PanelClose close) {
    if (run.openPanels > 1 || run.next >= run.actions.size()) return close;
    std::string closedAt = action.line > 0 ? " on line " + std::to_string(action.line) : "";
    fail(run, panel, &run.actions[run.next],
         "panel \"" + cp932ToDisplay(panel.title) + "\" closed" + closedAt +
             "; no panel is left for this action");
    return PanelClose::Error;
}

static void failAtEnd(ScriptRun &run, ToolkitPanel &panel) {
    int line = run.actions.empty() ? 1 : run.actions.back().line;
    std::string where = line > 0 ? "line " + std::to_string(line) + ": " : "";
    fail(run, panel, nullptr,
         where + "the script ended while panel \"" + cp932ToDisplay(panel.title) + "\" was open");
}

// Waits until something exists at the action's path, for at most the run's
// waitSeconds.
static bool waitFor(const ScriptRun &run, const PanelAction &action, std::string &error) {
    // A duration<double> keeps fractional seconds, while the message below truncates them with
    // int().
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(run.waitSeconds);
    std::filesystem::path path = std::filesystem::u8path(action.text);
    for (;;) {
        std::error_code failed;
        // symlink_status counts a dangling link as present. The error_code form does not throw,
        // and a path it cannot check reads as absent until the deadline. The path is polled every
        // 10 ms.
        if (std::filesystem::exists(std::filesystem::symlink_status(path, failed))) return true;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    error = shownWord(action.text) + " did not appear within " + std::to_string(int(run.waitSeconds)) + " s";
    return false;
}

static PanelClose performActions(ScriptRun &run, ToolkitPanel &panel) {
    std::string title = cp932ToDisplay(panel.title);
    // run is shared, so a failure recorded by a nested panel's call also ends this loop. A failed
    // wait or action only sets run.failed, and the loop then stops.
    while (!run.failed) {
        if (run.next >= run.actions.size()) {
            failAtEnd(run, panel);
            break;
        }
        // Handlers may open a dialog that reads on from run.next; the list
        // itself is not changed, so the reference stays good.
        const PanelAction &action = run.actions[run.next++];
        PanelClose close;
        // Closing is the only way to return anything but Error.
        if (closesPanel(action, close)) return closeWith(run, panel, action, close);
        if (action.kind == ActionKind::WaitFor) {
            std::string error;
            if (!waitFor(run, action, error)) fail(run, panel, &action, error);
            continue;
        }
        ToolkitControl *control = resolveControl(run, panel, action.control);
        if (!control) {
            fail(run, panel, &action,
                 "no control " + shownWord(action.control) + " on panel \"" + title + "\"" +
                     controlNames(run, panel));
            break;
        }
        std::string error;
        if (!performOn(*control, action, error))
            fail(run, panel, &action, cutWord(action.control) + ": " + error);
    }
    return PanelClose::Error;
}

static PanelClose runScript(ToolkitPanel &panel, void *context) {
    ScriptRun &run = *static_cast<ScriptRun *>(context);
    // openPanels counts the nested calls, and closeWith uses it to see whether a panel beneath is
    // left to take actions.
    ++run.openPanels;
    PanelClose close = performActions(run, panel);
    --run.openPanels;
    return close;
}

PanelDriver scriptedDriver(ScriptRun &run) {
    PanelDriver driver;
    driver.run = runScript;
    // The driver keeps a pointer to run, so run must outlive every panel the driver runs.
    driver.context = &run;
    return driver;
}

// Reading script text

namespace {

struct Word {
    std::string text;
    bool quoted = false;
};

} // namespace

static bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

// After the opening quote: up to the closing one, \" and \\ escaped.
static bool readQuoted(std::string_view line, size_t &at, Word &word) {
    word.quoted = true;
    ++at;
    while (at < line.size()) {
        char c = line[at++];
        if (c == '"') return true;
        // A backslash escapes only a quote or another backslash. Any other backslash stays as it
        // is, so "a\b" reads as a\b.
        if (c == '\\' && at < line.size() && (line[at] == '"' || line[at] == '\\')) c = line[at++];
        word.text += c;
    }
    // The line ended before a closing quote was found.
    return false;
}

static bool splitWords(std::string_view line, std::vector<Word> &words, std::string &error) {
    size_t at = 0;
    while (at < line.size()) {
        char c = line[at];
        if (isSpace(c)) {
            ++at;
            continue;
        }
        // # starts a comment only at the start of a word. Inside an unquoted word, such as list#2,
        // it is kept.
        if (c == '#') break;
        Word word;
        // An unquoted word runs to the next space or tab, and any quote inside it is kept as part
        // of the word.
        if (c != '"') {
            size_t end = at;
            while (end < line.size() && !isSpace(line[end]))
                ++end;
            word.text = std::string(line.substr(at, end - at));
            at = end;
        } else if (!readQuoted(line, at, word)) {
            error = "a quoted text is not closed";
            return false;
        }
        words.push_back(std::move(word));
    }
    return true;
}

static bool readNumber(const Word &word, int &number) {
    // Quoted words are not numbers, so pick "3" picks by text and never by index.
    if (word.quoted || word.text.empty()) return false;
    errno = 0;
    char *end = nullptr;
    long value = std::strtol(word.text.c_str(), &end, 10);
    // strtol skips leading blanks and takes a sign. The *end check refuses any trailing character,
    // and the bounds check catches a long that is wider than int.
    if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX) return false;
    number = int(value);
    return true;
}

static bool actionNamed(const std::string &name, ActionKind &kind) {
    // This assumes ActionKind values are contiguous from 0, with WaitFor last.
    for (int i = 0; i <= int(ActionKind::WaitFor); ++i) {
        if (name != actionNames[i]) continue;
        kind = ActionKind(i);
        return true;
    }
    return false;
}

// The number of words after the action's name that each action takes.
static size_t wordsTaken(ActionKind kind) {
    switch (kind) {
    case ActionKind::Pick:
    case ActionKind::Type:
    case ActionKind::CheckOff:
        return 2;
    case ActionKind::Press:
    case ActionKind::WaitFor:
        return 1;
    case ActionKind::Click:
        return 3;
    default:
        // ok and cancel take no words.
        return 0;
    }
}

static bool readArguments(const std::vector<Word> &words, PanelAction &action, std::string &error) {
    switch (action.kind) {
    case ActionKind::Pick:
        // A quoted word picks by text, and an unquoted word must be an entry number.
        action.byText = words[2].quoted;
        if (action.byText) {
            action.text = words[2].text;
            return true;
        }
        if (readNumber(words[2], action.index)) return true;
        error = "pick takes an entry number or a quoted text, not " + shownWord(words[2].text);
        return false;
    case ActionKind::Type:
    case ActionKind::CheckOff:
        action.text = words[2].text;
        return true;
    case ActionKind::Click:
        if (readNumber(words[2], action.index) && readNumber(words[3], action.x)) return true;
        error = "click takes a row number and an x position";
        return false;
    default:
        return true;
    }
}

// A control named by kind and place must give a place by the one rule.
static bool checkControlName(const std::string &name, std::string &error) {
    ControlKind kind;
    int ordinal;
    // Only malformed kind#n names are refused. A name of any other form passes and is looked up as
    // a label or alias.
    if (readOrdinalName(name, kind, ordinal) != OrdinalName::Malformed) return true;
    error = shownWord(name) + ": a control's place is a number from 1 to 9999 without leading zeros";
    return false;
}

static bool parseLine(std::string_view line, std::vector<PanelAction> &actions, std::string &error) {
    if (line.find('\0') != std::string_view::npos) {
        error = "a NUL byte";
        return false;
    }
    std::vector<Word> words;
    if (!splitWords(line, words, error)) return false;
    // Blank lines and comment-only lines add no action, but they still count for line numbers.
    if (words.empty()) return true;
    PanelAction action;
    if (words[0].quoted || !actionNamed(words[0].text, action.kind)) {
        error = "unknown action " + shownWord(words[0].text);
        return false;
    }
    size_t taken = wordsTaken(action.kind);
    if (words.size() != taken + 1) {
        error = std::string(actionName(action.kind)) + " takes " + std::to_string(taken) + " word" +
                (taken == 1 ? "" : "s") + " after it, not " + std::to_string(words.size() - 1);
        return false;
    }
    // wait-for's word is a path, so it skips the control-name check.
    if (action.kind == ActionKind::WaitFor) {
        action.text = words[1].text;
        actions.push_back(std::move(action));
        return true;
    }
    // With no words taken (ok, cancel), the action has no control name.
    if (taken > 0) action.control = words[1].text;
    if (taken > 0 && !checkControlName(action.control, error)) return false;
    if (!readArguments(words, action, error)) return false;
    actions.push_back(std::move(action));
    return true;
}

// The end of the line that starts at start, and where the next one starts.
static size_t lineEnd(std::string_view text, size_t start, size_t &next) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
        // Setting next past the end makes the start <= size test in parseScript stop after this
        // last line.
        next = text.size() + 1;
        return text.size();
    }
    // CRLF counts as one line break, and a lone CR or LF counts as one too.
    next = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    return end;
}

bool parseScript(std::string_view text, std::vector<PanelAction> &actions, std::string &error) {
    std::vector<PanelAction> parsed;
    int lineNumber = 0;
    for (size_t start = 0, next = 0; start <= text.size(); start = next) {
        size_t end = lineEnd(text, start, next);
        ++lineNumber;
        std::string lineError;
        size_t before = parsed.size();
        if (!parseLine(text.substr(start, end - start), parsed, lineError)) {
            error = "line " + std::to_string(lineNumber) + ": " + lineError;
            return false;
        }
        // Only a line that added an action gets its line number stamped on that action.
        if (parsed.size() > before) parsed.back().line = lineNumber;
    }
    // Actions are appended only after the whole text has parsed, so an error leaves the caller's
    // list unchanged.
    actions.insert(actions.end(), parsed.begin(), parsed.end());
    return true;
}
