// The terminal on Windows, which has no curses here: there is no terminal to
// draw on, so `sorvex run -i` says so and stops before anything is changed.
// The driver itself is built as everywhere, for terminals of other kinds.
#ifdef _WIN32

#include "modeler/terminal/terminal.h"

TerminalIo cursesIo() {
    return TerminalIo{};
}

bool terminalUsable(std::string &error) {
    error = "the terminal panel (-i) is not available on Windows";
    return false;
}

#endif
