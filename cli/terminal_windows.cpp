// The terminal panel on Windows: not built (there is no curses for it), so
// `sorvex run -i` says so and stops before anything is changed.
#ifdef _WIN32

#include "modeler/terminal/terminal.h"

TerminalIo cursesIo() {
    return TerminalIo{};
}

bool terminalUsable(std::string &error) {
    error = "the terminal panel (-i) is not available on Windows";
    return false;
}

PanelDriver terminalDriver(TerminalRun &) {
    return PanelDriver{};
}

#endif
