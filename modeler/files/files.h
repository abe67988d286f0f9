// Files as the modeler reads and writes them: a read-only view of a whole
// file, saves that replace a file whole or not at all, locks that keep two
// runs on one object apart, and the temporary files a signal must not leave
// behind. The platform's calls live only behind this header. Paths are the
// user's bytes as given (UTF-8 on Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A whole file, read-only: mapped where the platform can, else read into
// memory. The bytes stay valid, and the file stays open for copySpan, until
// closeFile or the record's end.
struct FileView {
    const uint8_t *data = nullptr;
    size_t size = 0;
    int descriptor = -1; // the open file
    void *mapping = nullptr;
    std::string copy; // the bytes, when the file could not be mapped

    FileView() = default;
    ~FileView();
    FileView(const FileView &) = delete;
    FileView &operator=(const FileView &) = delete;
};

// Opens path for reading. False, with the reason in words, when it is not a
// regular file or cannot be read; larger than maxSize is refused too.
bool openFile(const std::string &path, FileView &file, uint64_t maxSize, std::string &reason);
void closeFile(FileView &file);

// Tells the system the pages of [offset, offset + size) are not needed soon:
// they leave the process's memory and come back from the file if read again.
void releasePages(const FileView &file, size_t offset, size_t size);

// The whole file as bytes; false with the reason.
bool readWholeFile(const std::string &path, std::string &bytes, std::string &reason);

// What a file is like now: two stamps differ when the file was written or
// replaced in between.
struct FileStamp {
    bool exists = false;
    uint64_t identity = 0; // the file's inode (or index) number
    uint64_t size = 0;
    int64_t modified = 0; // nanoseconds
};

FileStamp stampFile(const std::string &path);

inline bool sameStamp(const FileStamp &a, const FileStamp &b) {
    if (a.exists != b.exists) return false;
    return !a.exists || (a.identity == b.identity && a.size == b.size && a.modified == b.modified);
}

// What went wrong in a save.
enum class SaveFault {
    None,
    ReadOnly,    // the target is a file without write permission
    CannotWrite, // anything else; reason says what
};

// A save in progress. For a regular file (or a new one) the bytes go to a
// temporary file beside the target, which commitSave renames over it; a
// device or a FIFO is written directly. A symbolic link is followed, so the
// link stays a link.
struct SaveFile {
    std::string target;    // what the save replaces, links resolved
    std::string temporary; // empty when writing the target directly
    int descriptor = -1;
    bool existed = false; // the target was a regular file: keep its owner and mode
    uint32_t mode = 0;
    uint32_t owner = 0;
    uint32_t group = 0;

    SaveFile() = default;
    ~SaveFile(); // abandons an open save
    SaveFile(const SaveFile &) = delete;
    SaveFile &operator=(const SaveFile &) = delete;
};

bool beginSave(const std::string &path, SaveFile &save, SaveFault &fault, std::string &reason);

// Appends bytes; appends size bytes of the file from offset, without
// reading them into memory where the platform can copy between files.
bool saveBytes(SaveFile &save, const void *bytes, size_t size, std::string &reason);
bool saveSpan(SaveFile &save, const FileView &file, uint64_t offset, uint64_t size, std::string &reason);

// Flushes the bytes to disk, gives the new file the old one's owner, group
// and mode, and puts it in the target's place. On failure the target is as
// it was and the temporary file is gone.
bool commitSave(SaveFile &save, std::string &reason);

// Drops the save: the temporary file is removed, the target left as it was.
void abandonSave(SaveFile &save);

// An exclusive lock on a file, held from reading an object to saving it, so
// that a second run on the same object waits and then reads the first run's
// result. A lock on a file that a save replaced is taken again on the new one.
struct FileLock {
    int descriptor = -1;

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
};

// Takes the lock, waiting for another holder; waiting is called once before
// the wait begins. False, with the reason, when the file cannot be opened; a
// file system without locks is let pass unlocked.
bool lockFile(const std::string &path, FileLock &lock, void (*waiting)(const std::string &path),
              std::string &reason);
void unlockFile(FileLock &lock);

// A new folder in parent, noted for removal on a signal (see below); empty
// when it could not be made.
std::string makeTemporaryFolder(const std::string &parent);

// Paths removed when the program is stopped by SIGINT, SIGTERM, SIGHUP or
// SIGXFSZ, before it exits with the signal's status: temporary files and
// folders of a run. Folders are removed with what is in them.
void removeOnSignal(const std::string &path);
void keepOnSignal(const std::string &path);
