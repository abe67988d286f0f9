#include "tests/support/tools.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "tests/support/fixtures.h"
#include "tests/support/paths.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#define popen _popen
#define pclose _pclose

static std::wstring wide(const std::string &utf8) {
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring text(size_t(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), length);
    return text;
}

// One argument as the C runtime splits a command line: in quotes, with the
// backslashes before a quote (or the closing quote) doubled.
static std::wstring quoted(const std::wstring &word) {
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

static HANDLE inheritable(const std::wstring &path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &security, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

ProgramRun runExecutable(const std::string &program, const std::vector<std::string> &args,
                         const std::string &dir) {
    TempDir scratch;
    std::wstring line = quoted(wide(program));
    for (const std::string &arg : args)
        line += L" " + quoted(wide(arg));
    HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = inheritable(wide(scratch.file("out")), GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = inheritable(wide(scratch.file("err")), GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    ProgramRun run;
    if (CreateProcessW(wide(program).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       wide(dir).c_str(), &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code)) run.status = int(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    for (HANDLE handle : {in, out, err})
        CloseHandle(handle);
    run.out = readFile(scratch.file("out"));
    run.err = readFile(scratch.file("err"));
    return run;
}

ProgramRun runShell(const std::string &command) {
    TempDir scratch;
    std::string line = command + " >\"" + scratch.file("out") + "\" 2>\"" + scratch.file("err") + "\"";
    ProgramRun run;
    run.status = std::system(line.c_str());
    run.out = readFile(scratch.file("out"));
    run.err = readFile(scratch.file("err"));
    return run;
}

std::string builtProgram(const std::string &name) {
    return std::string(kBinaryDir) + "/" + name + ".exe";
}

std::string missingTool(const std::string &tool) {
    return "runs " + tool + ", a Linux program";
}
#else
#include <sys/wait.h>

static std::string quoted(const std::string &word) {
    std::string text = "'";
    for (char c : word)
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

ProgramRun runShell(const std::string &command) {
    TempDir scratch;
    std::string line = command + " >" + quoted(scratch.file("out")) + " 2>" + quoted(scratch.file("err"));
    int raw = std::system(line.c_str());
    ProgramRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readFile(scratch.file("out"));
    run.err = readFile(scratch.file("err"));
    return run;
}

ProgramRun runExecutable(const std::string &program, const std::vector<std::string> &args,
                         const std::string &dir) {
    std::string command = "cd " + quoted(dir) + " && " + quoted(program);
    for (const std::string &arg : args)
        command += " " + quoted(arg);
    return runShell(command + " </dev/null");
}

std::string builtProgram(const std::string &name) {
    return std::string(kBinaryDir) + "/" + name;
}

std::string missingTool(const std::string &tool) {
    if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0) return "";
    return tool + " is not installed";
}
#endif

std::string commandOutput(const std::string &command) {
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    pclose(pipe);
    return output;
}

std::string assimpCounts(const std::string &path) {
    std::string output = commandOutput("assimp info '" + path + "' 2>&1");
    std::string counts;
    for (const char *label : {"Vertices:", "Faces:"}) {
        size_t at = output.find(std::string("\n") + label);
        if (at == std::string::npos) return "";
        counts += output.substr(at + 1, output.find('\n', at + 1) - at - 1) + "\n";
    }
    return counts;
}
