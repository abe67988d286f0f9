// The host's panel toolkit, as the command's panels use it.
#pragma once

#include <cstdint>

// Panels are reached only through this opaque pointer.
typedef struct st_LWPanel *LWPanelID;
struct LWControl;

enum { LWT_STRING = 1, LWT_INTEGER = 2 };

// buf and bufLen give the caller's buffer; textOf in script_fuzz reads an edit's text through one
// of 260 bytes.
struct LWValString {
    int type;
    char *buf;
    int bufLen;
};

// Pointers (event handler, user data) travel in the value word too.
struct LWValInt {
    int type;
    intptr_t value;
};

// Each member starts with its type, so type can be read whichever member was set.
union LWValue {
    int type;
    LWValString str;
    LWValInt intv;
};

// Control attributes.
enum {
    CTL_X = 0,
    CTL_Y = 1,
    CTL_VALUE = 4,
    // onListClick in script_fuzz reads this and compares the click's x with the check column
    // width.
    CTL_MOUSEX = 5,
    CTL_USEREVENT = 14,
    CTL_USERDATA = 16,
};

constexpr int DR_REFRESH = 3;

// Flags of open: blocking, with a Cancel button, framed.
enum { PANF_BLOCKING = 1, PANF_CANCEL = 2, PANF_FRAME = 4 };

// script_fuzz's handlers take userData as the pointer it set through CTL_USERDATA.
typedef void (*LWPanHookFunc)(LWControl *control, void *userData);
typedef int (*LWCountFunc)(void *userData);
typedef const char *(*LWNameFunc)(void *userData, int index);
typedef const char *(*LWMultiNameFunc)(void *userData, int row, int column);
typedef int (*LWColumnWidthFunc)(void *userData, int column);

// A control is a table of functions, each taking the control itself as its first argument.
struct LWControl {
    void (*draw)(LWControl *control, int mode);
    void (*get)(LWControl *control, uint32_t attribute, LWValue *value);
    void (*set)(LWControl *control, uint32_t attribute, LWValue *value);
};

// Descriptor type codes.
enum { LWT_EDIT = 1, LWT_BUTTON = 2, LWT_CHOICE = 9, LWT_CUSTPOPUP = 18, LWT_MLIST = 22 };

struct LWChoiceDesc {
    int type;
    const char *const *items; // null-ended
    int vertical;
};

struct LWPopupDesc {
    int type;
    const char *const *items; // null-ended
    int width;
};

struct LWEditDesc {
    int type;
    int width; // characters
};

struct LWButtonDesc {
    int type;
};

struct LWMultiListDesc {
    int type;
    int width;
    int visibleRows;
    int top;
    LWCountFunc count;
    LWMultiNameFunc cell;
    LWColumnWidthFunc columnWidth;
};

struct LWCustomPopupDesc {
    int type;
    int width;
    LWCountFunc count;
    LWNameFunc name;
};

// One descriptor per addControl call; the member in use is marked by the leading type code.
union LWPanControlDesc {
    int type;
    LWChoiceDesc choice;
    LWPopupDesc popup;
    LWEditDesc edit;
    LWButtonDesc button;
    LWMultiListDesc multiList;
    LWCustomPopupDesc customPopup;
};

// script_fuzz gives each panel this life: create, addControl for each control, open, then destroy.
struct LWPanelFuncs {
    LWPanelID (*create)(const char *title, void *reserved);
    void (*destroy)(LWPanelID panel);
    // Non-zero after OK, 0 after Cancel.
    int (*open)(LWPanelID panel, int flags);
    LWControl *(*addControl)(LWPanelID panel, const char *kind, LWPanControlDesc *desc, const char *label);
};
