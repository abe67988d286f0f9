// Arbitrary bytes as a panel script. The reader must stay inside the bytes
// and name the line of any error; a script it reads is worked by the scripted
// driver on a small panel (a stand-in command built with the toolkit's own
// services, not the module), which must end closed, with every dialog
// destroyed, no action left over after a confirmed panel, and every error
// short and naming its line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "modeler/services/host.h"
#include "modeler/toolkit/scripted.h"
#include "modeler/toolkit/toolkit.h"

namespace {

// An error longer than this fails checkErrors.
const size_t kLongestMessage = 512;

void failWith(const char *what, const std::string &detail = "") {
    std::fprintf(stderr, "script_fuzz: %s %s\n", what, detail.c_str());
    std::abort();
}

// The stand-in command: a choice, a popup, an edit, a button that rebuilds
// the list from the edit, a list whose check column switches rows, and a
// custom popup whose last entry opens a dialog that adds an entry.
struct Command {
    LWPanelFuncs *panels = nullptr;
    // The edit whose text onUpdate reads.
    LWControl *edit = nullptr;
    // rows and checked run in parallel; onUpdate resets checked to the new length of rows.
    std::vector<std::string> rows = {"LeftArm", "LeftLeg"};
    std::vector<int> checked = {1, 1};
    std::vector<std::string> presets = {"Set1"};
    // The sum of the values the choice and the popup hand onPick.
    int picks = 0;
};

const char *kChoiceItems[] = {"neg", "pos", nullptr};
const char *kPopupItems[] = {"\x83\x45\x83\x46\x83\x43\x83\x67", "morph", "spot", nullptr};

// Each callback gets the Command through the user data that addWired stores.
Command &commandOf(void *data) {
    return *static_cast<Command *>(data);
}

// The value word starts at 0, so a get that sets nothing reads as 0.
int valueOf(LWControl *control, uint32_t attribute) {
    LWValue value;
    value.intv = {LWT_INTEGER, 0};
    control->get(control, attribute, &value);
    return int(value.intv.value);
}

void setValue(LWControl *control, uint32_t attribute, intptr_t word) {
    LWValue value;
    value.intv = {LWT_INTEGER, word};
    control->set(control, attribute, &value);
}

// The buffer has the 260 bytes of kTextBufferSize and starts zeroed, so a get that writes nothing
// reads as empty.
std::string textOf(LWControl *control) {
    char buffer[260] = {};
    LWValue value;
    value.str = {LWT_STRING, buffer, int(sizeof buffer)};
    control->get(control, CTL_VALUE, &value);
    return std::string(buffer);
}

int rowCount(void *data) {
    return int(commandOf(data).rows.size());
}

// Row -1 asks for the headings; column 0 shows the check mark, and columns 1 and 2 both show the
// row's name; anything out of range gives null.
const char *rowCell(void *data, int row, int column) {
    static const char *headings[] = {" ", "source", "dist"};
    Command &command = commandOf(data);
    if (column < 0 || column > 2) return nullptr;
    if (row == -1) return headings[column];
    if (row < 0 || size_t(row) >= command.rows.size()) return nullptr;
    if (column == 0) return command.checked[size_t(row)] ? "v" : " ";
    return command.rows[size_t(row)].c_str();
}

// 30 for the check column and 210 for each name column, as in face.h; 0 for any column after
// those.
int columnWidth(void *, int column) {
    return column == 0 ? 30 : column < 3 ? 210 : 0;
}

// One more than the stored presets, for the " ( new ) " entry.
int presetCount(void *data) {
    return int(commandOf(data).presets.size()) + 1;
}

// Index presets.size() is the new entry: with one stored preset, index 1 gives " ( new ) " and
// index 2 gives null.
const char *presetName(void *data, int index) {
    Command &command = commandOf(data);
    if (index < 0 || size_t(index) > command.presets.size()) return nullptr;
    return size_t(index) < command.presets.size() ? command.presets[size_t(index)].c_str() : " ( new ) ";
}

void onPick(LWControl *control, void *data) {
    commandOf(data).picks += valueOf(control, CTL_VALUE);
}

// Builds three rows from the edit's text: typing "L" and then pressing gives LArm, LLeg and L, all
// checked.
void onUpdate(LWControl *, void *data) {
    Command &command = commandOf(data);
    std::string token = textOf(command.edit);
    command.rows = {token + "Arm", token + "Leg", token};
    command.checked.assign(command.rows.size(), 1);
}

void onListClick(LWControl *control, void *data) {
    Command &command = commandOf(data);
    // Only a click at x 30 or less, inside the check column, switches a row.
    if (valueOf(control, CTL_MOUSEX) > 30) return;
    int row = valueOf(control, CTL_VALUE);
    if (row < 0 || size_t(row) >= command.rows.size()) return;
    command.checked[size_t(row)] ^= 1;
    control->draw(control, DR_REFRESH);
}

void onPreset(LWControl *control, void *data) {
    Command &command = commandOf(data);
    // Only the last entry, at index presets.size(), opens the dialog; picking a stored preset
    // changes nothing.
    if (size_t(valueOf(control, CTL_VALUE)) != command.presets.size()) return;
    LWPanelID dialog = command.panels->create("Dialog", nullptr);
    LWPanControlDesc desc;
    desc.edit = {LWT_EDIT, 64};
    LWControl *name = command.panels->addControl(dialog, "EditControl", &desc, "name");
    // OK adds the typed name; the dialog is destroyed either way, and runScript checks this by
    // counting panels.
    if (command.panels->open(dialog, PANF_BLOCKING | PANF_CANCEL | PANF_FRAME))
        command.presets.push_back(textOf(name));
    command.panels->destroy(dialog);
}

// desc is taken by value, so buildPanel can refill one union for every control; the Command's
// address and the handler travel as integer words.
LWControl *addWired(Command &command, LWPanelID panel, const char *kind, LWPanControlDesc desc,
                    const char *label, LWPanHookFunc handler) {
    LWControl *control = command.panels->addControl(panel, kind, &desc, label);
    setValue(control, CTL_USERDATA, reinterpret_cast<intptr_t>(&command));
    if (handler) setValue(control, CTL_USEREVENT, reinterpret_cast<intptr_t>(handler));
    return control;
}

// The one descriptor union is refilled before each add, so only the member for that control holds
// meaningful fields.
LWPanelID buildPanel(Command &command) {
    LWPanelID panel = command.panels->create("Fuzz", nullptr);
    LWPanControlDesc desc;
    desc.choice = {LWT_CHOICE, kChoiceItems, 0};
    addWired(command, panel, "ChoiceControl", desc, "direction", onPick);
    desc.popup = {LWT_CHOICE, kPopupItems, 75};
    addWired(command, panel, "PopupControl", desc, "\x92\xB8\x93\x5F", onPick);
    desc.edit = {LWT_EDIT, 32};
    command.edit = addWired(command, panel, "EditControl", desc, "source", nullptr);
    desc.button = {LWT_BUTTON};
    addWired(command, panel, "ButtonControl", desc, "update", onUpdate);
    desc.multiList = {LWT_MLIST, 450, 8, 0, rowCount, rowCell, columnWidth};
    addWired(command, panel, "MultiListBoxControl", desc, "list", onListClick);
    desc.customPopup = {LWT_CUSTPOPUP, 150, presetCount, presetName};
    addWired(command, panel, "CustomPopupControl", desc, "preset", onPreset);
    return panel;
}

// Each error must start with "line " and be at most kLongestMessage bytes; an error that is too
// long is reported by its first 100 bytes.
void checkErrors(const std::vector<std::string> &errors) {
    for (const std::string &error : errors) {
        if (error.compare(0, 5, "line ") != 0) failWith("an error that names no line:", error);
        if (error.size() > kLongestMessage) failWith("an error too long to read:", error.substr(0, 100));
    }
}

// Works the script on the stand-in command's panel.
void runScript(ScriptRun &run) {
    Host host;
    Toolkit toolkit;
    ActiveHost active(host);
    attachToolkit(host, toolkit);
    toolkit.driver = scriptedDriver(run);
    // The aliases let scripts use short names; "b" stands for "ButtonControl#1".
    run.aliases = {{"kind", "\xE9\xA0\x82\xE7\x82\xB9"}, {"name", "name"}, {"b", "ButtonControl#1"}};
    Command command;
    command.panels = &toolkit.funcs;
    LWPanelID panel = buildPanel(command);
    // With PANF_BLOCKING, open returns only once the panel is closed; a non-zero answer means OK.
    int confirmed = toolkit.funcs.open(panel, PANF_BLOCKING | PANF_CANCEL | PANF_FRAME);
    // Only the main panel may remain, so every preset dialog must have been destroyed.
    if (toolkit.panels.size() != 1) failWith("a dialog was left undestroyed");
    if (toolkit.panels[0]->isOpen || run.openPanels != 0) failWith("a panel was left open");
    // A confirmed panel must have worked every action without failing.
    if (confirmed && (run.failed || run.next != run.actions.size())) failWith("confirmed with actions left");
    // A run fails exactly when the toolkit recorded an error.
    if (run.failed != !toolkit.errors.empty()) failWith("an error that did not stop the script");
    if (toolkit.escapedExceptions != 0) failWith("an exception left the command");
    checkErrors(toolkit.errors);
    // The panel is destroyed only after the checks, which read toolkit.panels.
    toolkit.funcs.destroy(panel);
}

} // namespace

// The longest script the seeds cannot hold: 100,000 actions in one run.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Cycles through type, pick, press and click 25,000 times each, then ends with ok, for 100,001
    // actions in all.
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += i % 4 == 3   ? "click list 0 1\n"
                : i % 4 == 2 ? "press b\n"
                : i % 4 == 1 ? "pick kind 1\n"
                             : "type source \"L\"\n";
    text += "ok\n";
    ScriptRun run;
    std::string error;
    if (!parseScript(text, run.actions, error) || run.actions.size() != 100001)
        failWith("100,000 actions:", error);
    runScript(run);
    // Every one of the 100,001 actions must be worked, with no failure.
    if (run.failed || run.next != run.actions.size()) failWith("100,000 actions were not all worked");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    ScriptRun run;
    std::string error;
    // A failed parse must leave no actions and still give a short error that names its line.
    if (!parseScript(text, run.actions, error)) {
        checkErrors({error});
        if (!run.actions.empty()) failWith("a script that failed kept actions");
        return 0;
    }
    run.waitSeconds = 0; // a wait-for looks once
    runScript(run);
    return 0;
}
