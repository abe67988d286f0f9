// sorvex.exe under Wine beside this build's sorvex: the same objects and
// options in, the same bytes out; a settings file with CR LF line ends that
// both programs read; a Japanese token from the command line, whatever the
// system's code page; the same pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "modeler/lwo/lwo.h"
#include "tests/support/fixtures.h"
#include "tests/support/paths.h"
#include "tests/support/picture_pixels.h"
#include "tests/support/tools.h"

namespace fs = std::filesystem;

namespace {

const std::string kWindowsProgram = std::string(SORVEX_WIN64_BUILD) + "/sorvex.exe";
const std::string kSample = std::string(kSourceDir) + "/samples/figure.lwo";

// Why sorvex.exe cannot be run here, or empty when it can.
std::string noWine() {
    if (!fileExists(kWindowsProgram)) return kWindowsProgram + " is not built: make windows";
    return whyNoWine();
}

#define SKIP_WITHOUT_WINE()                                                                                  \
    if (std::string why = noWine(); !why.empty()) GTEST_SKIP() << why

// Arguments pass from here to Windows programs as UTF-8; locale picks the
// system's code page Wine gives them (C.UTF-8: 1252). localePath is where
// that locale lives, when it is not one of this system's.
ProgramRun runWindows(const std::vector<std::string> &args, const std::string &dir,
                      const std::string &locale = "C.UTF-8", const std::string &localePath = "") {
    std::vector<std::string> environment = {"LC_ALL=" + locale};
    if (!localePath.empty()) environment.push_back("LOCPATH=" + localePath);
    return runUnderWine(kWindowsProgram, args, dir, environment);
}

ProgramRun runLinux(const std::vector<std::string> &args, const std::string &dir) {
    return runExecutable(builtProgram("sorvex"), args, dir);
}

std::vector<std::string> objectFiles() {
    std::vector<std::string> files = {kSample};
    for (const auto &entry : fs::directory_iterator(kLwoFixtureDir))
        if (entry.path().extension() == ".lwo") files.push_back(entry.path().string());
    std::sort(files.begin() + 1, files.end());
    return files;
}

// LF line ends as CR LF.
std::string crlf(const std::string &text) {
    std::string converted;
    for (char c : text)
        converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return converted;
}

std::string settingsOf(const std::string &dir) {
    return readFile(dir + "/settings/sorvex.cfg.txt");
}

// Two folders with the same object, one for each program.
struct TwoRuns {
    TempDir forLinux;
    TempDir forWindows;
    explicit TwoRuns(const std::string &object) {
        writeFile(forLinux.file("object.lwo"), readFile(object));
        writeFile(forWindows.file("object.lwo"), readFile(object));
    }
};

TEST(WindowsProgram, WritesTheSameBytesAsTheLinuxProgram) {
    SKIP_WITHOUT_WINE();
    const std::vector<std::vector<std::string>> optionSets = {
        {"-o", "out.lwo"},
        {"-o", "out.lwo", "--direction", "pos", "--kind", "morph"},
        {"-o", "out.lwo", "--position", "suffix", "--source", "Arm", "--target", "Hand", "--off", "LeftLeg"},
        {"-o", "out.lwo", "--layer", "4", "--source", "Weight", "--target", "Side", "--json"},
        {"--add-preset", "p", "--direction", "pos"}, // in place
    };
    for (const std::string &object : objectFiles()) {
        for (const std::vector<std::string> &options : optionSets) {
            std::vector<std::string> args = {"run", "object.lwo", "--settings-dir", "settings"};
            args.insert(args.end(), options.begin(), options.end());
            SCOPED_TRACE(object + " " + testing::PrintToString(options));
            TwoRuns runs(object);
            ProgramRun onLinux = runLinux(args, runs.forLinux.path());
            ProgramRun onWindows = runWindows(args, runs.forWindows.path());
            EXPECT_EQ(onWindows.status, onLinux.status) << onWindows.err;
            EXPECT_EQ(onWindows.out, onLinux.out);
            EXPECT_EQ(onWindows.err, onLinux.err);
            for (const char *name : {"object.lwo", "out.lwo"})
                EXPECT_TRUE(readFile(runs.forWindows.file(name)) == readFile(runs.forLinux.file(name)))
                    << name;
            EXPECT_EQ(settingsOf(runs.forWindows.path()), crlf(settingsOf(runs.forLinux.path())));
        }
    }
}

// Each program reads the file the other wrote: the same preset picked, the
// same pairs reported.
TEST(WindowsProgram, SettingsFileHasCrLfLineEndsAndBothProgramsReadIt) {
    SKIP_WITHOUT_WINE();
    const std::vector<std::string> store = {
        "run", "object.lwo", "--settings-dir", "settings",    "--position", "suffix",       "--source",
        "Arm", "--target",   "Hand",           "--direction", "pos",        "--add-preset", "みぎ手"};
    TwoRuns written(kSample);
    ProgramRun onLinux = runLinux(store, written.forLinux.path());
    ASSERT_EQ(onLinux.status, 0) << onLinux.err;
    ProgramRun onWindows = runWindows(store, written.forWindows.path());
    ASSERT_EQ(onWindows.status, 0) << onWindows.err;
    std::string linuxFile = settingsOf(written.forLinux.path());
    std::string windowsFile = settingsOf(written.forWindows.path());
    ASSERT_NE(linuxFile.find("\x82\xDD\x82\xAC\x8E\xE8"), std::string::npos) << "みぎ手 in CP932";
    EXPECT_EQ(linuxFile.find('\r'), std::string::npos);
    EXPECT_EQ(windowsFile, crlf(linuxFile));

    const std::vector<std::string> pick = {"run",      "object.lwo", "--settings-dir", "settings",
                                           "--preset", "みぎ手",     "--dry-run",      "--json"};
    const struct {
        const char *what;
        std::string settings;
    } files[] = {{"the Linux program's file", linuxFile}, {"the Windows program's file", windowsFile}};
    std::string expected;
    for (const auto &file : files) {
        SCOPED_TRACE(file.what);
        TwoRuns reading(kSample);
        fs::create_directory(reading.forLinux.file("settings"));
        fs::create_directory(reading.forWindows.file("settings"));
        writeFile(reading.forLinux.file("settings/sorvex.cfg.txt"), file.settings);
        writeFile(reading.forWindows.file("settings/sorvex.cfg.txt"), file.settings);
        ProgramRun onLinux = runLinux(pick, reading.forLinux.path());
        ProgramRun onWindows = runWindows(pick, reading.forWindows.path());
        ASSERT_EQ(onLinux.status, 0) << onLinux.err;
        ASSERT_EQ(onWindows.status, 0) << onWindows.err;
        EXPECT_NE(onLinux.out.find("\"source\":\"LeftArm\",\"target\":\"LeftHand\""), std::string::npos)
            << onLinux.out;
        EXPECT_EQ(onWindows.out, onLinux.out);
        if (expected.empty()) expected = onLinux.out;
        EXPECT_EQ(onLinux.out, expected);
    }
}

// A Japanese locale for Wine, made from this system's locale sources into
// dir; false when they are not there.
bool makeJapaneseLocale(const std::string &dir) {
    return runExecutable("/usr/bin/localedef", {"-i", "ja_JP", "-f", "UTF-8", dir + "/ja_JP.UTF-8"}).status ==
           0;
}

// 右 reaches the module as the CP932 bytes 0x89 0x45 whether the system's
// code page can hold it (932) or not (1252): the program reads its command
// line in UTF-16. The settings folder, named in Japanese too, is answered to
// the module in that code page, or by its short name.
TEST(WindowsProgram, JapaneseTokenFromTheCommandLineWhateverTheCodePage) {
    SKIP_WITHOUT_WINE();
    TempDir locales;
    const struct {
        const char *codePage;
        std::string locale;
        std::string localePath;
    } cases[] = {{"1252", "C.UTF-8", ""}, {"932", "ja_JP.UTF-8", locales.path()}};
    const std::vector<std::string> args = {"run", "object.lwo", "--settings-dir", "設定", "--target",
                                           "右",  "-o",         "out.lwo"};
    TwoRuns reference(kSample);
    ASSERT_EQ(runLinux(args, reference.forLinux.path()).status, 0);
    const std::string expected = readFile(reference.forLinux.file("out.lwo"));
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("code page ") + c.codePage);
        if (!c.localePath.empty() && !makeJapaneseLocale(c.localePath))
            GTEST_SKIP() << "no ja_JP locale sources (the locales package)";
        TwoRuns runs(kSample);
        ProgramRun onWindows = runWindows(args, runs.forWindows.path(), c.locale, c.localePath);
        ASSERT_EQ(onWindows.status, 0) << onWindows.err;
        EXPECT_NE(onWindows.out.find("on  LeftArm -> 右Arm: "), std::string::npos) << onWindows.out;
        Object object;
        LwoSource source;
        LwoError error;
        ASSERT_TRUE(readLwo(runs.forWindows.file("out.lwo"), object, source, error)) << lwoErrorText(error);
        EXPECT_NE(findMap(object.layers[0], LWVMAP_WGHT,
                          "\x89\x45"
                          "Arm"),
                  nullptr);
        EXPECT_TRUE(readFile(runs.forWindows.file("out.lwo")) == expected);
        EXPECT_EQ(readFile(runs.forWindows.file("設定/sorvex.cfg.txt")), "Left\r\n\x89\x45\r\n-1\r\n0\r\n");
    }
}

// Both programs draw with the same code and the same built-in font: their
// pictures have the same size and the same pixels, and their SVG files the
// same bytes.
TEST(WindowsProgram, DrawsTheSamePicturesAsTheLinuxProgram) {
    SKIP_WITHOUT_WINE();
    const std::vector<std::vector<std::string>> commands = {
        {"view", "object.lwo", "-o", "maps.png"},
        {"view", "object.lwo", "--kind", "morph", "-o", "maps.png"},
        {"run", "object.lwo", "--settings-dir", "settings", "--dry-run", "--picture", "maps.png"},
        {"view", "object.lwo", "-o", "maps.svg"},
    };
    for (const std::vector<std::string> &args : commands) {
        SCOPED_TRACE(testing::PrintToString(args));
        TwoRuns runs(kSample);
        ProgramRun onLinux = runLinux(args, runs.forLinux.path());
        ProgramRun onWindows = runWindows(args, runs.forWindows.path());
        ASSERT_EQ(onLinux.status, 0) << onLinux.err;
        ASSERT_EQ(onWindows.status, 0) << onWindows.err;
        const std::string &picture = args.back();
        if (picture == "maps.svg") {
            EXPECT_TRUE(readFile(runs.forWindows.file(picture)) == readFile(runs.forLinux.file(picture)));
            continue;
        }
        PngPixels fromLinux, fromWindows;
        ASSERT_TRUE(readPng(runs.forLinux.file(picture), fromLinux));
        ASSERT_TRUE(readPng(runs.forWindows.file(picture), fromWindows));
        EXPECT_EQ(fromWindows.width, fromLinux.width);
        EXPECT_EQ(fromWindows.height, fromLinux.height);
        size_t differing = 0;
        for (size_t i = 0; i < std::min(fromLinux.pixels.size(), fromWindows.pixels.size()); ++i)
            differing += (fromLinux.pixels[i] & 0xFFFFFF) != (fromWindows.pixels[i] & 0xFFFFFF);
        EXPECT_EQ(differing, 0u) << "pixels differ";
    }
}

} // namespace
