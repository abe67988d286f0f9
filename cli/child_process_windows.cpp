/*
 * Windows side of child runs: joins the arguments into one command line quoted by the C runtime's
 * rules, then starts the program with CreateProcessW, giving it inheritable NUL handles for input
 * and output and a duplicate of this process's standard error. After the start, the parent closes
 * its own copies of those handles. WaitForMultipleObjects waits for whichever child ends first,
 * and that child's process handle is closed once its status is read.
 */
#ifdef _WIN32

#include "cli/child_process.h"

#include <cassert>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "modeler/object/cp932.h"

// The limit that WaitForMultipleObjects puts on how many handles one call can wait for.
const size_t kMostChildren = MAXIMUM_WAIT_OBJECTS;

namespace {

// One argument as the C runtime splits a command line: in quotes, with the
// backslashes before a quote (or the closing quote) doubled.
std::wstring quoted(const std::wstring &word) {
    std::wstring text = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

// Marking the handle inheritable in the security attributes lets the child receive it through
// STARTUPINFO.
HANDLE inheritableNull(DWORD access) {
    SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
    return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &security, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// This process's standard error, as a handle the child inherits; null when
// there is none.
HANDLE inheritableError() {
    // The duplicate is inheritable whatever the original handle allows. startChild closes it after
    // the start.
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE), copy = nullptr;
    if (error == nullptr || error == INVALID_HANDLE_VALUE) return nullptr;
    HANDLE self = GetCurrentProcess();
    return DuplicateHandle(self, error, self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS) ? copy : nullptr;
}

std::string systemError(DWORD code) {
    return "Windows error " + std::to_string(code);
}

} // namespace

bool startChild(const std::string &program, const std::vector<std::string> &args, ChildProcess &child,
                std::string &reason) {
    std::wstring path, word;
    if (!utf8ToWide(program, path)) {
        reason = program + ": the program's path is not valid UTF-8";
        return false;
    }
    std::wstring line = quoted(path);
    for (const std::string &arg : args) {
        if (!utf8ToWide(arg, word)) {
            reason = "an argument is not valid UTF-8: " + arg;
            return false;
        }
        line += L" " + quoted(word);
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritableNull(GENERIC_READ);
    startup.hStdOutput = inheritableNull(GENERIC_WRITE);
    startup.hStdError = inheritableError();
    PROCESS_INFORMATION process = {};
    // bInheritHandles must be TRUE for the three standard handles to reach the child.
    bool started = CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &process) != 0;
    // The error code is read before the CloseHandle calls below, which could overwrite it.
    DWORD code = started ? 0 : GetLastError();
    // The parent's copies are closed whether or not the start succeeded, since the child holds its
    // own.
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (!started) {
        reason = program + ": cannot be started: " + systemError(code);
        return false;
    }
    // Only the process handle is kept, and waitForChild needs nothing more.
    CloseHandle(process.hThread);
    child.handle = reinterpret_cast<intptr_t>(process.hProcess);
    return true;
}

size_t waitForChild(const std::vector<ChildProcess> &running, int &status, std::string &how) {
    assert(!running.empty() && running.size() <= MAXIMUM_WAIT_OBJECTS);
    std::vector<HANDLE> handles;
    for (const ChildProcess &child : running)
        handles.push_back(reinterpret_cast<HANDLE>(child.handle));
    DWORD result = WaitForMultipleObjects(DWORD(handles.size()), handles.data(), FALSE, INFINITE);
    // A failed wait maps to index 0, and known is false for it.
    size_t index = result < WAIT_OBJECT_0 + handles.size() ? size_t(result - WAIT_OBJECT_0) : 0;
    DWORD code = 0;
    bool known = result < WAIT_OBJECT_0 + handles.size() && GetExitCodeProcess(handles[index], &code);
    status = known ? int(code) : -1;
    how = known ? "" : "lost: " + systemError(GetLastError());
    // The handle is closed whatever the result, so each child is waited for only once.
    CloseHandle(handles[index]);
    return index;
}

#endif
