// The terminal itself, through curses: the screen and the keys. (Windows
// has no curses here: terminal_windows.cpp stands in for this file.)
#ifndef _WIN32

#define NCURSES_WIDECHAR 1

#include "modeler/terminal/terminal.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

namespace {

// How long the bytes after an ESC may take to come, in milliseconds: the
// rest of a sequence arrives with its ESC, a key pressed after it later.
const int kEscapeDelay = 100;
const int kSequenceWait = 10;
// Failed reads in a row, without a hang-up, after which the keys count as
// ended: a read at the end of the input fails at once, every time.
const int kMostFailedReads = 10000;

// Curses keeps one screen for the process, and so does this: the screen and
// the character type it replaced.
struct CursesScreen {
    SCREEN *screen = nullptr;
    std::string savedLocale;
};

CursesScreen cursesScreen;

bool localeIsUtf8() {
    const char *codeset = nl_langinfo(CODESET);
    return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

// The labels are Japanese: curses writes and reads UTF-8, from the user's
// locale when it is UTF-8, else from C.UTF-8.
void useUtf8Locale() {
    const char *current = std::setlocale(LC_CTYPE, nullptr);
    cursesScreen.savedLocale = current ? current : "C";
    if (std::setlocale(LC_CTYPE, "") && localeIsUtf8()) return;
    if (std::setlocale(LC_CTYPE, "C.UTF-8") && localeIsUtf8()) return;
    std::setlocale(LC_CTYPE, "");
}

bool openCurses(void *, int &rows, int &columns, std::string &error) {
    if (!terminalUsable(error)) return false;
    useUtf8Locale();
    std::fflush(stdout);
    cursesScreen.screen = newterm(nullptr, stdout, stdin);
    if (!cursesScreen.screen) {
        std::setlocale(LC_CTYPE, cursesScreen.savedLocale.c_str());
        error = "the terminal could not be set up for the panel";
        return false;
    }
    // Raw: Ctrl-C comes as a key (cancel) instead of ending the program
    // with the terminal left in this mode.
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(kEscapeDelay);
    mousemask(BUTTON1_PRESSED | BUTTON1_CLICKED, nullptr);
    mouseinterval(0);
    rows = LINES;
    columns = COLS;
    return true;
}

void closeCurses(void *) {
    if (!cursesScreen.screen) return;
    endwin();
    delscreen(cursesScreen.screen);
    cursesScreen.screen = nullptr;
    std::setlocale(LC_CTYPE, cursesScreen.savedLocale.c_str());
}

bool functionKey(int code, KeyEvent &key) {
    switch (code) {
    case KEY_BTAB:
        key.kind = KeyKind::BackTab;
        return true;
    case KEY_UP:
        key.kind = KeyKind::Up;
        return true;
    case KEY_DOWN:
        key.kind = KeyKind::Down;
        return true;
    case KEY_LEFT:
        key.kind = KeyKind::Left;
        return true;
    case KEY_RIGHT:
        key.kind = KeyKind::Right;
        return true;
    case KEY_HOME:
        key.kind = KeyKind::Home;
        return true;
    case KEY_END:
        key.kind = KeyKind::End;
        return true;
    case KEY_ENTER:
        key.kind = KeyKind::Enter;
        return true;
    case KEY_BACKSPACE:
        key.kind = KeyKind::Backspace;
        return true;
    case KEY_DC:
        key.kind = KeyKind::Delete;
        return true;
    case KEY_RESIZE:
        key.kind = KeyKind::Resize;
        key.row = LINES;
        key.column = COLS;
        return true;
    case KEY_MOUSE: {
        MEVENT event;
        if (getmouse(&event) != OK || !(event.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED))) return false;
        key.kind = KeyKind::Click;
        key.row = event.y;
        key.column = event.x;
        return true;
    }
    default:
        if (code != KEY_F(10)) return false;
        key.kind = KeyKind::Confirm;
        return true;
    }
}

// The next byte or function key within wait milliseconds; ERR when none.
int readWithin(int wait) {
    timeout(wait);
    int code = getch();
    timeout(-1);
    return code;
}

// The bytes of a character from its lead byte on, when the bytes after it
// make a well-formed UTF-8 character. A byte that breaks it off is put back
// to be read as what it is; the bytes before it are dropped.
bool readUtf8(int lead, std::string &text) {
    int extra = lead >= 0xF0 && lead < 0xF5   ? 3
                : lead >= 0xE0 && lead < 0xF0 ? 2
                : lead >= 0xC2 && lead < 0xE0 ? 1
                                              : 0;
    if (extra == 0) return false;
    text.assign(1, char(lead));
    uint32_t code = uint32_t(lead) & (0x3Fu >> extra);
    for (int i = 0; i < extra; ++i) {
        int next = readWithin(kSequenceWait);
        if (next == ERR) return false;
        if (next >= KEY_MIN || (next & 0xC0) != 0x80) {
            ungetch(next);
            return false;
        }
        text += char(next);
        code = (code << 6) | uint32_t(next & 0x3F);
    }
    static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    return code >= kSmallest[extra] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

// The rest of an escape sequence that curses does not know: CSI (ESC [) and
// SS3 (ESC O) run through parameter and intermediate bytes to a final byte;
// an X10 mouse report (ESC [ M) has three bytes after that. A function key
// that comes meanwhile ends the sequence and is answered; a control byte
// ends it and is put back.
bool swallowSequence(bool csi, KeyEvent &key) {
    for (int taken = 1;; ++taken) {
        int code = readWithin(kSequenceWait);
        if (code == ERR) return false;
        if (code >= KEY_MIN) return functionKey(code, key);
        if (code < 0x20 || code > 0x7E) {
            ungetch(code);
            return false;
        }
        if (code < 0x40) continue;
        if (!csi || code != 'M' || taken != 1) return false;
        for (int i = 0; i < 3 && (code = readWithin(kSequenceWait)) != ERR; ++i)
            if (code >= KEY_MIN) return functionKey(code, key);
        return false;
    }
}

// After an ESC that curses made no key of. Alone (nothing follows it within
// the escape delay) it is the Escape key. Followed by more it begins a
// sequence curses does not know, or is Alt with a key: either is swallowed.
// ESC ESC is the second ESC on its own.
bool escapeKey(KeyEvent &key) {
    for (;;) {
        int code = readWithin(kSequenceWait);
        if (code == ERR) {
            key.kind = KeyKind::Escape;
            return true;
        }
        if (code >= KEY_MIN) return functionKey(code, key);
        if (code == 27) continue;
        if (code == '[' || code == 'O') return swallowSequence(code == '[', key);
        std::string alted;
        if (code >= 0x80) readUtf8(code, alted);
        return false;
    }
}

// Whether the keys have ended, after a read failed: the terminal hung up.
bool inputEnded(int failedReads) {
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 0) == 1 && (input.revents & (POLLHUP | POLLERR | POLLNVAL))) return true;
    return failedReads >= kMostFailedReads;
}

bool characterKey(int code, KeyEvent &key) {
    switch (code) {
    case '\t':
        key.kind = KeyKind::Tab;
        return true;
    case '\r':
    case '\n':
        key.kind = KeyKind::Enter;
        return true;
    case 3: // Ctrl-C
        key.kind = KeyKind::Escape;
        return true;
    case 15: // Ctrl-O
        key.kind = KeyKind::Confirm;
        return true;
    case 8:
    case 127:
        key.kind = KeyKind::Backspace;
        return true;
    default:
        if (code < 0x20) return false;
        key.kind = KeyKind::Text;
        key.text = std::string(1, char(code));
        return true;
    }
}

// The key that starts with code, reading on where it takes more bytes.
bool keyOf(int code, KeyEvent &key) {
    if (code >= KEY_MIN) return functionKey(code, key);
    if (code == 27) return escapeKey(key);
    if (code < 0x80) return characterKey(code, key);
    if (!readUtf8(code, key.text)) return false;
    key.kind = KeyKind::Text;
    return true;
}

// The next key, read byte by byte: input that makes no key (a sequence
// curses does not know, a byte that is not UTF-8, a mouse event other than
// a click) is skipped.
bool readCursesKey(void *, KeyEvent &key) {
    for (int failedReads = 0;;) {
        key = KeyEvent{};
        errno = 0;
        int code = getch();
        if (code == ERR) {
            if (errno != EINTR && inputEnded(++failedReads)) return false;
            continue;
        }
        failedReads = 0;
        if (keyOf(code, key)) return true;
    }
}

attr_t attributeOf(CellStyle style) {
    return style == CellStyle::Reverse ? A_REVERSE : style == CellStyle::Bold ? A_BOLD : A_NORMAL;
}

void showCurses(void *, const Canvas &canvas) {
    for (int row = 0; row < canvas.rows && row < LINES; ++row) {
        move(row, 0);
        for (int column = 0; column < canvas.columns && column < COLS; ++column) {
            const Cell &cell = canvas.cells[size_t(row) * size_t(canvas.columns) + size_t(column)];
            if (cell.glyph.empty()) continue;
            attrset(attributeOf(cell.style));
            mvaddstr(row, column, cell.glyph.c_str());
        }
    }
    attrset(A_NORMAL);
    bool cursor = canvas.cursorRow >= 0 && canvas.cursorColumn >= 0;
    curs_set(cursor ? 1 : 0);
    if (cursor) move(canvas.cursorRow, canvas.cursorColumn);
    refresh();
}

} // namespace

TerminalIo cursesIo() {
    TerminalIo io;
    io.open = openCurses;
    io.close = closeCurses;
    io.readKey = readCursesKey;
    io.show = showCurses;
    return io;
}

#endif
