// The packages `make dist` writes, as a user meets them: each unpacked into
// a folder of its own, moved elsewhere, and its program run from an
// unrelated folder; the Windows zip's sorvex.exe under Wine. Their results
// are compared with this build's program on the same object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>

#include "tests/support/fixtures.h"
#include "tests/support/paths.h"
#include "tests/support/picture_pixels.h"
#include "tests/support/tools.h"
#include "tests/windows/pe_file.h"

namespace fs = std::filesystem;

namespace {

// The package paths are built from the build's version, distribution folder and architecture
// macros. For version V and architecture A, the tarball is <dist>/sorvex-V-linux-A.tar.gz. The
// Debian package uses underscores and a fixed amd64, and the zip uses no architecture.
const std::string kVersion = SORVEX_VERSION;
const std::string kDist = SORVEX_DIST_DIR;
const std::string kTarball = kDist + "/sorvex-" + kVersion + "-linux-" + SORVEX_ARCH + ".tar.gz";
const std::string kDebian = kDist + "/sorvex_" + kVersion + "_amd64.deb";
const std::string kZip = kDist + "/sorvex-" + kVersion + "-windows.zip";
// The sample object is copied into each run's own folder, so the programs never write beside the
// source tree.
const std::string kSample = std::string(kSourceDir) + "/samples/figure.lwo";

// GTEST_SKIP returns from the enclosing function, so this must stand at the top of a test body,
// before any work.
#define SKIP_UNLESS_MADE(path)                                                                               \
    if (!fileExists(path)) GTEST_SKIP() << path << " is not made: make dist"

// std::getline drops each '\n' but keeps any '\r'. A trailing newline adds no empty last line, so
// "a\nb\n" gives {"a", "b"}, and empty text gives no lines.
std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// What a program makes of the sample in a folder of its own: the object
// run writes and the list maps prints.
struct Outcome {
    // The result of the run subcommand, which writes out.lwo; object holds that file's bytes, and
    // maps holds the result of the maps subcommand on the unchanged input.
    ProgramRun run;
    std::string object;
    ProgramRun maps;
};

using Runner = ProgramRun (*)(const std::string &program, const std::vector<std::string> &args,
                              const std::string &dir);

// runHere and runWindows share the Runner signature, so runOnSample can drive the native program
// or the Windows one through Wine with the same arguments.
ProgramRun runHere(const std::string &program, const std::vector<std::string> &args, const std::string &dir) {
    return runExecutable(program, args, dir);
}

ProgramRun runWindows(const std::string &program, const std::vector<std::string> &args,
                      const std::string &dir) {
    return runUnderWine(program, args, dir);
}

// Every argument is relative to a fresh folder holding the sample as figure.lwo, so the outcome
// depends only on the program. Outputs from different builds, or from under Wine, can then be
// compared byte for byte. run goes first and writes out.lwo; maps then reads the original
// figure.lwo.
Outcome runOnSample(const std::string &program, Runner runner = runHere) {
    TempDir dir;
    writeFile(dir.file("figure.lwo"), readFile(kSample));
    Outcome outcome;
    outcome.run =
        runner(program, {"run", "figure.lwo", "--settings-dir", "settings", "-o", "out.lwo"}, dir.path());
    outcome.object = readFile(dir.file("out.lwo"));
    outcome.maps = runner(program, {"maps", "figure.lwo"}, dir.path());
    return outcome;
}

// The reference outcome of this build's program is computed once, on first use, and shared by
// every test in the process.
const Outcome &linuxOutcome() {
    static const Outcome outcome = runOnSample(builtProgram("sorvex"));
    return outcome;
}

// An installed tree's program run from an unrelated folder: --version names
// the module it loads, demo finds the sample, run and maps do what this
// build's program does.
void expectWorkingProgram(const std::string &program, const std::string &module, const std::string &sample) {
    // The program is run from a fresh folder unrelated to its tree, so it must find its module and
    // sample from its own location. The working directory gives it no help.
    TempDir elsewhere;
    ProgramRun version = runExecutable(program, {"--version"}, elsewhere.path());
    EXPECT_EQ(version.status, 0) << version.err;
    // The whole --version line is matched exactly, so the module path printed must equal the
    // absolute path the caller expects.
    EXPECT_EQ(version.out, "sorvex " + kVersion + ", module " + module + "\n");
    ProgramRun demo = runExecutable(program, {"demo"}, elsewhere.path());
    EXPECT_EQ(demo.status, 0) << demo.err;
    EXPECT_NE(demo.out.find("Sorvex demo on sorvex-demo/figure.lwo, a copy of " + sample + "\n"),
              std::string::npos)
        << demo.out;
    EXPECT_NE(demo.out.find("  on  LeftArm -> RightArm: 54 moved"), std::string::npos) << demo.out;
    // The run output, the written object and the maps output must all equal the reference from
    // this build's program. The non-empty check keeps two runs that both wrote nothing from
    // passing as equal.
    Outcome outcome = runOnSample(program);
    EXPECT_EQ(outcome.run.status, 0) << outcome.run.err;
    EXPECT_EQ(outcome.run.out, linuxOutcome().run.out);
    EXPECT_FALSE(outcome.object.empty());
    EXPECT_TRUE(outcome.object == linuxOutcome().object) << "the object written differs";
    EXPECT_EQ(outcome.maps.out, linuxOutcome().maps.out);
}

// Moves a folder somewhere else under a new name, as a user may.
std::string moved(const std::string &from, const TempDir &to) {
    // The new name holds a space, so every path into the moved tree holds one too. The throwing
    // fs::rename overload makes a failed move fail the test with an exception.
    std::string target = to.file("moved here");
    fs::rename(from, target);
    return target;
}

ProgramRun unpack(const std::string &command) {
    // A nonzero status records a non-fatal failure naming the command and its stderr. The run is
    // still returned, so the caller goes on.
    ProgramRun run = runShell(command);
    EXPECT_EQ(run.status, 0) << command << ": " << run.err;
    return run;
}

TEST(LinuxTarball, HoldsTheInstallTreeOwnedByRoot) {
    SKIP_UNLESS_MADE(kTarball);
    // --numeric-owner prints owners as uid/gid numbers, so " 0/0 " on every line requires root
    // ownership of every entry, directories included. Only lines whose mode starts with '-' are
    // regular files; the name is taken as the text after the last space.
    ProgramRun list = unpack("tar --numeric-owner -tvzf '" + kTarball + "'");
    std::set<std::string> files;
    for (const std::string &line : linesOf(list.out)) {
        EXPECT_NE(line.find(" 0/0 "), std::string::npos) << line;
        if (line[0] == '-') files.insert(line.substr(line.rfind(' ') + 1));
    }
    std::string top = "sorvex-" + kVersion + "-linux-" + SORVEX_ARCH + "/";
    // A set comparison, so any extra or missing regular file fails, whatever its order in the
    // archive.
    EXPECT_EQ(files,
              (std::set<std::string>{top + "README.md", top + "bin/sorvex", top + "lib/sorvex/sorvex.p",
                                     top + "share/doc/sorvex/README.md", top + "share/sorvex/figure.lwo"}));
}

TEST(LinuxTarball, ProgramRunsFromAnyFolderAfterTheTreeIsMoved) {
    SKIP_UNLESS_MADE(kTarball);
    TempDir unpacked, elsewhere;
    unpack("tar -xzf '" + kTarball + "' -C '" + unpacked.path() + "'");
    // The tarball's top folder is renamed into another temporary folder, so no path recorded at
    // build or unpack time still points at the tree.
    std::string tree = moved(unpacked.file("sorvex-" + kVersion + "-linux-" + SORVEX_ARCH), elsewhere);
    expectWorkingProgram(tree + "/bin/sorvex", tree + "/lib/sorvex/sorvex.p",
                         tree + "/share/sorvex/figure.lwo");
}

TEST(DebianPackage, InstallsTheSameLayoutUnderUsrAndItsProgramRuns) {
    SKIP_UNLESS_MADE(kDebian);
    // dpkg-deb -f prints the asked control fields as "Field: value" lines in the order requested.
    ProgramRun fields = unpack("dpkg-deb -f '" + kDebian + "' Package Version Architecture");
    EXPECT_EQ(fields.out, "Package: sorvex\nVersion: " + kVersion + "\nArchitecture: amd64\n");
    TempDir unpacked, elsewhere;
    unpack("dpkg-deb -x '" + kDebian + "' '" + unpacked.path() + "'");
    for (const char *file : {"usr/bin/sorvex", "usr/lib/sorvex/sorvex.p", "usr/share/sorvex/figure.lwo"})
        EXPECT_TRUE(fileExists(unpacked.file(file))) << file;
    // Only usr is moved, so the program must resolve its module and sample relative to its own bin
    // folder.
    std::string usr = moved(unpacked.file("usr"), elsewhere);
    expectWorkingProgram(usr + "/bin/sorvex", usr + "/lib/sorvex/sorvex.p", usr + "/share/sorvex/figure.lwo");
}

TEST(CmakeInstall, ProgramRunsFromATemporaryPrefix) {
    TempDir prefix;
    // No skip here: installing needs only this build's folder, not make dist.
    unpack("cmake --install '" + std::string(kBinaryDir) + "' --prefix '" + prefix.path() + "'");
    expectWorkingProgram(prefix.file("bin/sorvex"), prefix.file("lib/sorvex/sorvex.p"),
                         prefix.file("share/sorvex/figure.lwo"));
}

// Windows' own libraries, which every Windows has.
bool systemLibrary(std::string name) {
    // Names are lowercased before lookup, so an import listed as "KERNEL32.dll" matches
    // "kernel32.dll". Any name starting "api-ms-win-" is accepted by the rfind(prefix, 0) == 0
    // prefix test.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::set<std::string> system = {"kernel32.dll", "msvcrt.dll",  "ucrtbase.dll", "user32.dll",
                                                 "advapi32.dll", "shell32.dll", "ws2_32.dll"};
    return system.count(name) || name.rfind("api-ms-win-", 0) == 0;
}

// dir must be declared before top, because members are initialised in declaration order and top is
// built from dir. The constructor unpacks the whole zip into dir.
struct Zip {
    TempDir dir;
    std::string top = dir.file("sorvex-" + kVersion + "-windows");
    Zip() { unpack("unzip -q '" + kZip + "' -d '" + dir.path() + "'"); }
};

TEST(WindowsZip, HoldsThePlugInAndTheProgramWithItsModule) {
    SKIP_UNLESS_MADE(kZip);
    ProgramRun list = unpack("unzip -Z1 '" + kZip + "'");
    std::string top = "sorvex-" + kVersion + "-windows/";
    std::vector<std::string> expected = {top + "INSTALL.txt",        top + "README.md",
                                         top + "plugin/sorvex.p",    top + "program/samples/figure.lwo",
                                         top + "program/sorvex.exe", top + "program/sorvex.p"};
    // Compared as a vector, so the order of entries that unzip -Z1 lists, one per line, is part of
    // the check.
    EXPECT_EQ(linesOf(list.out), expected);

    Zip zip;
    std::string install = readFile(zip.top + "/INSTALL.txt");
    // rfind(prefix, 0) == 0 tests that the text starts with the title line. The count check needs
    // as many '\r' as '\n': three CR LF lines give 3 and 3, while one bare LF makes the counts
    // differ.
    EXPECT_EQ(install.rfind("Sorvex " + kVersion + " for Windows\r\n", 0), 0u) << install.substr(0, 80);
    EXPECT_EQ(std::count(install.begin(), install.end(), '\n'),
              std::count(install.begin(), install.end(), '\r'))
        << "CR LF line ends";

    // The plug-in the modeler loads: a 32-bit DLL with the descriptor alone.
    PeFile plugin, program, module;
    std::string reason;
    // ASSERT stops the test when a file cannot be parsed, since every later check reads that
    // file's fields.
    ASSERT_TRUE(readPeFile(zip.top + "/plugin/sorvex.p", plugin, reason)) << reason;
    EXPECT_EQ(plugin.machine, kMachineI386);
    EXPECT_EQ(plugin.magic, kPe32);
    EXPECT_NE(plugin.characteristics & kImageFileDll, 0);
    EXPECT_EQ(plugin.exports, std::vector<std::string>{"_mod_descrip"});
    // The program and its module, 64-bit; nothing but Windows' libraries
    // (zlib included in the program) to load.
    ASSERT_TRUE(readPeFile(zip.top + "/program/sorvex.exe", program, reason)) << reason;
    ASSERT_TRUE(readPeFile(zip.top + "/program/sorvex.p", module, reason)) << reason;
    EXPECT_EQ(program.magic, kPe32Plus);
    EXPECT_EQ(module.magic, kPe32Plus);
    EXPECT_EQ(module.exports, std::vector<std::string>{"_mod_descrip"});
    // The non-empty check keeps the inner loop from passing without checking anything when no
    // imports were read.
    for (const PeFile *file : {&plugin, &program, &module}) {
        EXPECT_FALSE(file->imports.empty());
        for (const std::string &name : file->imports)
            EXPECT_TRUE(systemLibrary(name)) << name << " is not a library of Windows itself";
    }
}

TEST(WindowsZip, ProgramRunsUnderWineFromTheUnpackedFolderMovedElsewhere) {
    SKIP_UNLESS_MADE(kZip);
    // whyNoWine answers empty when Wine can be used; otherwise its reason becomes the skip
    // message.
    if (std::string why = whyNoWine(); !why.empty()) GTEST_SKIP() << why;
    Zip zip;
    TempDir to;
    std::string program = moved(zip.top, to) + "/program/sorvex.exe";
    // The Windows program must write the same bytes and print the same text as this build's Linux
    // program on the same sample.
    Outcome outcome = runOnSample(program, runWindows);
    EXPECT_EQ(outcome.run.status, 0) << outcome.run.err;
    EXPECT_EQ(outcome.run.out, linuxOutcome().run.out);
    EXPECT_TRUE(outcome.object == linuxOutcome().object) << "the object written differs";
    EXPECT_EQ(outcome.maps.status, 0) << outcome.maps.err;
    EXPECT_EQ(outcome.maps.out, linuxOutcome().maps.out);

    TempDir elsewhere;
    // The lambda captures elsewhere by reference, so each call runs in that second, unrelated
    // folder.
    auto runWine = [&](const std::vector<std::string> &args) {
        return runWindows(program, args, elsewhere.path());
    };
    ProgramRun version = runWine({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    // Wine shows the Unix root as drive Z:, so the module is printed as a Z: path with
    // backslashes. The checks require that it starts the line, ends in \program\sorvex.p, and is
    // not marked "(missing)".
    EXPECT_EQ(version.out.rfind("sorvex " + kVersion + ", module Z:", 0), 0u) << version.out;
    EXPECT_NE(version.out.find("\\program\\sorvex.p\n"), std::string::npos) << version.out;
    EXPECT_EQ(version.out.find("(missing)"), std::string::npos) << version.out;
    ProgramRun demo = runWine({"demo"});
    EXPECT_EQ(demo.status, 0) << demo.err;
    EXPECT_NE(demo.out.find("\\program\\samples\\figure.lwo\n"), std::string::npos) << demo.out;

    writeFile(elsewhere.file("figure.lwo"), readFile(kSample));
    // view writes a PNG whose size must be two panels wide and one panel high.
    ProgramRun view = runWine({"view", "figure.lwo", "-o", "maps.png"});
    ASSERT_EQ(view.status, 0) << view.err;
    PngPixels png;
    ASSERT_TRUE(readPng(elsewhere.file("maps.png"), png));
    EXPECT_EQ(png.width, 2 * kPanelWidth);
    EXPECT_EQ(png.height, kPanelHeight);
}

// The same sources and builds give the same bytes: the packages made again
// into another folder are those of make dist.
TEST(Packages, TwoMakesGiveTheSameBytes) {
    SKIP_UNLESS_MADE(kZip);
    TempDir again;
    // make-dist is given this build's folder, both Windows build folders and a new output folder;
    // only the output folder differs from make dist.
    ProgramRun make = runExecutable(std::string(kSourceDir) + "/scripts/make-dist",
                                    {kBinaryDir, SORVEX_WIN32_BUILD, SORVEX_WIN64_BUILD, again.path()});
    ASSERT_EQ(make.status, 0) << make.err;
    // Each package is found again by its file name and compared byte for byte; the emptiness check
    // keeps two empty readings from counting as equal.
    for (const std::string &package : {kTarball, kDebian, kZip}) {
        std::string name = fs::path(package).filename().string();
        std::string bytes = readFile(again.file(name));
        EXPECT_FALSE(bytes.empty()) << name;
        EXPECT_TRUE(bytes == readFile(package)) << name << " differs";
    }
}

} // namespace
