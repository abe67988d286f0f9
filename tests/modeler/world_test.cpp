// The files room and the LWO2 codec when a file changes after it was read:
// values are fetched and chunks copied only from the file as read, a file
// cut short gives an error instead of a fault, a map whose values could not
// be fetched is never written; and files that are not regular files are
// refused without waiting.
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "modeler/files/files.h"
#include "modeler/lwo/lwo.h"
#include "tests/support/fixtures.h"
#include "tests/support/lwo_builder.h"

namespace fs = std::filesystem;

namespace {

std::string objectFile() {
    return form({layrChunk(1, "Body"), pntsChunk({{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}}),
                 vmapChunk("WGHT", 1, "LeftArm", {{0, {0.5f}}, {2, {0.25f}}}), polsChunk({{0, 1, 2}})});
}

void countPolygon(void *context, const uint32_t *, uint32_t) {
    ++*static_cast<int *>(context);
}

enum class Change { Overwritten, CutShort, Replaced, Grown, Chmod };

void change(const std::string &path, Change how) {
    std::string bytes = readFile(path);
    switch (how) {
    case Change::Overwritten: {
        int descriptor = open(path.c_str(), O_WRONLY);
        ASSERT_GE(descriptor, 0);
        std::string other(bytes.size(), '\x7F');
        ASSERT_EQ(pwrite(descriptor, other.data(), other.size(), 0), ssize_t(other.size()));
        close(descriptor);
        break;
    }
    case Change::CutShort:
        ASSERT_EQ(truncate(path.c_str(), 20), 0);
        break;
    case Change::Replaced:
        writeFile(path + ".new", bytes);
        ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
        break;
    case Change::Grown:
        writeFile(path, bytes + "more");
        break;
    case Change::Chmod:
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
        break;
    }
}

// Whatever happened to the file, nothing more is taken from it: no value,
// no polygon, no chunk for a save; and nothing is written.
TEST(LwoWorld, FileChangedAfterItWasReadGivesNoValuesPolygonsOrSave) {
    for (Change how :
         {Change::Overwritten, Change::CutShort, Change::Replaced, Change::Grown, Change::Chmod}) {
        SCOPED_TRACE(int(how));
        TempDir dir;
        const std::string path = dir.file("object.lwo");
        writeFile(path, objectFile());
        chmod(path.c_str(), 0644);
        Object object;
        LwoSource source;
        LwoError error;
        ASSERT_TRUE(readLwo(path, object, source, error, LwoValues::WhenNeeded)) << lwoErrorText(error);
        change(path, how);
        const std::string changed = readFile(path);
        VertexMap &map = object.layers[0].maps[0];
        EXPECT_FALSE(fetchValues(object, map));
        EXPECT_FALSE(map.loaded);
        EXPECT_EQ(map.fetchFault, FetchFault::Changed);
        EXPECT_TRUE(map.read.points.empty());
        EXPECT_EQ(lwoFetchErrorText(object, "object.lwo"),
                  "object.lwo changed while the command ran; nothing written");
        int polygons = 0;
        EXPECT_FALSE(walkPolygons(source, 0, makeLWID('F', 'A', 'C', 'E'), countPolygon, &polygons));
        for (const std::string &target : {dir.file("out.lwo"), path}) {
            EXPECT_FALSE(writeLwo(object, &source, target, error));
            EXPECT_EQ(error.fault, LwoFault::Changed);
            EXPECT_EQ(lwoErrorText(error), path + " changed while the command ran; nothing written");
        }
        EXPECT_FALSE(fileExists(dir.file("out.lwo")));
        EXPECT_TRUE(readFile(path) == changed);
    }
}

// A file changed after its values were fetched, before the save: the save
// copies nothing from it.
TEST(LwoWorld, FileChangedBeforeTheSaveIsNotCopied) {
    TempDir dir;
    const std::string path = dir.file("object.lwo");
    writeFile(path, objectFile());
    Object object;
    LwoSource source;
    LwoError error;
    ASSERT_TRUE(readLwo(path, object, source, error)) << lwoErrorText(error);
    float weight = 0.75f;
    setMapValue(object.layers[0].maps[0], 1, &weight, 1);
    object.layers[0].maps[0].changed = true;
    change(path, Change::Overwritten);
    std::string bytes;
    EXPECT_FALSE(lwoBytes(object, &source, bytes, error));
    EXPECT_EQ(error.fault, LwoFault::Changed);
    EXPECT_FALSE(writeLwo(object, &source, dir.file("out.lwo"), error));
    EXPECT_EQ(error.fault, LwoFault::Changed);
    EXPECT_EQ(fs::directory_iterator(dir.path()) != fs::directory_iterator(), true);
    EXPECT_FALSE(fileExists(dir.file("out.lwo")));
}

struct FailingFetcher {
    FetchFault fault;
    int calls = 0;
};

FetchFault fetchFails(const void *context, VertexMap &map) {
    auto &fetcher = *const_cast<FailingFetcher *>(static_cast<const FailingFetcher *>(context));
    ++fetcher.calls;
    map.read.points.push_back(0); // a partial map, as a fetch cut short leaves
    map.read.values.push_back(1);
    return fetcher.fault;
}

// A fetch that fails leaves the map empty and unloaded, is not tried again,
// says why, and stops the object from being written.
TEST(LwoWorld, MapWhoseValuesCouldNotBeFetchedIsNeverCountedOrWritten) {
    const struct {
        FetchFault fault;
        LwoFault lwoFault;
        const char *text;
    } cases[] = {
        {FetchFault::Changed, LwoFault::Changed, "object.lwo changed while the command ran; nothing written"},
        {FetchFault::OutOfMemory, LwoFault::OutOfMemory, "object.lwo: not enough memory; nothing written"},
        {FetchFault::CannotRead, LwoFault::CannotOpen,
         "object.lwo: cannot be read: the values of a vertex map cannot be read"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        const std::string path = dir.file("object.lwo");
        writeFile(path, objectFile());
        Object object;
        LwoSource source;
        LwoError error;
        ASSERT_TRUE(readLwo(path, object, source, error, LwoValues::WhenNeeded)) << lwoErrorText(error);
        FailingFetcher fetcher{c.fault};
        object.fetcher = {fetchFails, &fetcher};
        VertexMap &map = object.layers[0].maps[0];
        EXPECT_FALSE(fetchValues(object, map));
        EXPECT_FALSE(fetchValues(object, map));
        EXPECT_EQ(fetcher.calls, 1);
        EXPECT_FALSE(map.loaded);
        EXPECT_TRUE(map.read.points.empty());
        EXPECT_EQ(fetchFaultOf(object), c.fault);
        EXPECT_EQ(lwoFetchErrorText(object, "object.lwo"), c.text);
        map.changed = true;
        EXPECT_FALSE(writeLwo(object, &source, path, error));
        EXPECT_EQ(error.fault, c.lwoFault);
        EXPECT_TRUE(readFile(path) == objectFile());
    }
}

// Reading through the open file: a file cut short gives an error, never a
// fault, and the view knows it is not the file it opened.
TEST(Files, ReadingAFileCutShortFailsInsteadOfFaulting) {
    TempDir dir;
    const std::string path = dir.file("object.lwo");
    writeFile(path, std::string(200000, 'a'));
    FileView view;
    std::string reason;
    ASSERT_TRUE(openFile(path, view, 1 << 20, reason)) << reason;
    EXPECT_TRUE(sameAsOpened(view));
    ASSERT_EQ(truncate(path.c_str(), 1000), 0);
    EXPECT_FALSE(sameAsOpened(view));
    SpanReader reader;
    reader.file = &view;
    EXPECT_NE(readSpan(reader, 0, 10, reason), nullptr);
    EXPECT_EQ(readSpan(reader, 100000, 100, reason), nullptr);
    EXPECT_EQ(readSpan(reader, 0, 150000, reason), nullptr);
    EXPECT_EQ(reason, "the file is shorter than when it was read");
}

// A FIFO (or anything but a regular file) is refused without waiting for
// a writer; a lock on it is let pass.
TEST(Files, FifoIsRefusedWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir.file("pipe.lwo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string reason, bytes;
    FileView view;
    EXPECT_FALSE(openFile(fifo, view, 1 << 20, reason));
    EXPECT_EQ(reason, "not a regular file");
    bool tooLarge = true;
    EXPECT_FALSE(readRegularFile(fifo, 1 << 20, bytes, tooLarge, reason));
    EXPECT_FALSE(tooLarge);
    EXPECT_EQ(reason, "not a regular file");
    FileLock lock;
    EXPECT_TRUE(lockFile(fifo, lock, nullptr, reason));
    Object object;
    LwoSource source;
    LwoError error;
    EXPECT_FALSE(readLwo(fifo, object, source, error));
    EXPECT_EQ(lwoErrorText(error), fifo + ": cannot be read: not a regular file");
}

TEST(Files, RegularFileReadUpToItsBound) {
    TempDir dir;
    const std::string path = dir.file("settings.txt");
    std::string bytes, reason;
    bool tooLarge = false;
    writeFile(path, std::string(1024, 's'));
    EXPECT_TRUE(readRegularFile(path, 1024, bytes, tooLarge, reason)) << reason;
    EXPECT_EQ(bytes.size(), 1024u);
    writeFile(path, std::string(1025, 's'));
    EXPECT_FALSE(readRegularFile(path, 1024, bytes, tooLarge, reason));
    EXPECT_TRUE(tooLarge);
    EXPECT_TRUE(bytes.empty());
}

// A temporary name is at most 8 bytes longer than the target's, and fits a
// folder's limit of 255 bytes a name when the target's name is near it.
TEST(Files, TemporaryNamesFitBesideNamesOfAnyLength) {
    for (size_t length : {size_t(1), size_t(20), size_t(247), size_t(248), size_t(254), size_t(255)}) {
        SCOPED_TRACE(length);
        TempDir dir;
        std::string name(length, 'n');
        const std::string path = dir.file(name);
        writeFile(path, "old");
        SaveFile save;
        SaveFault fault;
        std::string reason;
        ASSERT_TRUE(beginSave(path, save, fault, reason)) << reason;
        std::string temporary = fs::path(save.temporary).filename().string();
        EXPECT_EQ(fs::path(save.temporary).parent_path(), fs::path(path).parent_path());
        EXPECT_LE(temporary.size(), std::min<size_t>(length + 8, 255));
        ASSERT_TRUE(saveBytes(save, "new", 3, reason) && commitSave(save, reason)) << reason;
        EXPECT_EQ(readFile(path), "new");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

// A trial write under a file size limit fails with the reason, instead of
// stopping the program with SIGXFSZ, and leaves no file.
TEST(Files, TrialWriteUnderAFileSizeLimitSaysWhy) {
    TempDir dir;
    pid_t pid = fork();
    if (pid == 0) {
        struct rlimit limit = {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string reason;
        bool small = tryWriting(dir.path(), 500, reason);
        bool large = tryWriting(dir.path(), 5000, reason);
        _exit(small && !large && reason == "File too large" ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "stopped by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

} // namespace
