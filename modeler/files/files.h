// Files as the modeler reads and writes them: a read-only view of a whole
// file, saves that replace a file whole or not at all, locks that keep two
// runs on one object apart, and the temporary files a signal must not leave
// behind. The platform's calls live only behind this header. Paths are the
// user's bytes as given (UTF-8 on Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What a file was when it was opened: a file written, cut, replaced or
// given other permissions since has another identity.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0; // the file's inode (or index) number
    uint64_t size = 0;
    int64_t modified = 0; // nanoseconds
    int64_t changed = 0;  // the inode's change time, nanoseconds (0 where the system has none)
};

inline bool sameIdentity(const FileIdentity &a, const FileIdentity &b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modified == b.modified &&
           a.changed == b.changed;
}

// A whole file, read-only, held open with its identity from the moment it
// was opened. Its bytes are read on demand with bounded reads (readSpan):
// a file cut short meanwhile gives an error, never a fault. A view may
// instead hold its bytes in memory (copy, no descriptor): then nothing is
// read from a file and it never changes.
struct FileView {
    std::string path; // as opened; empty for bytes in memory
    int descriptor = -1;
    uint64_t size = 0;
    FileIdentity identity;
    std::string copy; // the bytes, for a view held in memory

    FileView() = default;
    ~FileView();
    FileView(const FileView &) = delete;
    FileView &operator=(const FileView &) = delete;
};

// Opens path for reading without blocking on a FIFO or a device. False,
// with the reason in words, when it is not a regular file or cannot be
// read; larger than maxSize is refused too. missing, when given, says
// whether the path names nothing at all.
bool openFile(const std::string &path, FileView &file, uint64_t maxSize, std::string &reason,
              bool *missing = nullptr);
void closeFile(FileView &file);

// A view of bytes in memory.
void holdBytes(FileView &file, std::string bytes);

// Whether the file is still the one opened, as it was: the path still names
// it, and its size and times are unchanged. Always true for bytes in memory.
bool sameAsOpened(const FileView &file);

// Reads spans of a view: short ones through a window, so that many small
// chunks side by side cost few reads, long ones into a buffer of their own.
struct SpanReader {
    const FileView *file = nullptr;
    uint64_t windowSize = 1 << 16; // 0 reads each span alone, as scattered reads want
    std::string window;
    uint64_t windowStart = 0;
    std::string large;
};

// The bytes [offset, offset + size) of the view, valid until the next read
// through reader. Null, with the reason, when the file holds fewer bytes
// there now (it was cut short) or cannot be read. May throw std::bad_alloc.
const uint8_t *readSpan(SpanReader &reader, uint64_t offset, uint64_t size, std::string &reason);

// The whole file as bytes, a pipe's too, up to maxSize bytes; false with
// the reason ("larger than N bytes" past it).
bool readWholeFile(const std::string &path, uint64_t maxSize, std::string &bytes, std::string &reason);

// A regular file of at most maxSize bytes, read without blocking on a FIFO
// or a device. False with the reason; tooLarge tells the one case apart.
bool readRegularFile(const std::string &path, uint64_t maxSize, std::string &bytes, bool &tooLarge,
                     std::string &reason);

// What a file is like now: two stamps differ when the file was written or
// replaced in between.
struct FileStamp {
    bool exists = false;
    bool missing = false;  // nothing has the name (the file, or a folder on its path, is not there)
    uint64_t device = 0;   // the file system it is on (the volume's serial number on Windows)
    uint64_t identity = 0; // the file's inode (or index) number
    uint64_t size = 0;
    int64_t modified = 0; // nanoseconds
};

FileStamp stampFile(const std::string &path);

// Whether two stamps are of one file, whatever names lead to it (links).
inline bool sameFile(const FileStamp &a, const FileStamp &b) {
    return a.exists && b.exists && a.device == b.device && a.identity == b.identity;
}

inline bool sameStamp(const FileStamp &a, const FileStamp &b) {
    if (a.exists != b.exists) return false;
    return !a.exists || (a.identity == b.identity && a.size == b.size && a.modified == b.modified);
}

// What went wrong in a save.
enum class SaveFault {
    None,
    ReadOnly,     // the target is a file without write permission
    OwnerNotKept, // the target belongs to someone this user cannot give a new file to
    CannotWrite,  // anything else; reason says what
};

// A save in progress. For a regular file (or a new one) the bytes go to a
// temporary file beside the target, which commitSave renames over it; a
// temporary name is at most 8 bytes longer than the target's (shorter
// where the target's name is near the system's limit); a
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

// A regular file that this user could not give back its owner and group
// (as a rename would not keep them) is refused with OwnerNotKept, before
// anything is written.
bool beginSave(const std::string &path, SaveFile &save, SaveFault &fault, std::string &reason);

// Appends bytes; appends size bytes of the file from offset, read from the
// open file (never through its path), without passing them through memory
// where the platform can copy between files. A file cut short fails.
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
// file system without locks, and a file that is not a regular file (never
// opened in a way that blocks), are let pass unlocked.
bool lockFile(const std::string &path, FileLock &lock, void (*waiting)(const std::string &path),
              std::string &reason);
void unlockFile(FileLock &lock);

// A new folder in parent, noted for removal on a signal (see below); empty
// when it could not be made.
std::string makeTemporaryFolder(const std::string &parent);

// Paths removed when the program is stopped by SIGINT, SIGTERM, SIGHUP,
// SIGXFSZ or SIGPIPE, before it exits with the signal's status: temporary
// files and folders of a run. Folders are removed with what is in them.
void removeOnSignal(const std::string &path);
void keepOnSignal(const std::string &path);

// Removes a folder made by makeTemporaryFolder, with what is in it, and
// forgets it for signals. It allocates nothing on POSIX systems, so a
// program short of memory still leaves no folder behind.
void removeTemporaryFolder(const std::string &path);

// Whether a file of size bytes can be written in folder now: one is made
// under a temporary name and removed again. False with the reason (no
// space, a file size limit, no permission). A file size limit fails the
// write instead of stopping the program.
bool tryWriting(const std::string &folder, uint64_t size, std::string &reason);
