#ifdef _WIN32

#include "modeler/process/process.h"

#include <cassert>
#include <cstdlib>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "modeler/text/cp932.h"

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

bool valid(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

void closeValid(HANDLE handle) {
    if (valid(handle)) CloseHandle(handle);
}

HANDLE inheritableFile(const wchar_t *path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &security,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// This process's standard error, as a handle the child inherits; null when
// there is none.
HANDLE inheritableError() {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE), copy = nullptr;
    if (!valid(error)) return nullptr;
    HANDLE self = GetCurrentProcess();
    return DuplicateHandle(self, error, self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS) ? copy : nullptr;
}

// A pipe whose write end the child inherits and whose read end stays here.
bool childPipe(HANDLE &read, HANDLE &write) {
    SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
    if (!CreatePipe(&read, &write, &security, 0)) return false;
    if (SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0)) return true;
    CloseHandle(read);
    CloseHandle(write);
    return false;
}

void readAll(HANDLE pipe, std::string &text) {
    char buffer[65536];
    DWORD count = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) && count > 0)
        text.append(buffer, count);
}

std::string systemError(DWORD code) {
    return "Windows error " + std::to_string(code);
}

// Starts the program on the streams given, which it inherits; in dir unless
// that is empty. The streams stay this process's to close.
bool spawn(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
           HANDLE input, HANDLE output, HANDLE error, ChildProcess &child, std::string &reason) {
    std::wstring path, word, folder;
    if (!utf8ToWide(program, path)) {
        reason = program + ": the program's path is not valid UTF-8";
        return false;
    }
    if (!utf8ToWide(dir, folder)) {
        reason = dir + ": the folder's path is not valid UTF-8";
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
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process = {};
    // Named without a folder, the program is looked up as the command line's first word.
    bool named = program.find_first_of("/\\") == std::string::npos;
    if (!CreateProcessW(named ? nullptr : path.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        dir.empty() ? nullptr : folder.c_str(), &startup, &process)) {
        reason = program + ": cannot be started: " + systemError(GetLastError());
        return false;
    }
    CloseHandle(process.hThread);
    child.handle = reinterpret_cast<intptr_t>(process.hProcess);
    return true;
}

} // namespace

// A child inherits every inheritable handle open as it starts: children are
// started one at a time, so that none inherits the pipe of another and keeps
// it open after that one has ended.
static std::mutex startingChild;

bool startChild(const std::string &program, const std::vector<std::string> &args, const ChildSetup &setup,
                ChildProcess &child, std::string &reason) {
    std::lock_guard<std::mutex> starting(startingChild);
    std::wstring errorPath;
    if (!utf8ToWide(setup.errorFile, errorPath)) {
        reason = setup.errorFile + ": the path is not valid UTF-8";
        return false;
    }
    HANDLE outputRead = nullptr, output = nullptr;
    if (setup.pipeOutput && !childPipe(outputRead, output)) {
        reason = "cannot make a pipe: " + systemError(GetLastError());
        return false;
    }
    if (!setup.pipeOutput) output = inheritableFile(L"NUL", GENERIC_WRITE, OPEN_EXISTING);
    HANDLE input = inheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE error = setup.errorFile.empty() ? inheritableError()
                                           : inheritableFile(errorPath.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    bool started = false;
    if (!setup.errorFile.empty() && !valid(error))
        reason = setup.errorFile + ": cannot be written: " + systemError(GetLastError());
    else
        started = spawn(program, args, setup.dir, input, output, error, child, reason);
    // Only the child holds the write end now: the pipe ends as it ends.
    for (HANDLE handle : {input, output, error})
        closeValid(handle);
    if (started && setup.pipeOutput)
        child.output = reinterpret_cast<intptr_t>(outputRead);
    else
        closeValid(outputRead);
    return started;
}

bool readOutput(ChildProcess &child, std::string &text, std::string &reason) {
    HANDLE pipe = reinterpret_cast<HANDLE>(child.output);
    child.output = -1;
    bool read = true;
    try {
        readAll(pipe, text);
    } catch (const std::exception &) {
        reason = "out of memory";
        read = false;
    }
    CloseHandle(pipe);
    return read;
}

void holdStopSignals() {}

void releaseStopSignals() {}

int pendingStopSignal() {
    return 0;
}

void stopChild(const ChildProcess &child, int) {
    TerminateProcess(reinterpret_cast<HANDLE>(child.handle), 1);
}

void endByStopSignal(int signal) {
    std::exit(128 + signal);
}

size_t waitForChild(const std::vector<ChildProcess> &running, ChildEnd &end) {
    assert(!running.empty() && running.size() <= MAXIMUM_WAIT_OBJECTS);
    std::vector<HANDLE> handles;
    for (const ChildProcess &child : running)
        handles.push_back(reinterpret_cast<HANDLE>(child.handle));
    DWORD result = WaitForMultipleObjects(DWORD(handles.size()), handles.data(), FALSE, INFINITE);
    size_t index = result < WAIT_OBJECT_0 + handles.size() ? size_t(result - WAIT_OBJECT_0) : 0;
    DWORD code = 0;
    bool known = result < WAIT_OBJECT_0 + handles.size() && GetExitCodeProcess(handles[index], &code);
    end = ChildEnd{};
    end.status = known ? int(code) : -1;
    end.how = known ? "" : "lost: " + systemError(GetLastError());
    CloseHandle(handles[index]);
    return index;
}

ProgramRun runCaptured(const std::string &program, const std::vector<std::string> &args,
                       const std::string &dir) {
    ProgramRun run;
    std::unique_lock<std::mutex> starting(startingChild);
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!childPipe(outRead, outWrite)) {
        run.how = "cannot make a pipe: " + systemError(GetLastError());
        return run;
    }
    if (!childPipe(errRead, errWrite)) {
        run.how = "cannot make a pipe: " + systemError(GetLastError());
        CloseHandle(outRead);
        CloseHandle(outWrite);
        return run;
    }
    HANDLE input = inheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
    ChildProcess child;
    bool started = spawn(program, args, dir, input, outWrite, errWrite, child, run.how);
    // Only the child holds the pipes' write ends now: they end as it ends.
    for (HANDLE handle : {input, outWrite, errWrite})
        closeValid(handle);
    starting.unlock();
    if (started) {
        // Both pipes are read at once: a child that fills one while this
        // waits on the other would wait for ever.
        std::thread errors(readAll, errRead, std::ref(run.err));
        readAll(outRead, run.out);
        errors.join();
    }
    CloseHandle(outRead);
    CloseHandle(errRead);
    if (!started) return run;
    ChildEnd end;
    waitForChild({child}, end);
    run.status = end.status;
    run.how = end.how;
    return run;
}

#endif
