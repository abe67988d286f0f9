/*
 * Implements the panel services a command calls (create, destroy, open, add control) over
 * ToolkitPanel and ToolkitControl objects, plus the user actions and read-outs a driver uses while
 * a panel is open. The command holds only LWPanelID and LWControl pointers, which panelOf and
 * controlOf turn back into the toolkit's objects. Opening a panel makes a history entry, hands the
 * panel to the toolkit's driver, and on close snapshots every control into that entry. Calls into
 * the command's handlers and callbacks go through callCommand, and each service call is counted
 * against the host's faults. Misuse by the command is appended to toolkit.errors.
 */
#include "modeler/toolkit/toolkit.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "modeler/services/host.h"
#include "modeler/text/cp932.h"

// Columns a list may have; a column-width callback that never ends stops here.
static const int kMaxColumns = 64;

// Indexed by int(ControlKind), so the order must follow the enumerators; addControl matches the
// command's kind string against these exactly, case included.
static const char *const kindNames[kControlKindCount] = {
    "ChoiceControl", "PopupControl",        "EditControl",
    "ButtonControl", "MultiListBoxControl", "CustomPopupControl",
};

const char *controlKindName(ControlKind kind) {
    return kindNames[int(kind)];
}

// On no match, kind is left as it was and false is answered.
static bool kindNamed(const char *name, ControlKind &kind) {
    for (int i = 0; i < kControlKindCount; ++i) {
        if (std::strcmp(name, kindNames[i]) != 0) continue;
        kind = ControlKind(i);
        return true;
    }
    return false;
}

// An LWPanelID is the ToolkitPanel pointer createPanel handed out; null stays null.
static ToolkitPanel *panelOf(LWPanelID id) {
    return reinterpret_cast<ToolkitPanel *>(id);
}

// The command holds &handle.funcs, the first member of ControlHandle, so the same address reads as
// the handle and its owner field leads back to the control.
static ToolkitControl *controlOf(LWControl *control) {
    if (!control) return nullptr;
    ToolkitControl *owner = reinterpret_cast<ControlHandle *>(control)->owner;
    assert(owner && owner->handle.owner == owner && "a control handle leads back to its control");
    assert(owner->panel && owner->panel->toolkit && "a control belongs to a panel of a toolkit");
    return owner;
}

static void reportError(Toolkit &toolkit, const std::string &message) {
    toolkit.errors.push_back(message);
}

// Used as the prefix of error messages: the kind name and the label converted from CP932 for
// display.
static std::string describe(const ToolkitControl &control) {
    return std::string(controlKindName(control.setup.kind)) + " \"" + cp932ToDisplay(control.setup.label) +
           "\"";
}

// An exception that leaves a function of the command would unwind through
// the host: the modeler reports it as the command's fault, and goes on with
// the answer for nothing.
template <typename Result, typename Call>
static Result callCommand(const ToolkitControl &control, const char *what, Result nothing, Call &&call) {
    try {
        return call();
    } catch (...) {
        Toolkit &toolkit = *control.panel->toolkit;
        ++toolkit.escapedExceptions;
        reportError(toolkit, describe(control) + ": an exception left the command's " + what);
        return nothing;
    }
}

// The handler runs as the innermost one until it returns.
static void callHandler(ToolkitControl &control) {
    // With no handler the action's value change still stands; nothing is called.
    if (!control.handler) return;
    std::vector<const ToolkitControl *> &running = control.panel->toolkit->runningHandlers;
    // callCommand catches everything, so the pop below is always reached and the stack stays
    // balanced even when a handler throws; a panel opened from this handler pushes its handlers on
    // top.
    running.push_back(&control);
    callCommand(control, "event handler", 0, [&] {
        control.handler(&control.handle.funcs, control.userData);
        return 0;
    });
    running.pop_back();
}

// Counts a service call of the command against the host's faults, with the
// label of the handler running.
static void countCall(Toolkit &toolkit) {
    // With no host attached nothing is counted.
    if (!toolkit.host) return;
    const std::vector<const ToolkitControl *> &running = toolkit.runningHandlers;
    // Calls made outside any handler, such as while the panel is built, are counted under an empty
    // label.
    countCall(toolkit.host->faults, running.empty() ? std::string() : running.back()->setup.label);
}

// Attributes

static bool isIntegerValue(ToolkitControl &control, const LWValue &value, uint32_t attribute) {
    if (value.type == LWT_INTEGER) return true;
    reportError(*control.panel->toolkit,
                describe(control) + ": attribute " + std::to_string(attribute) + " needs an integer value");
    return false;
}

// A buffer of at least one byte is needed for the terminator; at most bufLen - 1 bytes are copied.
static void getText(ToolkitControl &control, LWValue &value) {
    if (value.type != LWT_STRING || !value.str.buf || value.str.bufLen <= 0) {
        reportError(*control.panel->toolkit, describe(control) + ": text read without a buffer");
        return;
    }
    // cp932Fit keeps a double-byte character whole: with bufLen 4 and text "ab" plus one
    // double-byte character, the limit is 3, the character would end at 4, so 2 bytes are copied
    // and the buffer reads "ab".
    size_t length = cp932Fit(control.text, size_t(value.str.bufLen) - 1);
    std::memcpy(value.str.buf, control.text.data(), length);
    value.str.buf[length] = '\0';
}

static void setText(ToolkitControl &control, const LWValue &value) {
    if (value.type != LWT_STRING) {
        reportError(*control.panel->toolkit, describe(control) + ": text written without a string value");
        return;
    }
    // The text is the buffer up to its terminator, never past the length given.
    if (!value.str.buf || value.str.bufLen <= 0) {
        control.text.clear();
        return;
    }
    // The text ends at the first NUL within bufLen; a buffer with none is taken whole.
    const void *end = std::memchr(value.str.buf, '\0', size_t(value.str.bufLen));
    size_t length = end ? size_t(static_cast<const char *>(end) - value.str.buf) : size_t(value.str.bufLen);
    control.text.assign(value.str.buf, length);
}

static intptr_t integerAttribute(const ToolkitControl &control, uint32_t attribute) {
    switch (attribute) {
    case CTL_X:
        return control.x;
    case CTL_Y:
        return control.y;
    case CTL_VALUE:
        // A button reads 0 whatever value was stored.
        return control.setup.kind == ControlKind::Button ? 0 : control.value;
    case CTL_MOUSEX:
        return control.mouseX;
    case CTL_USEREVENT:
        // The handler and user data travel as integer words through intv.value, and setAttribute
        // casts them back.
        return reinterpret_cast<intptr_t>(control.handler);
    case CTL_USERDATA:
        return reinterpret_cast<intptr_t>(control.userData);
    default:
        return 0;
    }
}

// Only these six are served; any other is reported by attributeControl.
static bool knownAttribute(uint32_t attribute) {
    return attribute == CTL_X || attribute == CTL_Y || attribute == CTL_VALUE || attribute == CTL_MOUSEX ||
           attribute == CTL_USEREVENT || attribute == CTL_USERDATA;
}

// The control behind a get or set of a known attribute; null, with the
// misuse reported, otherwise.
static ToolkitControl *attributeControl(LWControl *handle, uint32_t attribute, LWValue *value) {
    ToolkitControl *control = controlOf(handle);
    if (!control || !value) return nullptr;
    if (knownAttribute(attribute)) return control;
    reportError(*control->panel->toolkit,
                describe(*control) + ": unknown attribute " + std::to_string(attribute));
    return nullptr;
}

static void getAttribute(LWControl *handle, uint32_t attribute, LWValue *value) {
    // The call is counted before any check, so even a refused get counts against the faults.
    if (ToolkitControl *called = controlOf(handle)) countCall(*called->panel->toolkit);
    ToolkitControl *control = attributeControl(handle, attribute, value);
    if (!control) return;
    // An edit's value is its text, read as a string; every other known attribute is an integer.
    if (attribute == CTL_VALUE && control->setup.kind == ControlKind::Edit) return getText(*control, *value);
    if (isIntegerValue(*control, *value, attribute))
        value->intv.value = integerAttribute(*control, attribute);
}

static void setAttribute(LWControl *handle, uint32_t attribute, LWValue *value) {
    if (ToolkitControl *called = controlOf(handle)) countCall(*called->panel->toolkit);
    ToolkitControl *control = attributeControl(handle, attribute, value);
    if (!control) return;
    // Writing an edit's value sets its text only; as everywhere here, the handler is not called.
    if (attribute == CTL_VALUE && control->setup.kind == ControlKind::Edit) return setText(*control, *value);
    if (!isIntegerValue(*control, *value, attribute)) return;
    intptr_t word = value->intv.value;
    switch (attribute) {
    case CTL_X:
        control->x = int(word);
        break;
    case CTL_Y:
        control->y = int(word);
        break;
    case CTL_VALUE:
        control->value = int(word);
        break;
    case CTL_MOUSEX:
        control->mouseX = int(word);
        break;
    case CTL_USEREVENT:
        control->handler = reinterpret_cast<LWPanHookFunc>(word);
        break;
    case CTL_USERDATA:
        control->userData = reinterpret_cast<void *>(word);
        break;
    default:
        break;
    }
}

// Drawing only counts redraws for the record; the mode argument is ignored.
static void drawControl(LWControl *handle, int) {
    ToolkitControl *control = controlOf(handle);
    if (!control) return;
    countCall(*control->panel->toolkit);
    ++control->drawCount;
}

// Panels

static LWPanelID createPanel(const char *title, void *) {
    // The panel belongs to the toolkit of the host current at this call; with no host or toolkit,
    // null.
    Host *host = currentHost();
    Toolkit *toolkit = host ? host->toolkit : nullptr;
    if (!toolkit) return nullptr;
    countCall(*toolkit);
    // createLimit 0 refuses every panel, a positive limit counts down once per panel made, and a
    // negative one never stops: with 2, two panels are made and the third call answers null.
    int &createLimit = host->faults.createLimit;
    if (createLimit == 0) return nullptr;
    if (createLimit > 0) --createLimit;
    // toolkit.panels owns the panel; the id handed out is its address, which stays put as the
    // vector grows.
    auto panel = std::make_unique<ToolkitPanel>();
    panel->toolkit = toolkit;
    panel->title = title ? title : "";
    toolkit->panels.push_back(std::move(panel));
    return reinterpret_cast<LWPanelID>(toolkit->panels.back().get());
}

static void destroyPanel(LWPanelID id) {
    ToolkitPanel *panel = panelOf(id);
    if (!panel) return;
    Toolkit &toolkit = *panel->toolkit;
    countCall(toolkit);
    // An open panel is reported and left in panels, still usable.
    if (panel->isOpen) {
        reportError(toolkit, "panel \"" + cp932ToDisplay(panel->title) + "\" destroyed while open");
        return;
    }
    for (auto it = toolkit.panels.begin(); it != toolkit.panels.end(); ++it) {
        if (it->get() != panel) continue;
        toolkit.panels.erase(it);
        return;
    }
}

// The list ends at a null pointer, and a null array gives no items; the strings are copied because
// the command reuses its descriptor.
static std::vector<std::string> copyItems(const char *const *items) {
    std::vector<std::string> copies;
    for (; items && *items; ++items)
        copies.emplace_back(*items);
    return copies;
}

// Only the union member for the control's kind is read; the list and custom popup callbacks go
// onto the control itself.
static void takeDescriptor(ToolkitControl &control, const LWPanControlDesc &desc) {
    ControlSetup &setup = control.setup;
    setup.type = desc.type;
    switch (setup.kind) {
    case ControlKind::Choice:
        setup.items = copyItems(desc.choice.items);
        setup.vertical = desc.choice.vertical;
        break;
    case ControlKind::Popup:
        setup.items = copyItems(desc.popup.items);
        setup.width = desc.popup.width;
        break;
    case ControlKind::Edit:
        setup.width = desc.edit.width;
        break;
    case ControlKind::Button:
        break;
    case ControlKind::MultiList:
        setup.width = desc.multiList.width;
        setup.visibleRows = desc.multiList.visibleRows;
        setup.top = desc.multiList.top;
        control.count = desc.multiList.count;
        control.cell = desc.multiList.cell;
        control.columnWidth = desc.multiList.columnWidth;
        // A list starts at row -1, meaning no row clicked yet.
        control.value = -1;
        break;
    case ControlKind::CustomPopup:
        setup.width = desc.customPopup.width;
        control.count = desc.customPopup.count;
        control.name = desc.customPopup.name;
        break;
    }
}

static LWControl *addControl(LWPanelID id, const char *kind, LWPanControlDesc *desc, const char *label) {
    ToolkitPanel *panel = panelOf(id);
    if (!panel) return nullptr;
    countCall(*panel->toolkit);
    ControlKind controlKind;
    if (!kind || !kindNamed(kind, controlKind)) {
        reportError(*panel->toolkit,
                    std::string("unknown control kind \"") + (kind ? kind : "(null)") + "\"");
        return nullptr;
    }
    if (!desc) {
        reportError(*panel->toolkit, std::string(kind) + " added without a descriptor");
        return nullptr;
    }
    // Each control lives behind its own unique_ptr, so the handle returned below keeps its address
    // while more controls are added.
    auto control = std::make_unique<ToolkitControl>();
    control->handle.funcs = {drawControl, getAttribute, setAttribute};
    control->handle.owner = control.get();
    control->panel = panel;
    control->setup.kind = controlKind;
    control->setup.label = label ? label : "";
    takeDescriptor(*control, *desc);
    // Controls are kept in the order added, which is the order kind#n ordinals count in.
    panel->controls.push_back(std::move(control));
    return &panel->controls.back()->handle.funcs;
}

// Snapshots call the command's count, name, column width and cell callbacks, so the command runs
// again after the driver returns, still guarded by callCommand.
static ControlRecord recordControl(const ToolkitControl &control) {
    ControlRecord record;
    record.setup = control.setup;
    record.x = control.x;
    record.y = control.y;
    record.value = control.setup.kind == ControlKind::Button ? 0 : control.value;
    record.text = control.text;
    record.drawCount = control.drawCount;
    record.lastPick = control.lastPick;
    int entries = entryCount(control);
    for (int i = 0; i < entries; ++i)
        record.entries.push_back(entryText(control, i));
    if (control.setup.kind != ControlKind::MultiList) return record;
    int columns = columnCount(control);
    for (int column = 0; column < columns; ++column)
        record.headings.push_back(cellText(control, -1, column));
    int rows = rowCount(control);
    for (int row = 0; row < rows; ++row) {
        std::vector<std::string> &cells = record.rows.emplace_back();
        for (int column = 0; column < columns; ++column)
            cells.push_back(cellText(control, row, column));
    }
    return record;
}

// One state per control, in the panel's control order, replacing the previous snapshot.
static void notePress(ToolkitPanel &panel) {
    panel.atLastPress.clear();
    for (const auto &control : panel.controls)
        panel.atLastPress.push_back({control->value, control->text});
}

// Each refusal below reports and answers Error without calling the driver, and the panel is not
// marked open.
static PanelClose runDriver(ToolkitPanel &panel, int flags) {
    Toolkit &toolkit = *panel.toolkit;
    std::string title = cp932ToDisplay(panel.title);
    if (!(flags & PANF_BLOCKING)) {
        reportError(toolkit, "panel \"" + title + "\" opened without blocking; only modal panels are run");
        return PanelClose::Error;
    }
    if (panel.isOpen) {
        reportError(toolkit, "panel \"" + title + "\" opened again while open");
        return PanelClose::Error;
    }
    if (!toolkit.driver.run) {
        reportError(toolkit, "panel \"" + title + "\" opened with nobody to operate it");
        return PanelClose::Error;
    }
    // isOpen holds across the driver's run, so the same panel opened again from one of its
    // handlers is refused above.
    panel.isOpen = true;
    notePress(panel);
    // atLastPress starts as the state at open, and stays that way until a button is pressed.
    panel.atOpen = panel.atLastPress;
    PanelClose close = toolkit.driver.run(panel, toolkit.driver.context);
    panel.isOpen = false;
    return close;
}

static int openPanel(LWPanelID id, int flags) {
    ToolkitPanel *panel = panelOf(id);
    if (!panel) return 0;
    Toolkit &toolkit = *panel->toolkit;
    countCall(toolkit);
    // The entry is made now and filled at close: panels opened meanwhile
    // (from a handler) come after it.
    size_t entry = toolkit.history.size();
    // The placeholder reads Error until the driver answers.
    toolkit.history.push_back(PanelRecord{panel->title, PanelClose::Error, {}, {}, {}});
    PanelClose close = runDriver(*panel, flags);
    // The entry is looked up again only now: panels opened meanwhile may have grown history and
    // moved its elements.
    PanelRecord &record = toolkit.history[entry];
    record.close = close;
    record.atOpen = panel->atOpen;
    record.atLastPress = panel->atLastPress;
    for (const auto &control : panel->controls)
        record.controls.push_back(recordControl(*control));
    // Only Ok answers 1; Cancel and Error both answer 0.
    return close == PanelClose::Ok ? 1 : 0;
}

LWPanelFuncs toolkitFuncs() {
    LWPanelFuncs funcs;
    funcs.create = createPanel;
    funcs.destroy = destroyPanel;
    funcs.open = openPanel;
    funcs.addControl = addControl;
    return funcs;
}

// The links go both ways; host.panels points into the toolkit, so the toolkit must outlive the
// host's use of it.
void attachToolkit(Host &host, Toolkit &toolkit) {
    host.panels = &toolkit.funcs;
    host.toolkit = &toolkit;
    toolkit.host = &host;
}

// User actions

static bool isPickable(ControlKind kind) {
    return kind == ControlKind::Choice || kind == ControlKind::Popup || kind == ControlKind::CustomPopup;
}

// For a custom popup entryCount asks the command's count callback, so the range check may run
// command code.
bool pickItem(ToolkitControl &control, int index) {
    if (!isPickable(control.setup.kind)) return false;
    if (index < 0 || index >= entryCount(control)) return false;
    // The value and lastPick are set before the handler runs, so the handler reads the new choice.
    control.value = index;
    control.lastPick = entryText(control, index);
    callHandler(control);
    return true;
}

bool typeText(ToolkitControl &control, std::string_view text) {
    if (control.setup.kind != ControlKind::Edit) return false;
    // The text is stored as given; callers pass CP932 bytes.
    control.text = text;
    callHandler(control);
    return true;
}

bool pressButton(ToolkitControl &control) {
    if (control.setup.kind != ControlKind::Button) return false;
    // The snapshot is taken before the handler, so it holds what the handler reads on this press.
    notePress(*control.panel);
    callHandler(control);
    return true;
}

bool clickRow(ToolkitControl &control, int row, int x) {
    if (control.setup.kind != ControlKind::MultiList) return false;
    // The row is not checked: -1 or a row past the last stands for a click on the headings or
    // below.
    control.value = row;
    control.mouseX = x;
    callHandler(control);
    return true;
}

// What controls show

int entryCount(const ToolkitControl &control) {
    if (control.setup.kind == ControlKind::Choice || control.setup.kind == ControlKind::Popup)
        return int(control.setup.items.size());
    // Only custom popups ask a callback; a missing callback or a negative count gives 0.
    if (control.setup.kind != ControlKind::CustomPopup || !control.count) return 0;
    int count = callCommand(control, "count callback", 0, [&] { return control.count(control.userData); });
    return count > 0 ? count : 0;
}

std::string entryText(const ToolkitControl &control, int index) {
    if (index < 0) return "";
    // An index outside the items reads as an empty text.
    if (control.setup.kind == ControlKind::Choice || control.setup.kind == ControlKind::Popup)
        return size_t(index) < control.setup.items.size() ? control.setup.items[size_t(index)] : "";
    if (control.setup.kind != ControlKind::CustomPopup || !control.name) return "";
    const char *name = callCommand(control, "name callback", static_cast<const char *>(nullptr),
                                   [&] { return control.name(control.userData, index); });
    return name ? name : "";
}

int rowCount(const ToolkitControl &list) {
    if (list.setup.kind != ControlKind::MultiList || !list.count) return 0;
    int count = callCommand(list, "count callback", 0, [&] { return list.count(list.userData); });
    return count > 0 ? count : 0;
}

int columnWidth(const ToolkitControl &list, int column) {
    if (list.setup.kind != ControlKind::MultiList || !list.columnWidth || column < 0) return 0;
    return callCommand(list, "column width callback", 0,
                       [&] { return list.columnWidth(list.userData, column); });
}

int columnCount(const ToolkitControl &list) {
    int columns = 0;
    // Columns end at the first width that is not positive or at 64: widths 120, 80, 0 give 2.
    while (columns < kMaxColumns && columnWidth(list, columns) > 0)
        ++columns;
    return columns;
}

std::string cellText(const ToolkitControl &list, int row, int column) {
    if (list.setup.kind != ControlKind::MultiList || !list.cell) return "";
    const char *text = callCommand(list, "cell callback", static_cast<const char *>(nullptr),
                                   [&] { return list.cell(list.userData, row, column); });
    return text ? text : "";
}

ToolkitControl *findControl(ToolkitPanel &panel, std::string_view label) {
    for (auto &control : panel.controls) {
        // Labels compare as exact CP932 bytes; the first control added wins.
        if (control->setup.label == label) return control.get();
    }
    return nullptr;
}

ToolkitControl *findControl(ToolkitPanel &panel, ControlKind kind, int ordinal) {
    if (ordinal < 1) return nullptr;
    for (auto &control : panel.controls) {
        // The ordinal counts down once per control of that kind: EditControl#2 stops at the second
        // edit.
        if (control->setup.kind == kind && --ordinal == 0) return control.get();
    }
    return nullptr;
}

// Text before the first '#' must be a kind name exactly, else None, so a label that merely holds
// '#' is not an ordinal.
OrdinalName readOrdinalName(std::string_view name, ControlKind &kind, int &ordinal) {
    size_t hash = name.find('#');
    if (hash == std::string_view::npos) return OrdinalName::None;
    std::string_view kindName = name.substr(0, hash), number = name.substr(hash + 1);
    int found = -1;
    for (int i = 0; i < kControlKindCount && found < 0; ++i)
        if (kindName == controlKindName(ControlKind(i))) found = i;
    if (found < 0) return OrdinalName::None;
    // One to four digits with no leading zero, so 1 to 9999: "EditControl#02" and "EditControl#0"
    // are Malformed, "ButtonControl#12" is button 12.
    bool digits = !number.empty() && number.size() <= 4 && number[0] != '0' &&
                  number.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digits) return OrdinalName::Malformed;
    kind = ControlKind(found);
    ordinal = 0;
    for (char digit : number)
        ordinal = ordinal * 10 + (digit - '0');
    return OrdinalName::Valid;
}

// ASCII reads the same in CP932: no conversion needed.
static bool toCp932Label(std::string_view utf8, std::string &cp932) {
    bool ascii = true;
    for (char c : utf8)
        ascii = ascii && uint8_t(c) < 0x80;
    // A failed conversion answers false and the label lookup is skipped.
    if (!ascii) return utf8ToCp932(utf8, cp932);
    cp932.assign(utf8);
    return true;
}

// The label is tried first, so a control labelled like "EditControl#1" wins over the ordinal; a
// name that does not convert still gets the ordinal lookup.
ToolkitControl *findNamedControl(ToolkitPanel &panel, std::string_view name) {
    std::string label;
    if (toCp932Label(name, label)) {
        if (ToolkitControl *control = findControl(panel, label)) return control;
    }
    ControlKind kind;
    int ordinal;
    if (readOrdinalName(name, kind, ordinal) != OrdinalName::Valid) return nullptr;
    return findControl(panel, kind, ordinal);
}

size_t cp932Fit(std::string_view text, size_t limit) {
    // Past here text is longer than limit, so each byte read below lies inside text.
    if (text.size() <= limit) return text.size();
    size_t length = 0;
    while (length < limit) {
        // A lead byte takes two bytes; a character that would end past limit is left out whole.
        size_t step = isCp932Lead(uint8_t(text[length])) ? 2 : 1;
        if (length + step > limit) break;
        length += step;
    }
    return length;
}
