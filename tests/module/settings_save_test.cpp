// Saving the settings file where it is not a plain file in a folder of our
// own: symlinks, other owners, read-only folders and files, planted links.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "command/run_state.h"
#include "settings/settings.h"
#include "tests/support/fixtures.h"

namespace fs = std::filesystem;

namespace {

const std::string kOld = "Old\nOld\n1\n1\n";

RunState settingsWith(const std::string &token) {
    RunState state;
    state.sourceToken = token;
    state.targetToken = "Right";
    state.direction = -1;
    state.tokenPosition = 0;
    state.presets.push_back({0, 0, "Left", "Right", "Set1"});
    return state;
}

// What a save may change of a file: its bytes, mode and owner.
struct FileState {
    std::string bytes;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    bool operator==(const FileState &o) const {
        return bytes == o.bytes && mode == o.mode && uid == o.uid && gid == o.gid;
    }
};

std::ostream &operator<<(std::ostream &out, const FileState &s) {
    return out << testing::PrintToString(s.bytes) << " mode " << std::oct << s.mode << std::dec << " owner "
               << s.uid << ":" << s.gid;
}

FileState fileState(const std::string &path) {
    FileState state;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return state;
    state.bytes = readFile(path);
    state.mode = info.st_mode & 07777;
    state.uid = info.st_uid;
    state.gid = info.st_gid;
    return state;
}

bool isLink(const std::string &path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::set<std::string> entriesOf(const std::string &folder) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The first name a save in this process tries for its temporary file.
std::string firstTemporaryName(const std::string &path) {
    return path + "." + std::to_string(getpid()) + ".tmp";
}

struct Nobody {
    uid_t uid = 0;
    gid_t gid = 0;
};

// The user nobody, when this process (root) can become it.
bool findNobody(Nobody &nobody) {
    const passwd *entry = getpwnam("nobody");
    if (geteuid() != 0 || !entry) return false;
    nobody.uid = entry->pw_uid;
    nobody.gid = entry->pw_gid;
    return true;
}

class SettingsSave : public ::testing::Test {
  protected:
    SettingsSave() : active(host) {
        // Others (nobody) may pass through to the folders the tests make.
        chmod(dir.path().c_str(), 0755);
        host.settingsDirectory = dir.path();
    }

    std::string path() const { return settingsPath(host.settingsDirectory.c_str()); }

    void save(RunState state) {
        state.global = hostGlobal;
        saveSettings(state);
    }

    // Saves in a child process, dropped to nobody when given one, with
    // the size of the files it writes limited when given a limit (a write
    // past it fails as on a full disk); false when the child could not.
    // SIGXFSZ is ignored in the child unless fileSizeSignal (then a write
    // past the limit would stop the child, unless the save holds it off).
    bool saveInChild(const RunState &state, const Nobody *nobody, rlim_t sizeLimit = RLIM_INFINITY,
                     bool fileSizeSignal = false) {
        pid_t child = fork();
        if (child == 0) {
            if (nobody &&
                (setgroups(0, nullptr) != 0 || setgid(nobody->gid) != 0 || setuid(nobody->uid) != 0))
                _exit(2);
            rlimit limit = {sizeLimit, sizeLimit};
            std::signal(SIGXFSZ, fileSizeSignal ? SIG_DFL : SIG_IGN);
            if (sizeLimit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
            save(state);
            _exit(0);
        }
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

    bool saveAsNobody(const RunState &state, const Nobody &nobody) { return saveInChild(state, &nobody); }

    std::string folder(const std::string &name, mode_t mode) {
        std::string made = dir.file(name);
        fs::create_directory(made);
        chmod(made.c_str(), mode);
        return made;
    }

    TempDir dir;
    Host host;
    ActiveHost active;
};

TEST_F(SettingsSave, ASymlinkStaysALinkAndTheFileItNamesIsUpdated) {
    struct Case {
        const char *what;
        std::string link;   // what the settings file's link holds
        std::string second; // a second link on the way, when not empty
        std::string file;   // the file the chain ends at
        bool exists;
    } cases[] = {
        {"a relative link", "real/mine.cfg", "", "real/mine.cfg", true},
        {"an absolute link", dir.file("real/mine.cfg"), "", "real/mine.cfg", true},
        {"a chain of two links", "real/hop", "mine.cfg", "real/mine.cfg", true},
        {"a link to a file not made yet", "real/new.cfg", "", "real/new.cfg", false},
    };
    const RunState state = settingsWith("New");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.file("real"));
        fs::remove(path());
        fs::create_directory(dir.file("real"));
        if (c.exists) writeFile(dir.file(c.file), kOld);
        ASSERT_EQ(symlink(c.link.c_str(), path().c_str()), 0);
        if (!c.second.empty()) ASSERT_EQ(symlink(c.second.c_str(), dir.file("real/hop").c_str()), 0);

        save(state);
        ASSERT_TRUE(isLink(path()));
        EXPECT_EQ(fs::read_symlink(path()).string(), c.link);
        EXPECT_EQ(readFile(dir.file(c.file)), formatSettings(state));
        if (!c.second.empty()) EXPECT_TRUE(isLink(dir.file("real/hop")));
        EXPECT_EQ(entriesOf(dir.path()), (std::set<std::string>{"real", "sorvex.cfg.txt"}));
        size_t files = c.second.empty() ? 1 : 2;
        EXPECT_EQ(entriesOf(dir.file("real")).size(), files);
    }
}

TEST_F(SettingsSave, KeepsTheModeAndTheOwner) {
    Nobody nobody;
    bool root = findNobody(nobody);
    if (!root) std::cout << "not root: only this user's own files are tried\n";
    const mode_t modes[] = {0600, 0640, 0604, 0664, 0666, 0620};
    for (mode_t mode : modes) {
        for (bool other : {false, true}) {
            if (other && !root) continue;
            SCOPED_TRACE(std::to_string(mode) + (other ? " owned by nobody" : ""));
            writeFile(path(), kOld);
            ASSERT_EQ(chmod(path().c_str(), mode), 0);
            if (other) ASSERT_EQ(chown(path().c_str(), nobody.uid, nobody.gid), 0);
            FileState before = fileState(path());

            save(settingsWith("New"));
            FileState expected = before;
            expected.bytes = formatSettings(settingsWith("New"));
            EXPECT_EQ(fileState(path()), expected);
            EXPECT_EQ(entriesOf(dir.path()), (std::set<std::string>{"sorvex.cfg.txt"}));
            fs::remove(path());
        }
    }
}

// As nobody: what a user who is not root can and cannot write.
TEST_F(SettingsSave, WritesTheFileItselfWhenNoTemporaryFileCanServe) {
    Nobody nobody;
    if (!findNobody(nobody)) GTEST_SKIP() << "needs root, to make files of another owner and drop to nobody";
    struct Case {
        const char *what;
        mode_t folderMode;
        bool fileOfNobody; // else root's
        mode_t fileMode;
        bool written;
    } cases[] = {
        {"a read-only folder", 0555, true, 0644, true},
        {"root's file that nobody may write, in a folder nobody may write", 0777, false, 0666, true},
        {"root's file that nobody may not write", 0777, false, 0644, false},
        {"nobody's file without a write bit", 0777, true, 0444, false},
        {"nobody's read-only file in a read-only folder", 0555, true, 0444, false},
    };
    const RunState state = settingsWith("New");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.file("settings"));
        host.settingsDirectory = folder("settings", 0755);
        writeFile(path(), kOld);
        ASSERT_EQ(chmod(path().c_str(), c.fileMode), 0);
        if (c.fileOfNobody) ASSERT_EQ(chown(path().c_str(), nobody.uid, nobody.gid), 0);
        ASSERT_EQ(chmod(host.settingsDirectory.c_str(), c.folderMode), 0);
        FileState before = fileState(path());

        ASSERT_TRUE(saveAsNobody(state, nobody));
        FileState expected = before;
        if (c.written) expected.bytes = formatSettings(state);
        EXPECT_EQ(fileState(path()), expected);
        EXPECT_EQ(entriesOf(host.settingsDirectory), (std::set<std::string>{"sorvex.cfg.txt"}));
    }
}

TEST_F(SettingsSave, NothingIsWrittenWhereNothingMayBe) {
    Nobody nobody;
    if (!findNobody(nobody)) GTEST_SKIP() << "needs root, to drop to nobody";
    host.settingsDirectory = folder("settings", 0555);
    ASSERT_TRUE(saveAsNobody(settingsWith("New"), nobody));
    EXPECT_TRUE(entriesOf(host.settingsDirectory).empty());
}

TEST_F(SettingsSave, WritesTheFileItselfWhenThePathIsTooLongForATemporaryName) {
    // A folder whose settings path just fits the system's limit of 4096
    // bytes with its terminator.
    std::string deep = dir.path();
    const size_t kPathLimit = 4095, kFileName = sizeof("/sorvex.cfg.txt") - 1;
    while (deep.size() + kFileName < kPathLimit) {
        size_t room = kPathLimit - kFileName - deep.size() - 1;
        deep += "/" + std::string(std::min<size_t>(room, 200), 'd');
    }
    ASSERT_TRUE(fs::create_directories(deep));
    host.settingsDirectory = deep;
    ASSERT_EQ(path().size(), kPathLimit);
    writeFile(path(), kOld);
    ASSERT_EQ(readFile(path()), kOld);

    save(settingsWith("New"));
    EXPECT_EQ(readFile(path()), formatSettings(settingsWith("New")));
    EXPECT_EQ(entriesOf(deep), (std::set<std::string>{"sorvex.cfg.txt"}));

    // Written in place, a write that fails part-way puts the old bytes back.
    RunState longer = settingsWith("Longer");
    for (int i = 0; i < 100; ++i)
        longer.presets.push_back({0, 0, "Left", "Right", "Preset" + std::to_string(i)});
    const std::string before = readFile(path());
    ASSERT_TRUE(saveInChild(longer, nullptr, rlim_t(before.size() + 10)));
    EXPECT_EQ(readFile(path()), before);
    ASSERT_TRUE(saveInChild(longer, nullptr));
    EXPECT_EQ(readFile(path()), formatSettings(longer));
}

TEST_F(SettingsSave, ALinkPlantedAtATemporaryNameIsNeverWrittenThrough) {
    const std::string victim = dir.file("victim");
    const std::string missing = dir.file("missing");
    const std::string planted[] = {path() + ".tmp", firstTemporaryName(path())};
    const struct {
        const char *what;
        std::string target;
    } cases[] = {{"links to a file", victim}, {"links to nothing yet", missing}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(victim, "victim\n");
        writeFile(path(), kOld);
        for (const std::string &link : planted)
            ASSERT_EQ(symlink(c.target.c_str(), link.c_str()), 0);

        save(settingsWith("New"));
        EXPECT_EQ(readFile(path()), formatSettings(settingsWith("New")));
        EXPECT_EQ(readFile(victim), "victim\n");
        EXPECT_FALSE(fs::exists(fs::symlink_status(missing)));
        for (const std::string &link : planted) {
            EXPECT_TRUE(isLink(link));
            EXPECT_EQ(fs::read_symlink(link).string(), c.target);
            fs::remove(link);
        }
        EXPECT_EQ(entriesOf(dir.path()), (std::set<std::string>{"sorvex.cfg.txt", "victim"}));
    }
}

TEST_F(SettingsSave, AFolderAtATemporaryNameIsLeftAloneAndTheFileSaved) {
    writeFile(path(), kOld);
    fs::create_directory(path() + ".tmp");
    fs::create_directory(firstTemporaryName(path()));
    save(settingsWith("New"));
    EXPECT_EQ(readFile(path()), formatSettings(settingsWith("New")));
    EXPECT_TRUE(fs::is_directory(path() + ".tmp"));
    EXPECT_TRUE(fs::is_directory(firstTemporaryName(path())));
}

// Only a regular file of at most 1 MiB is read: a device, a FIFO (opened
// without waiting for a writer) and a larger file give nothing.
TEST_F(SettingsSave, ReadsOnlyARegularFileOfAtMostOneMebibyte) {
    const std::string zero = dir.file("zero.txt"), fifo = dir.file("fifo.txt"), large = dir.file("large.txt"),
                      largest = dir.file("largest.txt");
    fs::create_symlink("/dev/zero", zero);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    writeFile(large, std::string(kMaxSettingsFileBytes + 1, 'x'));
    writeFile(largest, std::string(kMaxSettingsFileBytes, 'x'));
    for (const std::string &path : {zero, fifo, large}) {
        SCOPED_TRACE(path);
        std::string bytes = "kept";
        EXPECT_FALSE(readSettingsFile(path, bytes));
        EXPECT_EQ(bytes, "kept");
    }
    std::string bytes;
    EXPECT_TRUE(readSettingsFile(largest, bytes));
    EXPECT_EQ(bytes.size(), kMaxSettingsFileBytes);
}

// A file too large to have been read is not replaced by the defaults.
TEST_F(SettingsSave, AFileTooLargeToReadIsLeftAlone) {
    const std::string large = "Arm\nHand\n1\n1\n" + std::string(kMaxSettingsFileBytes, 'x');
    writeFile(path(), large);
    save(settingsWith("New"));
    EXPECT_TRUE(readFile(path()) == large);
    EXPECT_EQ(entriesOf(host.settingsDirectory), (std::set<std::string>{"sorvex.cfg.txt"}));
}

void countSignal(int) {}

// The save holds signals off and ignores SIGXFSZ only while it writes: the
// caller's mask and handler are as they were after it.
TEST_F(SettingsSave, TheCallersSignalMaskAndHandlerAreAsTheyWere) {
    struct sigaction mine {
    }, before{}, after{};
    mine.sa_handler = countSignal;
    sigemptyset(&mine.sa_mask);
    ASSERT_EQ(sigaction(SIGXFSZ, &mine, &before), 0);
    sigset_t held, maskBefore, maskAfter;
    sigemptyset(&held);
    sigaddset(&held, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &held, &maskBefore);
    pthread_sigmask(SIG_BLOCK, nullptr, &maskBefore);
    save(settingsWith("New"));
    pthread_sigmask(SIG_BLOCK, nullptr, &maskAfter);
    sigaction(SIGXFSZ, nullptr, &after);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1})
        EXPECT_EQ(sigismember(&maskAfter, signal), sigismember(&maskBefore, signal)) << signal;
    EXPECT_EQ(after.sa_handler, countSignal);
    sigaction(SIGXFSZ, &before, nullptr);
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
    EXPECT_EQ(readFile(path()), formatSettings(settingsWith("New")));
}

// A file size limit in the middle of the save: the temporary file goes, or
// the file written in place gets its old bytes back, and the process is not
// stopped by SIGXFSZ.
TEST_F(SettingsSave, AFileSizeLimitFailsTheSaveAndLeavesTheOldFile) {
    RunState state = settingsWith("New");
    for (int i = 0; i < 200; ++i)
        state.presets.push_back({0, 0, "Left", "Right", "Preset" + std::to_string(i)});
    const std::string old = formatSettings(settingsWith("Old")) + std::string(3000, ' ');
    const rlim_t limit = rlim_t(old.size() + 10);
    ASSERT_GT(formatSettings(state).size(), size_t(limit));
    // Beside the file, through a temporary file.
    writeFile(path(), old);
    ASSERT_TRUE(saveInChild(state, nullptr, limit, true));
    EXPECT_TRUE(readFile(path()) == old);
    EXPECT_EQ(entriesOf(host.settingsDirectory), (std::set<std::string>{"sorvex.cfg.txt"}));
    // In place, in a folder nobody may not write.
    Nobody nobody;
    if (!findNobody(nobody)) GTEST_SKIP() << "needs root, to drop to nobody";
    host.settingsDirectory = folder("settings", 0755);
    writeFile(path(), old);
    ASSERT_EQ(chmod(path().c_str(), 0666), 0);
    ASSERT_TRUE(saveInChild(state, &nobody, limit, true));
    EXPECT_TRUE(readFile(path()) == old);
    EXPECT_EQ(entriesOf(host.settingsDirectory), (std::set<std::string>{"sorvex.cfg.txt"}));
}

} // namespace
