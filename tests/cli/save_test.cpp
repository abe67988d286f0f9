// Saving objects with the sorvex program: what the user set on the file is
// kept, only regular files are ever replaced, a stopped program leaves no
// temporary file, and two runs on one object do not lose each other's work.
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "modeler/lwo/lwo.h"
#include "tests/cli/cli_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/lwo_builder.h"
#include "tests/support/paths.h"

namespace fs = std::filesystem;

namespace {

typedef PointValues Values;
typedef FigureFolder Workspace;

Values valuesOf(const std::string &path, const std::string &name) {
    return valuesIn(path, LWVMAP_WGHT, name);
}

// The names in a folder, without the settings folder.
std::set<std::string> namesIn(const std::string &dir) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.path().filename() != "settings") names.insert(entry.path().filename().string());
    return names;
}

// A line of points from x = -1 to 1 with LeftArm on every point: big enough
// that writing it takes a while.
std::string bigFile(uint32_t count) {
    std::vector<Vec3> points(count);
    std::vector<VmapRecord> records(count);
    for (uint32_t i = 0; i < count; ++i) {
        points[i] = {-1.0f + 2.0f * float(i) / float(count), 0, 0};
        records[i] = {i, {float(i % 7) / 7}};
    }
    return form({layrChunk(1, "Body"), pntsChunk(points), vmapChunk("WGHT", 1, "LeftArm", records)});
}

// The program started in dir without waiting for it; its output goes nowhere.
pid_t startProgram(const std::vector<std::string> &args, const std::string &dir,
                   const std::string &tmpdir = "") {
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!tmpdir.empty()) setenv("TMPDIR", tmpdir.c_str(), 1);
    freopen("/dev/null", "r", stdin);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    std::string program = std::string(kBinaryDir) + "/sorvex";
    std::vector<char *> argv = {program.data()};
    std::vector<std::string> copies = args;
    for (std::string &arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

// Watches dir from before the program starts; once something whose name
// holds part is made there, stops the program with the signal. False when
// the program ended first, or nothing was made within ten seconds.
struct Watch {
    int descriptor = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    explicit Watch(const std::string &dir) { inotify_add_watch(descriptor, dir.c_str(), IN_CREATE); }
    ~Watch() { close(descriptor); }

    bool stopWhenMade(pid_t pid, const std::string &part, int signal) {
        alignas(struct inotify_event) char events[4096];
        for (int waited = 0; waited < 10000; ++waited) {
            struct pollfd ready = {descriptor, POLLIN, 0};
            if (poll(&ready, 1, 1) <= 0) {
                if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
                continue;
            }
            ssize_t length = read(descriptor, events, sizeof events);
            for (char *at = events; length > 0 && at < events + length;) {
                auto *event = reinterpret_cast<struct inotify_event *>(at);
                if (event->len && std::string(event->name).find(part) != std::string::npos)
                    return kill(pid, signal) == 0;
                at += sizeof(struct inotify_event) + event->len;
            }
        }
        kill(pid, SIGKILL);
        return false;
    }
};

int stoppedBy(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST(SorvexSave, ReadOnlyObjectIsRefusedInPlaceAndLeftAlone) {
    Workspace w;
    chmod(w.object.c_str(), 0444);
    std::string before = readFile(w.object);
    ProgramRun run = w.run({});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "sorvex run: figure.lwo is read-only\n");
    EXPECT_EQ(readFile(w.object), before);
    EXPECT_EQ(namesIn(w.dir.path()), std::set<std::string>{"figure.lwo"});
    struct stat info;
    ASSERT_EQ(stat(w.object.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
}

TEST(SorvexSave, InPlaceSaveKeepsOwnerGroupModeAndLinks) {
    if (geteuid() != 0) GTEST_SKIP() << "giving the file to another user needs root";
    Workspace w;
    const uid_t nobody = 65534;
    ASSERT_EQ(chown(w.object.c_str(), nobody, nobody), 0);
    ASSERT_EQ(chmod(w.object.c_str(), 0640), 0);
    fs::create_symlink(w.object, w.dir.file("link.lwo"));
    ProgramRun run = runProgram({"run", "link.lwo", "--settings-dir", w.settings}, w.dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(w.dir.file("link.lwo")));
    EXPECT_EQ(valuesOf(w.object, "RightArm"), (Values{{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}}));
    struct stat info;
    ASSERT_EQ(stat(w.object.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, nobody);
    EXPECT_EQ(info.st_gid, nobody);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(namesIn(w.dir.path()), (std::set<std::string>{"figure.lwo", "link.lwo"}));
}

// Stopped while the new file is written: the original is as it was and the
// temporary file is gone; the program ends with the signal.
TEST(SorvexSave, StoppedDuringASaveLeavesTheOriginalAndNoTemporaryFile) {
    TempDir dir;
    const std::string object = dir.file("big.lwo");
    writeFile(object, bigFile(400000));
    const std::string before = readFile(object);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(signal);
        Watch watch(dir.path());
        pid_t pid = startProgram({"run", "big.lwo", "--settings-dir", dir.file("settings")}, dir.path());
        ASSERT_TRUE(watch.stopWhenMade(pid, ".big.lwo.", signal)) << "the save ended before the signal";
        EXPECT_EQ(stoppedBy(pid), signal);
        EXPECT_EQ(readFile(object), before);
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"big.lwo"});
    }
}

// A file size limit in the middle of writing fails the save (the program
// says so and ends with status 2, not by SIGXFSZ) and leaves no temporary
// file.
TEST(SorvexSave, FileSizeLimitMidSaveLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string object = dir.file("big.lwo");
    writeFile(object, bigFile(100000));
    const std::string before = readFile(object);
    pid_t pid = fork();
    if (pid == 0) {
        struct rlimit limit = {200000, 200000};
        setrlimit(RLIMIT_FSIZE, &limit);
        execl("/bin/sh", "sh", "-c",
              ("cd '" + dir.path() + "' && exec '" + kBinaryDir +
               "/sorvex' run big.lwo --settings-dir settings" + " >/dev/null 2>&1")
                  .c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << "ended with " << raw;
    EXPECT_EQ(readFile(object), before);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"big.lwo"});
}

// The dry run's folder for its copy of the settings goes too.
TEST(SorvexSave, StoppedDryRunLeavesNoScratchFolder) {
    TempDir dir;
    fs::create_directory(dir.file("tmp"));
    writeFile(dir.file("big.lwo"), bigFile(400000));
    Watch watch(dir.file("tmp"));
    pid_t pid = startProgram({"run", "big.lwo", "--dry-run", "--settings-dir", dir.file("settings")},
                             dir.path(), dir.file("tmp"));
    ASSERT_TRUE(watch.stopWhenMade(pid, "sorvex-", SIGTERM)) << "the run ended before the signal";
    EXPECT_EQ(stoppedBy(pid), SIGTERM);
    EXPECT_TRUE(fs::is_empty(dir.file("tmp")));
}

// Only a regular file is replaced: a device or a FIFO named by -o is
// written into, and stays what it was.
TEST(SorvexSave, OutputToADeviceOrAFifoWritesIntoIt) {
    Workspace w;
    const std::string fifo = w.dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = readFile(fifo); });
    ProgramRun run = w.run({"-o", fifo});
    reader.join();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_fifo(fifo));
    ASSERT_GT(received.size(), 12u);
    EXPECT_EQ(received.substr(0, 4), "FORM");
    writeFile(w.dir.file("received.lwo"), received);
    EXPECT_EQ(valuesOf(w.dir.file("received.lwo"), "RightArm"),
              (Values{{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}}));

    if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    const std::string null = w.dir.file("null");
    ASSERT_EQ(mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    fs::create_symlink(null, w.dir.file("null-link"));
    for (const std::string &target : {null, w.dir.file("null-link")}) {
        ProgramRun toNull = w.run({"-o", target});
        ASSERT_EQ(toNull.status, 0) << toNull.err;
        EXPECT_TRUE(fs::is_character_file(null));
        EXPECT_TRUE(fs::is_symlink(w.dir.file("null-link")));
    }
}

TEST(SorvexSave, EmptyOutputNameIsAUsageError) {
    Workspace w;
    std::string before = readFile(w.object);
    ProgramRun run = w.run({"-o", ""});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("-o needs a name"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(w.object), before);
}

// A dangling link gets the file it names.
TEST(SorvexSave, OutputThroughADanglingLinkMakesItsFile) {
    Workspace w;
    fs::create_symlink(w.dir.file("made.lwo"), w.dir.file("dangling.lwo"));
    ProgramRun run = w.run({"-o", "dangling.lwo"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(w.dir.file("dangling.lwo")));
    EXPECT_EQ(valuesOf(w.dir.file("made.lwo"), "RightArm"), (Values{{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}}));
}

// Two in-place runs started together, each switching a different pair off:
// the second waits for the first and works on its result.
TEST(SorvexSave, TwoRunsOnOneObjectKeepBothRunsChanges) {
    Workspace w;
    const std::string program = std::string(kBinaryDir) + "/sorvex";
    auto command = [&](const std::string &off, const std::string &settings) {
        return "'" + program + "' run figure.lwo --off " + off + " --settings-dir " + settings;
    };
    ProgramRun both = runShell("cd '" + w.dir.path() + "' && (" + command("LeftArm", "a") + " & " +
                               command("LeftLeg", "b") + " & wait)");
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(valuesOf(w.object, "RightArm"), (Values{{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}}));
    EXPECT_EQ(valuesOf(w.object, "RightLeg"), (Values{{1, {0.6f}}}));
    EXPECT_EQ(valuesOf(w.object, "LeftLeg"), (Values{{3, {0.7f}}}));
}

// The settings folder cannot take the file: the run goes on and says so.
TEST(SorvexSave, SettingsThatCannotBeSavedAreReported) {
    Workspace w;
    fs::create_directories(w.settings + "/sorvex.cfg.txt"); // a folder where the file should be
    ProgramRun run = w.run({"--source", "Left", "--target", "Right"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("the settings could not be saved in settings/sorvex.cfg.txt"), std::string::npos)
        << run.err;
    ProgramRun saved =
        runProgram({"run", w.object, "--settings-dir", w.dir.file("good"), "--dry-run"}, w.dir.path());
    EXPECT_EQ(saved.err.find("could not be saved"), std::string::npos) << saved.err;
}

} // namespace
