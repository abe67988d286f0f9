// The program when the world moves under a run: the object changed, cut or
// replaced while its panel is open, objects and settings files that are not
// regular files, a settings file too large to read, a file size limit, an
// object that belongs to another user, names at the system's limit, and
// memory that runs short at any point.
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/cli/cli_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/lwo_builder.h"
#include "tests/support/paths.h"

namespace fs = std::filesystem;

namespace {

const std::string kProgram = std::string(kBinaryDir) + "/sorvex";

std::string inQuotes(const std::string &word) {
    std::string text = "'";
    for (char c : word)
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// Every name in a folder, hidden ones included.
std::set<std::string> namesIn(const std::string &dir) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// The program started in dir, its output into files there; the status it
// ended with comes from finish.
struct Started {
    pid_t pid = -1;
    std::string dir;

    // ignored: a signal the program inherits as ignored (as under nohup), or 0.
    Started(const std::vector<std::string> &args, const std::string &folder, int ignored = 0) : dir(folder) {
        pid = fork();
        if (pid != 0) return;
        if (chdir(dir.c_str()) != 0) _exit(127);
        if (ignored) signal(ignored, SIG_IGN);
        freopen("/dev/null", "r", stdin);
        freopen("out.txt", "w", stdout);
        freopen("err.txt", "w", stderr);
        std::vector<char *> argv = {const_cast<char *>(kProgram.c_str())};
        std::vector<std::string> copies = args;
        for (std::string &arg : copies)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(kProgram.c_str(), argv.data());
        _exit(127);
    }

    ProgramRun finish() {
        int raw = 0;
        waitpid(pid, &raw, 0);
        ProgramRun run;
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = readFile(dir + "/out.txt");
        run.err = readFile(dir + "/err.txt");
        std::remove((dir + "/out.txt").c_str());
        std::remove((dir + "/err.txt").c_str());
        return run;
    }
};

// Waits, for at most ten seconds, until a file named name in dir is opened.
struct OpenWatch {
    int descriptor = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    explicit OpenWatch(const std::string &dir) { inotify_add_watch(descriptor, dir.c_str(), IN_OPEN); }
    ~OpenWatch() { close(descriptor); }

    bool waitFor(const std::string &name) {
        alignas(struct inotify_event) char events[4096];
        for (int waited = 0; waited < 10000; ++waited) {
            struct pollfd ready = {descriptor, POLLIN, 0};
            if (poll(&ready, 1, 1) <= 0) continue;
            ssize_t length = read(descriptor, events, sizeof events);
            for (char *at = events; length > 0 && at < events + length;) {
                auto *event = reinterpret_cast<struct inotify_event *>(at);
                if (event->len && name == event->name) return true;
                at += sizeof(struct inotify_event) + event->len;
            }
        }
        return false;
    }
};

// The default settings as the command writes them.
const char kDefaultSettings[] = "Left\nRight\n-1\n0\n";

// What another program does to the object while the panel is open.
enum class Change { ReplacedSameSize, OverwrittenSameSize, CutShort, Grown };

void changeObject(const std::string &path, Change change) {
    std::string bytes = readFile(path);
    switch (change) {
    case Change::ReplacedSameSize: {
        // Another program's save: a new file renamed over the object.
        std::string other = bytes;
        other[other.size() - 1] ^= 0x55;
        writeFile(path + ".new", other);
        ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
        break;
    }
    case Change::OverwrittenSameSize: {
        int descriptor = open(path.c_str(), O_WRONLY);
        ASSERT_GE(descriptor, 0);
        std::string other(bytes.rbegin(), bytes.rend());
        ASSERT_EQ(pwrite(descriptor, other.data(), other.size(), 0), ssize_t(other.size()));
        close(descriptor);
        break;
    }
    case Change::CutShort:
        ASSERT_EQ(truncate(path.c_str(), 40), 0);
        break;
    case Change::Grown:
        writeFile(path, bytes + std::string(1000, 'x'));
        break;
    }
}

// The object changed while a scripted panel waits: the run says so in one
// line, exits 2, and leaves the file as the other program left it; written
// in place or with -o.
TEST(SorvexWorld, ObjectChangedWhileThePanelIsOpenIsNeverWritten) {
    const struct {
        Change change;
        bool toOutput;
    } cases[] = {{Change::ReplacedSameSize, false}, {Change::OverwrittenSameSize, false},
                 {Change::CutShort, false},         {Change::Grown, false},
                 {Change::ReplacedSameSize, true},  {Change::CutShort, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "change " << int(c.change) << (c.toOutput ? " with -o" : " in place"));
        FigureFolder w;
        fs::create_directory(w.settings);
        writeFile(w.settings + "/sorvex.cfg.txt", kDefaultSettings);
        writeFile(w.dir.file("panel.txt"), "wait-for go\nok\n");
        OpenWatch watch(w.settings);
        std::vector<std::string> args = {"run",      "figure.lwo", "--settings-dir",
                                         "settings", "--script",   "panel.txt"};
        if (c.toOutput) args.insert(args.end(), {"-o", "out.lwo"});
        Started run(args, w.dir.path());
        // The settings are read after the object: the object is read now.
        ASSERT_TRUE(watch.waitFor("sorvex.cfg.txt"));
        changeObject(w.object, c.change);
        std::string changed = readFile(w.object);
        writeFile(w.dir.file("go"), "");
        ProgramRun ended = run.finish();
        EXPECT_EQ(ended.status, 2);
        EXPECT_EQ(ended.err, "sorvex run: figure.lwo changed while the command ran; nothing written\n");
        EXPECT_TRUE(readFile(w.object) == changed);
        EXPECT_EQ(namesIn(w.dir.path()),
                  (std::set<std::string>{"figure.lwo", "go", "panel.txt", "settings"}));
    }
}

// A FIFO given as an object is refused at once by every command that reads
// objects; nothing waits for a writer.
TEST(SorvexWorld, FifoObjectIsRefusedWithoutWaiting) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("pipe.lwo").c_str(), 0600), 0);
    const std::vector<std::string> commands = {"run pipe.lwo --settings-dir settings", "maps pipe.lwo",
                                               "view pipe.lwo -o view.png"};
    for (const std::string &command : commands) {
        SCOPED_TRACE(command);
        ProgramRun run =
            runShell("cd " + inQuotes(dir.path()) + " && timeout 20 " + inQuotes(kProgram) + " " + command);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find("pipe.lwo: cannot be read: not a regular file"), std::string::npos) << run.err;
        EXPECT_TRUE(fs::is_fifo(dir.file("pipe.lwo")));
    }
}

// A settings file that is not a regular file, or larger than 1 MiB, is not
// read: the run warns, goes on from the default settings and leaves it as
// it is; a FIFO never makes it wait, nor does a --strict run, which puts
// the settings in place itself, write into it. A batch says so once, and so
// does a mirror, which only reads the settings.
TEST(SorvexWorld, SettingsFileThatIsNotARegularFileOrTooLargeIsLeftAlone) {
    enum Kind { ZeroDevice, Fifo, TooLarge };
    for (Kind kind : {ZeroDevice, Fifo, TooLarge}) {
        for (std::string mode : {"run", "run --dry-run", "run --strict", "run other.lwo --dry-run -j 2",
                                 "run other.lwo --dry-run -j 1", "run other.lwo -j 2", "mirror --dry-run",
                                 "mirror other.lwo --dry-run -j 2", "mirror other.lwo -j 1"}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " " << mode);
            FigureFolder w;
            writeFile(w.dir.file("other.lwo"), figureFile());
            fs::create_directory(w.settings);
            const std::string file = w.settings + "/sorvex.cfg.txt";
            std::string large = "Arm\nHand\n1\n1\n" + std::string((1 << 20) + 10, 'x') + "\n";
            if (kind == ZeroDevice) fs::create_symlink("/dev/zero", file);
            if (kind == Fifo) ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
            if (kind == TooLarge) writeFile(file, large);
            const std::string command = mode.substr(0, mode.find(' '));
            ProgramRun run =
                runShell("cd " + inQuotes(w.dir.path()) + " && timeout 20 " + inQuotes(kProgram) + " " +
                         command + " figure.lwo --settings-dir settings" + mode.substr(command.size()));
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.err.find("sorvex " + command + ": settings/sorvex.cfg.txt: "), std::string::npos)
                << run.err;
            const std::string warning = ": the default settings are used and the file is left as it is\n";
            size_t said = run.err.find(warning);
            EXPECT_NE(said, std::string::npos) << run.err;
            EXPECT_EQ(run.err.find(warning, said + 1), std::string::npos) << run.err;
            bool batch = mode.find("other.lwo") != std::string::npos;
            if (command == "run")
                EXPECT_NE(run.out.find(batch ? "\"Left\" -> \"Right\"" : "source \"Left\", target \"Right\""),
                          std::string::npos)
                    << run.out;
            if (kind == ZeroDevice) EXPECT_TRUE(fs::is_symlink(file));
            if (kind == Fifo) EXPECT_TRUE(fs::is_fifo(file));
            if (kind == TooLarge) EXPECT_TRUE(readFile(file) == large);
            EXPECT_EQ(namesIn(w.settings), std::set<std::string>{"sorvex.cfg.txt"});
        }
    }
}

// The module is the file named, one in the current folder too; anything but
// a regular file is refused without waiting (a FIFO never blocks).
TEST(SorvexWorld, ModuleIsTheRegularFileNamed) {
    FigureFolder w;
    fs::copy_file(std::string(kBinaryDir) + "/sorvex.p", w.dir.file("own.p"));
    ASSERT_EQ(mkfifo(w.dir.file("fifo.p").c_str(), 0600), 0);
    const std::string run = "cd " + inQuotes(w.dir.path()) + " && timeout 20 " + inQuotes(kProgram) +
                            " run figure.lwo --fresh --dry-run --module ";
    ProgramRun own = runShell(run + "own.p");
    EXPECT_EQ(own.status, 0) << own.err;
    ProgramRun fifo = runShell(run + "./fifo.p");
    EXPECT_EQ(fifo.status, 3) << fifo.err;
    EXPECT_NE(fifo.err.find("./fifo.p: not a loadable library (not a regular file)"), std::string::npos)
        << fifo.err;
}

// A settings file of many presets, for a save that cannot fit under a file
// size limit.
std::string manyPresets() {
    std::string text = kDefaultSettings;
    for (int i = 0; i < 2000; ++i)
        text += "preset" + std::to_string(i) + "\nLeft\nRight\n-1\n0\n";
    return text;
}

// Runs sorvex in dir as a child with a file size limit of limit bytes, and
// as another user when user is given.
ProgramRun runLimited(const std::string &dir, const std::string &args, rlim_t limit,
                      const std::string &user = "") {
    std::string command = "cd " + inQuotes(dir) + " && ";
    if (!user.empty()) command += "setpriv --reuid " + user + " --regid nogroup --clear-groups ";
    command += inQuotes(kProgram) + " " + args;
    TempDir scratch;
    pid_t pid = fork();
    if (pid == 0) {
        struct rlimit fileSize = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        freopen((scratch.file("out")).c_str(), "w", stdout);
        freopen((scratch.file("err")).c_str(), "w", stderr);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    ProgramRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readFile(scratch.file("out"));
    run.err = readFile(scratch.file("err"));
    return run;
}

// Why another user cannot run the test, or empty when it can.
std::string cannotRunAsNobody(const std::string &dir) {
    if (geteuid() != 0) return "dropping to another user needs root";
    ProgramRun probe = runShell("setpriv --reuid nobody --regid nogroup --clear-groups sh -c " +
                                inQuotes("test -x " + inQuotes(kProgram) + " && test -w " + inQuotes(dir)));
    if (probe.status != 0) return "nobody cannot run the program here (setpriv, or the folders' permissions)";
    return "";
}

// Under a file size limit the settings cannot grow: the run saves the object,
// says the settings were not saved and why, does not report the preset as
// added, and leaves the settings file whole and no temporary file beside it.
TEST(SorvexWorld, SettingsSaveUnderAFileSizeLimitSaysWhyAndLeavesTheFileWhole) {
    FigureFolder w;
    fs::create_directory(w.settings);
    const std::string file = w.settings + "/sorvex.cfg.txt";
    const std::string before = manyPresets();
    writeFile(file, before);
    ProgramRun run = runLimited(w.dir.path(), "run figure.lwo --settings-dir settings --add-preset arms",
                                rlim_t(before.size() + 5));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(
        run.err.find(
            "sorvex run: the settings could not be saved in settings/sorvex.cfg.txt: a file size limit of " +
            std::to_string(before.size() + 5) + " bytes\n"),
        std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.find("preset added"), std::string::npos) << run.out;
    EXPECT_TRUE(readFile(file) == before);
    EXPECT_EQ(namesIn(w.settings), std::set<std::string>{"sorvex.cfg.txt"});
    EXPECT_EQ(valuesIn(w.object, LWVMAP_WGHT, "RightArm"),
              (PointValues{{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}}));
}

// In a folder where it cannot make a temporary file, the command writes the
// settings file itself; a file size limit in the middle puts the old bytes
// back instead of stopping the program with half a file.
TEST(SorvexWorld, SettingsWrittenInPlaceUnderAFileSizeLimitArePutBack) {
    FigureFolder w;
    fs::permissions(w.dir.path(), fs::perms::all);
    std::string why = cannotRunAsNobody(w.dir.path());
    if (!why.empty()) GTEST_SKIP() << why;
    fs::create_directory(w.settings);
    fs::permissions(w.settings, fs::perms(0755)); // nobody makes no file here
    const std::string file = w.settings + "/sorvex.cfg.txt";
    const std::string before = manyPresets();
    writeFile(file, before);
    fs::permissions(file, fs::perms(0666));
    fs::permissions(w.object, fs::perms(0666));
    ASSERT_EQ(chown(w.object.c_str(), 65534, 65534), 0);
    ProgramRun run = runLimited(w.dir.path(), "run figure.lwo --settings-dir settings --add-preset arms",
                                rlim_t(before.size() + 5), "nobody");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(
        run.err.find("the settings could not be saved in settings/sorvex.cfg.txt: a file size limit of "),
        std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.find("preset added"), std::string::npos) << run.out;
    EXPECT_TRUE(readFile(file) == before);
    EXPECT_EQ(namesIn(w.settings), std::set<std::string>{"sorvex.cfg.txt"});
}

// An object that belongs to another user, in a folder anyone may write, is
// refused in one line when this user cannot give a new file back to its
// owner: a save would take it from them. The file is left as it was.
TEST(SorvexWorld, AnotherUsersObjectIsRefusedAndKeepsItsOwner) {
    FigureFolder w;
    fs::permissions(w.dir.path(), fs::perms::all);
    std::string why = cannotRunAsNobody(w.dir.path());
    if (!why.empty()) GTEST_SKIP() << why;
    fs::permissions(w.object, fs::perms(0666));
    fs::create_directory(w.settings);
    fs::permissions(w.settings, fs::perms::all);
    const std::string before = readFile(w.object);
    ProgramRun run =
        runLimited(w.dir.path(), "run figure.lwo --settings-dir settings", RLIM_INFINITY, "nobody");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err,
              "sorvex run: figure.lwo belongs to another user or group, which a save by this user would "
              "not keep; nothing written\n");
    EXPECT_TRUE(readFile(w.object) == before);
    struct stat info;
    ASSERT_EQ(stat(w.object.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 0777, 0666u);
    EXPECT_EQ(namesIn(w.dir.path()), (std::set<std::string>{"figure.lwo", "settings"}));
    ProgramRun json =
        runLimited(w.dir.path(), "run figure.lwo --settings-dir settings --json", RLIM_INFINITY, "nobody");
    EXPECT_NE(json.out.find("\"error\":{\"kind\":\"write-failed\""), std::string::npos) << json.out;
}

// An object of many points and maps, for runs short of memory or of file size.
std::string mapsFile() {
    const uint32_t points = 4000;
    std::vector<Vec3> positions(points);
    for (uint32_t i = 0; i < points; ++i)
        positions[i] = {-1.0f + 2.0f * float(i) / float(points), float(i % 7), 0};
    std::vector<std::string> chunks = {layrChunk(1, "Body"), pntsChunk(positions)};
    for (int map = 0; map < 40; ++map) {
        std::vector<VmapRecord> records;
        for (uint32_t i = uint32_t(map) % 3; i < points; i += 2)
            records.push_back({i, {float(i % 11) / 11}});
        chunks.push_back(vmapChunk("WGHT", 1, "Left" + std::to_string(map), records));
    }
    return form(chunks);
}

// A settings folder this user may not look into may hold a settings file:
// the run and presets say that they cannot read it, as for a file they may
// not read, instead of passing over it in silence.
TEST(SorvexWorld, SettingsInAFolderThisUserCannotSearchAreNamed) {
    FigureFolder w;
    fs::permissions(w.dir.path(), fs::perms::all);
    std::string why = cannotRunAsNobody(w.dir.path());
    if (!why.empty()) GTEST_SKIP() << why;
    fs::create_directory(w.settings);
    writeFile(w.settings + "/sorvex.cfg.txt", "Arm\nHand\n1\n1\n");
    fs::permissions(w.settings, fs::perms::owner_all); // root's alone
    fs::permissions(w.object, fs::perms(0666));
    ASSERT_EQ(chown(w.object.c_str(), 65534, 65534), 0);
    for (const char *command : {"run figure.lwo --dry-run", "presets"}) {
        SCOPED_TRACE(command);
        ProgramRun run = runLimited(w.dir.path(), std::string(command) + " --settings-dir settings",
                                    RLIM_INFINITY, "nobody");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(": settings/sorvex.cfg.txt: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(": the default settings are used and the file is left as it is\n"),
                  std::string::npos)
            << run.err;
    }
    EXPECT_EQ(readFile(w.settings + "/sorvex.cfg.txt"), "Arm\nHand\n1\n1\n");
}

// Under a file size limit an object that cannot be written whole is a write
// that failed, as on a full disk: one line with the reason, exit status 2,
// the JSON document that says so, the object as it was and no temporary
// file; the same for the object to standard output.
TEST(SorvexWorld, AFileSizeLimitFailsTheWriteWithItsReason) {
    const struct {
        const char *args;
        std::string err;
    } cases[] = {
        {"run object.lwo", "sorvex run: object.lwo: cannot be written: File too large\n"},
        {"run object.lwo --json", "sorvex run: object.lwo: cannot be written: File too large\n"},
        {"run object.lwo -o - >out.lwo", "sorvex run: standard output: cannot be written: File too large\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        RunFolder w(mapsFile());
        const std::string before = readFile(w.object);
        ProgramRun run = runLimited(w.dir.path(), std::string(c.args) + " --fresh", 100000);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.err, c.err);
        if (std::string(c.args).find("--json") != std::string::npos) {
            EXPECT_EQ(linesOf(run.out).size(), 1u) << run.out;
            EXPECT_NE(run.out.find("\"status\":2,\"error\":{\"kind\":\"write-failed\""), std::string::npos)
                << run.out;
        }
        EXPECT_TRUE(readFile(w.object) == before);
        for (const std::string &name : namesIn(w.dir.path()))
            EXPECT_NE(name[0], '.') << name;
    }
}

// A report that cannot be written (standard output on a full disk) is no
// success: the program says so and ends with status 2.
TEST(SorvexWorld, AReportThatCannotBeWrittenIsNoSuccess) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    FigureFolder w;
    for (const char *args : {"run figure.lwo --dry-run --settings-dir settings",
                             "run figure.lwo --dry-run --json --settings-dir settings", "maps figure.lwo",
                             "presets --settings-dir settings"}) {
        SCOPED_TRACE(args);
        ProgramRun run = runShell("cd " + inQuotes(w.dir.path()) + " && " + inQuotes(kProgram) + " " + args +
                                  " >/dev/full");
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.err, "sorvex: standard output: cannot be written\n");
    }
}

// An object whose name is at the system's limit (255 bytes) saves in place:
// the temporary name is cut to fit, and none is left.
TEST(SorvexWorld, ObjectNamedAtTheSystemsLimitSaves) {
    for (size_t length : {size_t(20), size_t(247), size_t(248), size_t(255)}) {
        SCOPED_TRACE(length);
        std::string name = std::string(length - 4, 'n') + ".lwo";
        RunFolder w(figureFile(), name);
        ProgramRun run = w.run({});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(valuesIn(w.object, LWVMAP_WGHT, "RightArm"),
                  (PointValues{{0, {0.1f}}, {1, {0.2f}}, {2, {0.3f}}}));
        EXPECT_EQ(namesIn(w.dir.path()), (std::set<std::string>{name, "settings"}));
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define SORVEX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SORVEX_ASAN 1
#endif
#endif

// AddressSanitizer reserves terabytes of address space: a limit on it
// (ulimit -v) stops the program before it starts.
#ifdef SORVEX_ASAN
#define SKIP_UNDER_ADDRESS_SANITIZER() GTEST_SKIP() << "no limit on the address space under AddressSanitizer"
#else
#define SKIP_UNDER_ADDRESS_SANITIZER() (void)0
#endif

// original.lwo and expected.lwo, the same object of many maps in dir, and
// expected.lwo then run with the arguments: what a whole run leaves.
void writeOriginalAndExpected(const TempDir &dir, std::vector<std::string> args) {
    writeFile(dir.file("original.lwo"), mapsFile());
    writeFile(dir.file("expected.lwo"), mapsFile());
    args.insert(args.begin(), {"run", "expected.lwo"});
    ProgramRun whole = runProgram(args, dir.path());
    ASSERT_EQ(whole.status, 0) << whole.err;
}

// With any limit on memory, a run ends with a status of its own, never by
// a signal or an abort: it saved the object whole, or said in one line why
// not and left the object as it was.
TEST(SorvexWorld, RunShortOfMemoryAtAnyPointEndsInOneLineAndLeavesTheObject) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(writeOriginalAndExpected(dir, {"--settings-dir", "settings"}));
    // From below what the program's libraries take to well above what a run
    // takes: finer steps where the failures lie, coarse ones above.
    std::string loop =
        "cd " + inQuotes(dir.path()) +
        " && for kb in $(seq 4096 2048 12288) $(seq 12672 384 40960) $(seq 49152 8192 163840); do "
        "cp original.lwo object.lwo; "
        "(ulimit -v $kb; " +
        inQuotes(kProgram) +
        " run object.lwo --settings-dir settings >/dev/null 2>err.txt); status=$?; "
        "if cmp -s object.lwo original.lwo; then kept=original; "
        "elif cmp -s object.lwo expected.lwo; then kept=saved; else kept=other; fi; "
        "echo \"$kb $status $kept $(wc -l <err.txt) $(ls -A | wc -l)\"; done";
    ProgramRun sweep = runShell(loop);
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    std::istringstream lines(sweep.out);
    int runs = 0, saved = 0, refused = 0;
    std::string kb, kept;
    int status, errLines, names;
    while (lines >> kb >> status >> kept >> errLines >> names) {
        SCOPED_TRACE("ulimit -v " + kb);
        ++runs;
        EXPECT_LT(status, 128) << "stopped by a signal";
        if (status == 0) {
            ++saved;
            EXPECT_EQ(kept, "saved");
            EXPECT_EQ(errLines, 0);
        } else {
            ++refused;
            EXPECT_EQ(kept, "original");
            EXPECT_EQ(errLines, 1);
        }
        // original.lwo, expected.lwo, object.lwo, err.txt, settings: no temporary file.
        EXPECT_EQ(names, 5);
    }
    EXPECT_EQ(runs, 5 + 74 + 15);
    EXPECT_GT(saved, 0);
    EXPECT_GT(refused, 0);
}

// The modeler answers memory short in the command's edit as a host does,
// with an error code, and the run says so: not enough memory, nothing
// written. Here a target map of 65535 values a point in a layer of 70,000
// points asks for 18 GB, beyond a 3 GB limit on the address space.
TEST(SorvexWorld, EditShortOfMemoryIsSaidAsSuchAndWritesNothing) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    std::vector<float> xs(70000);
    for (size_t i = 0; i < xs.size(); ++i)
        xs[i] = float(i % 2 ? 1 : -1) * float(i + 1);
    const std::string object =
        lineFile(xs, {{"WGHT", 1, "LeftArm", {{0, {0.5f}}}},
                      {"MORF", 3, "LeftSmile", {{0, {1, 2, 3}}, {2, {4, 5, 6}}}},
                      {"MORF", 65535, "RightSmile", {{1, std::vector<float>(65535, 0.25f)}}}});
    TempDir dir;
    writeFile(dir.file("wide.lwo"), object);
    ProgramRun run = runShell("cd " + inQuotes(dir.path()) + " && ulimit -v 3000000 && " +
                              inQuotes(kProgram) + " run wide.lwo --fresh --kind morph");
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.err,
              "sorvex run: wide.lwo: not enough memory for the command's changes; nothing written\n");
    EXPECT_TRUE(readFile(dir.file("wide.lwo")) == object);
}

// A batch short of memory runs fewer children at once, or none, and still
// ends with a status of its own: each object saved whole or left as it was,
// and its scratch folder removed.
TEST(SorvexWorld, BatchShortOfMemoryEndsWithAStatusAndLeavesNoScratch) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(writeOriginalAndExpected(dir, {"--fresh"}));
    fs::create_directory(dir.file("tmp"));
    std::string loop = "cd " + inQuotes(dir.path()) +
                       " && for kb in $(seq 6144 1024 40960); do "
                       "cp original.lwo a.lwo; cp original.lwo b.lwo; "
                       "(ulimit -v $kb; TMPDIR=\"$PWD/tmp\" " +
                       inQuotes(kProgram) +
                       " run a.lwo b.lwo -j 2 --fresh >/dev/null 2>err.txt); status=$?; kept=; "
                       "for o in a b; do if cmp -s $o.lwo original.lwo; then kept=${kept}o; "
                       "elif cmp -s $o.lwo expected.lwo; then kept=${kept}s; else kept=${kept}x; fi; done; "
                       "echo \"$kb $status $kept $(ls -A tmp | wc -l)\"; done";
    ProgramRun sweep = runShell(loop);
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    std::istringstream lines(sweep.out);
    int runs = 0, saved = 0;
    std::string kb, kept;
    int status, scratch;
    while (lines >> kb >> status >> kept >> scratch) {
        SCOPED_TRACE("ulimit -v " + kb);
        ++runs;
        EXPECT_LT(status, 128) << "stopped by a signal";
        EXPECT_EQ(kept.find('x'), std::string::npos) << kept;
        if (status == 0) {
            ++saved;
            EXPECT_EQ(kept, "ss");
        }
        EXPECT_EQ(scratch, 0) << sweep.out;
    }
    EXPECT_EQ(runs, 35);
    EXPECT_GT(saved, 0);
}

} // namespace

namespace {

// The processes whose command line holds marker, by id. The pattern's first
// character goes in brackets, so that the shell asking is not one of them.
std::vector<pid_t> processesWith(const std::string &marker) {
    std::vector<pid_t> pids;
    std::string pattern = "[" + marker.substr(0, 1) + "]" + marker.substr(1);
    std::istringstream lines(commandOutput("pgrep -f -- " + inQuotes(pattern) + " || true"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) pids.push_back(pid_t(std::stol(line)));
    return pids;
}

// Waits, for at most ten seconds, until count processes hold marker.
bool waitForProcesses(const std::string &marker, size_t count) {
    for (int waited = 0; waited < 1000; ++waited) {
        if (processesWith(marker).size() >= count) return true;
        usleep(10000);
    }
    return false;
}

// Two objects of one figure each, a script whose panel waits for a file
// named go, and a temporary folder of the runs' own.
struct Waiting {
    TempDir dir;
    std::string tmp = dir.file("tmp");
    Waiting() {
        writeFile(dir.file("a.lwo"), figureFile());
        writeFile(dir.file("b.lwo"), figureFile());
        writeFile(dir.file("wait.txt"), "wait-for go\nok\n");
        fs::create_directory(tmp);
        setenv("TMPDIR", tmp.c_str(), 1);
    }
    ~Waiting() { unsetenv("TMPDIR"); }
};

// A run in place and a run whose -o names the object itself: the second
// waits for the first to save and works on what it saved, so neither change
// is lost.
TEST(SorvexWorld, TwoRunsWritingOneObjectBothKeepTheirChange) {
    Waiting w;
    writeFile(w.dir.file("arm.txt"), "wait-for go\ncheck-off list \"LeftLeg\"\nok\n");
    Started inPlace({"run", "a.lwo", "--fresh", "--script", "arm.txt"}, w.dir.path());
    // Once the first run waits on its panel, the second starts; were the
    // object not held, the second would read it as the first found it.
    usleep(500000);
    Started self({"run", "a.lwo", "--fresh", "--off", "LeftArm", "-o", "a.lwo"}, w.dir.path());
    usleep(300000);
    writeFile(w.dir.file("go"), "");
    ProgramRun first = inPlace.finish();
    EXPECT_EQ(first.status, 0) << first.err;
    ProgramRun second = self.finish();
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_FALSE(valuesIn(w.dir.file("a.lwo"), LWVMAP_WGHT, "RightArm").empty());
    EXPECT_FALSE(valuesIn(w.dir.file("a.lwo"), LWVMAP_WGHT, "RightLeg").empty());
}

// Outputs are resolved before anything runs: an output folder holding a
// link named like one object that leads to another, and one object given
// twice through a hard link, are refused, and nothing is written.
TEST(SorvexWorld, AnOutputThatIsAnotherObjectIsRefusedBeforeAnythingRuns) {
    Waiting w;
    fs::create_directory(w.dir.file("out"));
    ASSERT_EQ(symlink("../b.lwo", w.dir.file("out/a.lwo").c_str()), 0);
    ProgramRun linked = runProgram({"run", "a.lwo", "b.lwo", "--fresh", "--out-dir", "out"}, w.dir.path());
    EXPECT_EQ(linked.status, 1) << linked.err;
    EXPECT_NE(linked.err.find("out/a.lwo is b.lwo"), std::string::npos) << linked.err;

    ASSERT_EQ(link(w.dir.file("a.lwo").c_str(), w.dir.file("twin.lwo").c_str()), 0);
    ProgramRun twice = runProgram({"run", "a.lwo", "twin.lwo", "--fresh"}, w.dir.path());
    EXPECT_EQ(twice.status, 1) << twice.err;
    EXPECT_NE(twice.err.find("twin.lwo (a.lwo) is given twice"), std::string::npos) << twice.err;
    EXPECT_EQ(readFile(w.dir.file("a.lwo")), figureFile());
    EXPECT_EQ(readFile(w.dir.file("b.lwo")), figureFile());
}

// Two runs that add a preset each at once, on two objects, one of them
// --strict: the second waits for the first to save the settings and adds its
// preset to what it saved, so both presets are kept, as both reports say.
TEST(SorvexWorld, TwoRunsAddingPresetsAtOnceKeepBoth) {
    Waiting w;
    const std::string settings = w.dir.file("settings"), go = w.dir.file("go");
    ASSERT_EQ(runProgram({"run", "a.lwo", "--settings-dir", settings, "-o", "c.lwo"}, w.dir.path()).status,
              0);
    std::vector<Started> runs;
    for (const std::string name : {"one", "two"}) {
        fs::create_directory(w.dir.file(name));
        writeFile(w.dir.file(name + "/a.lwo"), figureFile());
        writeFile(w.dir.file(name + "/s.txt"),
                  "wait-for \"" + go + "\"\npick preset \" ( new ) \"\ntype name \"" + name + "\"\nok\nok\n");
        std::vector<std::string> args = {"run", "a.lwo", "--settings-dir", settings, "--script", "s.txt"};
        // --strict saves into a copy of the settings, put in place once it is not refused.
        if (name == "two") args.push_back("--strict");
        runs.emplace_back(args, w.dir.file(name));
        usleep(300000);
    }
    writeFile(go, "");
    for (Started &run : runs) {
        ProgramRun ended = run.finish();
        EXPECT_EQ(ended.status, 0) << ended.err;
    }
    ProgramRun presets = runProgram({"presets", "--settings-dir", settings}, w.dir.path());
    EXPECT_NE(presets.out.find("preset \"one\""), std::string::npos) << presets.out;
    EXPECT_NE(presets.out.find("preset \"two\""), std::string::npos) << presets.out;
}

// A supervisor stops the batch's parent alone: its children are stopped
// too and waited for, nothing is written after, and no scratch folder is
// left; the parent ends by the signal.
TEST(SorvexWorld, ABatchStoppedByASignalStopsItsChildrenFirst) {
    Waiting w;
    Started batch({"run", "a.lwo", "b.lwo", "--fresh", "-j", "2", "--script", "wait.txt"}, w.dir.path());
    // The children's settings lie in the batch's scratch folder, in w.tmp.
    ASSERT_TRUE(waitForProcesses(w.tmp, 2));
    ASSERT_EQ(kill(batch.pid, SIGTERM), 0);
    int raw = 0;
    ASSERT_EQ(waitpid(batch.pid, &raw, 0), batch.pid);
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM);
    batch.pid = -1;
    EXPECT_TRUE(processesWith(w.tmp).empty());
    writeFile(w.dir.file("go"), "");
    usleep(200000);
    EXPECT_EQ(readFile(w.dir.file("a.lwo")), figureFile());
    EXPECT_EQ(readFile(w.dir.file("b.lwo")), figureFile());
    EXPECT_TRUE(namesIn(w.tmp).empty());
}

// A batch that ignores hangups (started under nohup) runs to the end
// through one, as a single run does, and leaves no scratch folder.
TEST(SorvexWorld, ABatchThatIgnoresHangupsRunsThroughOne) {
    Waiting w;
    Started batch({"run", "a.lwo", "b.lwo", "--fresh", "-j", "2", "--script", "wait.txt"}, w.dir.path(),
                  SIGHUP);
    ASSERT_TRUE(waitForProcesses(w.tmp, 2));
    ASSERT_EQ(kill(batch.pid, SIGHUP), 0);
    usleep(300000);
    writeFile(w.dir.file("go"), "");
    ProgramRun run = batch.finish();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_FALSE(valuesIn(w.dir.file("a.lwo"), LWVMAP_WGHT, "RightArm").empty());
    EXPECT_FALSE(valuesIn(w.dir.file("b.lwo"), LWVMAP_WGHT, "RightArm").empty());
    EXPECT_TRUE(namesIn(w.tmp).empty());
}

// A child stopped by a signal is named for it, with 128 and its number, as
// shells report it; the other object is done all the same.
TEST(SorvexWorld, AChildStoppedByASignalIsNamedForIt) {
    Waiting w;
    Started two({"run", "a.lwo", "b.lwo", "--fresh", "-j", "2", "--script", "wait.txt"}, w.dir.path());
    ASSERT_TRUE(waitForProcesses(w.tmp, 2));
    std::vector<pid_t> children = processesWith(w.tmp + ".*-- b.lwo");
    ASSERT_EQ(children.size(), 1u);
    kill(children[0], SIGKILL);
    writeFile(w.dir.file("go"), "");
    ProgramRun run = two.finish();
    EXPECT_EQ(run.status, 128 + SIGKILL) << run.out << run.err;
    EXPECT_NE(run.out.find("b.lwo: stopped by SIGKILL (exit status 137)"), std::string::npos) << run.out;
    EXPECT_EQ(readFile(w.dir.file("b.lwo")), figureFile());
    EXPECT_FALSE(valuesIn(w.dir.file("a.lwo"), LWVMAP_WGHT, "RightArm").empty());
}

// A run whose reader is gone before it writes (piped into a program that
// has ended) ends as SIGPIPE ends a program, and leaves no scratch folder
// behind: a batch's report, a single object written to standard output.
TEST(SorvexWorld, ARunWhoseReaderIsGoneEndsBySigpipeAndLeavesNoScratch) {
    for (std::string args : {"run a.lwo b.lwo --fresh --dry-run -j 1", "run a.lwo --fresh -o -"}) {
        SCOPED_TRACE(args);
        Waiting w;
        // Waiting sets TMPDIR; the run's exit status goes to a file, as the pipe's is the reader's.
        runShell("cd " + inQuotes(w.dir.path()) + " && { sleep 0.2; " + inQuotes(kProgram) + " " + args +
                 "; echo $? >status.txt; } | true");
        EXPECT_EQ(readFile(w.dir.file("status.txt")), std::to_string(128 + SIGPIPE) + "\n");
        EXPECT_TRUE(namesIn(w.tmp).empty());
        EXPECT_EQ(readFile(w.dir.file("a.lwo")), figureFile());
    }
}

// With the temporary folder full, a batch's children still hand back what
// they did: an object written is reported written.
TEST(SorvexWorld, AFullTemporaryFolderLosesNoAccount) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system for TMPDIR needs root";
    Waiting w;
    if (runShell("mount -t tmpfs -o size=16k tmpfs " + inQuotes(w.tmp)).status != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    runShell("dd if=/dev/zero of=" + inQuotes(w.tmp + "/fill") + " bs=1k count=64 2>/dev/null");
    // A saved settings file, which --fresh neither reads nor copies.
    fs::create_directory(w.dir.file("settings"));
    writeFile(w.dir.file("settings/sorvex.cfg.txt"), kDefaultSettings);
    ProgramRun run = runProgram({"run", "a.lwo", "b.lwo", "--fresh", "-j", "2", "--settings-dir", "settings"},
                                w.dir.path());
    runShell("umount " + inQuotes(w.tmp));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("2 objects: 2 done"), std::string::npos) << run.out;
    EXPECT_FALSE(valuesIn(w.dir.file("a.lwo"), LWVMAP_WGHT, "RightArm").empty());
    EXPECT_FALSE(valuesIn(w.dir.file("b.lwo"), LWVMAP_WGHT, "RightArm").empty());
}

} // namespace
