/*
 * Two shorter forms of the process calls: startChild with a default ChildSetup, and waitForChild
 * keeping only the exit status and how the child ended.
 */
#include "modeler/process/process.h"

bool startChild(const std::string &program, const std::vector<std::string> &args, ChildProcess &child,
                std::string &reason) {
    return startChild(program, args, ChildSetup{}, child, reason);
}

size_t waitForChild(const std::vector<ChildProcess> &running, int &status, std::string &how) {
    ChildEnd end;
    size_t index = waitForChild(running, end);
    status = end.status;
    how = end.how;
    return index;
}
