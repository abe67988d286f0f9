// The files room on the platform it is built for (POSIX, or Windows under
// Wine): bytes saved and read exactly as they are, names in UTF-8, saves
// over a file that is open and locked, read-only files refused, attributes
// kept, and a lock that waits for its holder.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

#include "modeler/files/files.h"
#include "tests/support/fixtures.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

bool save(const std::string &path, const std::string &bytes, SaveFault &fault, std::string &reason) {
    SaveFile file;
    return beginSave(path, file, fault, reason) && saveBytes(file, bytes.data(), bytes.size(), reason) &&
           commitSave(file, reason);
}

std::set<std::string> entries(const std::string &dir) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(fs::u8path(dir)))
        names.insert(entry.path().filename().u8string());
    return names;
}

// Every byte of a view, read as the reader reads them.
std::string viewBytes(const FileView &view) {
    SpanReader reader;
    reader.file = &view;
    std::string reason;
    const uint8_t *bytes = readSpan(reader, 0, view.size, reason);
    EXPECT_TRUE(bytes) << reason;
    return bytes ? std::string(reinterpret_cast<const char *>(bytes), size_t(view.size)) : std::string();
}

// Line ends, the byte that ends a text file on Windows, a NUL: a file
// written or read in text mode would change them.
const char kAwkward[] = "LF\nCRLF\r\nCR\r\x1A"
                        "after EOF\0NUL\xFF";
const std::string kAwkwardBytes(kAwkward, sizeof kAwkward - 1);

TEST(Files, SavedAndReadBytesAreExactlyTheBytes) {
    TempDir dir;
    const std::string path = dir.file("bytes.lwo");
    SaveFault fault;
    std::string reason;
    for (const std::string &bytes : {kAwkwardBytes, std::string(), kAwkwardBytes + kAwkwardBytes}) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        ASSERT_TRUE(save(path, bytes, fault, reason)) << reason;
        EXPECT_TRUE(readFile(path) == bytes);
        std::string read;
        ASSERT_TRUE(readWholeFile(path, UINT64_MAX, read, reason)) << reason;
        EXPECT_TRUE(read == bytes);
        FileView view;
        ASSERT_TRUE(openFile(path, view, 1 << 20, reason)) << reason;
        ASSERT_EQ(view.size, bytes.size());
        EXPECT_TRUE(viewBytes(view) == bytes);
    }
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"bytes.lwo"});
}

TEST(Files, NamesAreUtf8) {
    TempDir dir;
    const std::string path = dir.file("右腕.lwo");
    SaveFault fault;
    std::string reason;
    ASSERT_TRUE(save(path, kAwkwardBytes, fault, reason)) << reason;
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"右腕.lwo"});
    FileView view;
    ASSERT_TRUE(openFile(path, view, 1 << 20, reason)) << reason;
    EXPECT_EQ(view.size, kAwkwardBytes.size());
    FileLock lock;
    EXPECT_TRUE(lockFile(path, lock, nullptr, reason)) << reason;
}

// The run that read and locked an object saves it in place:
// neither its view nor its lock stands in the way, and the view
// keeps the old bytes.
TEST(Files, SaveReplacesAFileHeldOpenAndLocked) {
    TempDir dir;
    const std::string path = dir.file("object.lwo");
    const std::string before = "the file as it was read";
    writeFile(path, before);
    std::string reason;
    FileLock lock;
    ASSERT_TRUE(lockFile(path, lock, nullptr, reason)) << reason;
    FileView view;
    ASSERT_TRUE(openFile(path, view, 1 << 20, reason)) << reason;
    SaveFault fault;
    ASSERT_TRUE(save(path, kAwkwardBytes, fault, reason)) << reason;
    EXPECT_TRUE(readFile(path) == kAwkwardBytes);
    EXPECT_EQ(viewBytes(view), before);
    // The old file goes with the last handle on it (on Windows it may be
    // seen under another name until then).
    closeFile(view);
    unlockFile(lock);
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"object.lwo"});
}

// A symbolic link to target at link; false when the system makes none.
bool makeLink(const std::string &target, const std::string &link) {
#ifdef _WIN32
    return CreateSymbolicLinkW(fs::u8path(link).wstring().c_str(), fs::u8path(target).wstring().c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
#else
    std::error_code failed;
    fs::create_symlink(fs::u8path(target), fs::u8path(link), failed);
    return !failed;
#endif
}

bool isLink(const std::string &path) {
#ifdef _WIN32
    DWORD attributes = GetFileAttributesW(fs::u8path(path).wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
    return fs::is_symlink(fs::u8path(path));
#endif
}

// A link stays a link: the file it names is replaced.
TEST(Files, SaveFollowsASymbolicLink) {
    TempDir dir;
    const std::string target = dir.file("target.lwo");
    writeFile(target, "old");
    // Wine makes links that Windows programs cannot tell from files.
    if (!makeLink(target, dir.file("link.lwo")) || !isLink(dir.file("link.lwo")))
        GTEST_SKIP() << "this system shows no symbolic links";
    SaveFault fault;
    std::string reason;
    ASSERT_TRUE(save(dir.file("link.lwo"), kAwkwardBytes, fault, reason)) << reason;
    EXPECT_TRUE(isLink(dir.file("link.lwo")));
    EXPECT_TRUE(readFile(target) == kAwkwardBytes);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"link.lwo", "target.lwo"}));
}

TEST(Files, ReadOnlyFileIsRefusedAndLeftAlone) {
    TempDir dir;
    const std::string path = dir.file("kept.lwo");
    writeFile(path, "kept");
    fs::permissions(fs::u8path(path),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    SaveFault fault = SaveFault::None;
    std::string reason;
    EXPECT_FALSE(save(path, "new", fault, reason));
    EXPECT_EQ(fault, SaveFault::ReadOnly);
    EXPECT_EQ(reason, "read-only");
    EXPECT_EQ(readFile(path), "kept");
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"kept.lwo"});
    // Windows removes no read-only file, nor the folder that
    // holds one.
    fs::permissions(fs::u8path(path), fs::perms::owner_write, fs::perm_options::add);
}

#ifdef _WIN32
TEST(Files, SaveKeepsTheFilesAttributes) {
    TempDir dir;
    const std::string path = dir.file("hidden.lwo");
    writeFile(path, "old");
    const std::wstring wide = fs::u8path(path).wstring();
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), kept));
    if ((GetFileAttributesW(wide.c_str()) & kept) != kept)
        GTEST_SKIP() << "this file system keeps no attributes";
    SaveFault fault;
    std::string reason;
    ASSERT_TRUE(save(path, "new", fault, reason)) << reason;
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(GetFileAttributesW(wide.c_str()) & kept, kept);
}
#endif

// A second lock on the file waits, says so once, and is granted
// when the first is given up.
TEST(Files, LockWaitsForItsHolder) {
    TempDir dir;
    const std::string path = dir.file("object.lwo");
    writeFile(path, "bytes");
    std::string reason;
    FileLock first;
    ASSERT_TRUE(lockFile(path, first, nullptr, reason)) << reason;

    static std::promise<void> waiting;
    static std::atomic<int> told{0};
    waiting = std::promise<void>();
    told = 0;
    auto second = std::async(std::launch::async, [&path] {
        FileLock lock;
        std::string why;
        bool locked = lockFile(
            path, lock,
            [](const std::string &) {
                ++told;
                waiting.set_value();
            },
            why);
        return locked && lock.descriptor >= 0;
    });
    // Bounded so that a lock that never waits fails the test
    // instead of hanging it.
    ASSERT_EQ(waiting.get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready);
    unlockFile(first);
    EXPECT_TRUE(second.get());
    EXPECT_EQ(told, 1);
}

} // namespace
