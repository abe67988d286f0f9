// The Windows modules as files, read by their tables as Windows would load
// them: the 32-bit DLL users install (which nothing here can run) and the
// 64-bit one the tests under Wine load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "tests/support/fixtures.h"
#include "tests/support/paths.h"
#include "tests/support/tools.h"
#include "tests/windows/pe_file.h"

namespace {

const std::string kWin32Module = std::string(SORVEX_WIN32_BUILD) + "/sorvex.p";
const std::string kWin64Module = std::string(SORVEX_WIN64_BUILD) + "/sorvex.p";

// The file's tables; a failure when it is there but not a PE file.
bool readModule(const std::string &path, PeFile &file) {
    std::string reason;
    if (readPeFile(path, file, reason)) return true;
    ADD_FAILURE() << path << ": " << reason;
    return false;
}

uint32_t word(const std::string &bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// A NUL-terminated text at an address of the loaded image.
std::string textAt(const PeFile &file, uint32_t address) {
    std::string text;
    for (uint32_t rva = address - uint32_t(file.imageBase); text.size() < 256; ++rva) {
        std::string byte = bytesAtRva(file, rva, 1);
        if (byte.empty() || byte[0] == '\0') break;
        text += byte;
    }
    return text;
}

#define SKIP_UNLESS_BUILT(path)                                                                              \
    if (!fileExists(path)) GTEST_SKIP() << path << " is not built: make windows"

TEST(Win32Module, IsAPe32DllForIntel386WithoutATimeStamp) {
    SKIP_UNLESS_BUILT(kWin32Module);
    PeFile file;
    ASSERT_TRUE(readModule(kWin32Module, file));
    EXPECT_EQ(file.machine, kMachineI386);
    EXPECT_EQ(file.magic, kPe32);
    EXPECT_NE(file.characteristics & kImageFileDll, 0);
    EXPECT_EQ(file.timeDateStamp, 0u);
}

TEST(WindowsModules, ExportOnlyTheDescriptorAndImportOnlySystemLibraries) {
    for (const std::string &path : {kWin32Module, kWin64Module}) {
        SCOPED_TRACE(path);
        SKIP_UNLESS_BUILT(path);
        PeFile file;
        ASSERT_TRUE(readModule(path, file));
        EXPECT_EQ(file.exports, std::vector<std::string>{"_mod_descrip"});
        ASSERT_FALSE(file.imports.empty());
        for (std::string name : file.imports) {
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            bool system = name == "kernel32.dll" || name == "msvcrt.dll" || name == "ucrtbase.dll" ||
                          name.rfind("api-ms-win-crt-", 0) == 0;
            EXPECT_TRUE(system) << name << " is not a library of Windows itself";
        }
    }
}

// The host reads the descriptor as six 32-bit words: the synchronisation
// code, the system version, the machine, then the addresses of startup,
// shutdown and the server table, whose first record names the command.
TEST(Win32Module, DescriptorIsSixWordsAsTheHostReadsThem) {
    SKIP_UNLESS_BUILT(kWin32Module);
    PeFile file;
    ASSERT_TRUE(readModule(kWin32Module, file));
    ASSERT_EQ(file.exportRvas.size(), 1u);
    std::string descriptor = bytesAtRva(file, file.exportRvas[0], 6 * 4);
    ASSERT_EQ(descriptor.size(), 24u);
    EXPECT_EQ(word(descriptor, 0), 0x04121994u);
    EXPECT_EQ(word(descriptor, 4), 3u);
    EXPECT_EQ(word(descriptor, 8), 0x300u);
    for (size_t at : {12, 16, 20}) {
        uint32_t address = word(descriptor, at);
        EXPECT_GE(address, file.imageBase) << at;
        EXPECT_LT(address, file.imageBase + file.imageSize) << at;
    }
    EXPECT_NE(word(descriptor, 12), word(descriptor, 16));
    std::string server = bytesAtRva(file, word(descriptor, 20) - uint32_t(file.imageBase), 4 * 4);
    ASSERT_EQ(server.size(), 16u);
    EXPECT_EQ(textAt(file, word(server, 0)), "CommandSequence");
    EXPECT_EQ(textAt(file, word(server, 4)), "Sorvex");
}

// The same sources built again in another folder give the same bytes.
TEST(Win32Module, TwoBuildsGiveTheSameBytes) {
    SKIP_UNLESS_BUILT(kWin32Module);
    TempDir dir;
    std::string build = dir.file("win32");
    ProgramRun run = runExecutable(std::string(kSourceDir) + "/scripts/build-win32", {build, "2"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::string again = readFile(build + "/sorvex.p");
    EXPECT_FALSE(again.empty());
    EXPECT_TRUE(again == readFile(kWin32Module)) << "two builds of the 32-bit module differ";
}

} // namespace
