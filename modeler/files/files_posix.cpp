// Files on POSIX systems: bounded reads, saves by rename, flock, and signal
// handlers that only make async-signal-safe calls.
#ifndef _WIN32

#include "modeler/files/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Gives the text for an error number. A code of 0 is read as EIO, so a failure that left errno
// unset still has a reason.
std::string errorText(int code) {
    return std::strerror(code ? code : EIO);
}

// Puts the error's text in reason and returns false, so a failing step can end with "return
// fail(reason, errno)".
bool fail(std::string &reason, int code) {
    reason = errorText(code);
    return false;
}

// Whether a failed open or stat found nothing by the name: the file, or a
// folder on its path, is not there.
bool namesNothing(int code) {
    // ENOTDIR covers a path such as "a/b" where a is a plain file: nothing can be found by that
    // name either.
    return code == ENOENT || code == ENOTDIR;
}

bool writeAll(int descriptor, const uint8_t *bytes, size_t size, std::string &reason) {
    // write may take fewer bytes than asked, so it loops. EINTR is retried, and a return of 0
    // counts as EIO, so the loop cannot spin on a descriptor that takes nothing.
    while (size > 0) {
        ssize_t written = ::write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return fail(reason, written < 0 ? errno : EIO);
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

std::string folderOf(const std::string &path) {
    // "x/y/z" gives "x/y", "/z" gives "/", and "z" with no slash gives ".".
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links to the file they name, which need not exist yet: a
// dangling link gets its file created. False after too many links.
bool followLinks(const std::string &path, std::string &target) {
    target = path;
    // At most 40 hops, then ELOOP. A relative link is read against the folder of the link holding
    // it: "/d/a" pointing to "b" leads to "/d/b".
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        // Stops at the first name that is not a link, or that lstat cannot find. A dangling link's
        // name becomes the target, which the save then creates.
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        std::string link(PATH_MAX, '\0');
        ssize_t length = readlink(target.c_str(), link.data(), link.size());
        if (length < 0) return false;
        link.resize(size_t(length));
        target = link[0] == '/' ? link : folderOf(target) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

mode_t currentUmask() {
    // umask can only be read by setting it, so it is set to 0 and put straight back.
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

// Cleaning up on a signal

namespace {

// A fixed array lets the handler walk the list without allocating or locking. Each slot holds
// either a strdup copy of a path or null.
const int kCleanupSlots = 16;
std::atomic<char *> cleanupPaths[kCleanupSlots];
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE};

// Removes a folder and what is in it with calls a signal handler may make.
void removeTree(const char *path, int depth) {
    // A plain file or a link goes with one unlink. Only when that fails is the path opened as a
    // folder, and O_NOFOLLOW keeps a link from leading the removal elsewhere.
    if (unlink(path) == 0) return;
    int folder = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (folder < 0) return;
    alignas(8) char entries[4096];
    long count;
    // getdents64 is called directly rather than opendir, which may allocate. The entries go into a
    // buffer on the stack, so nothing here needs the heap.
    while ((count = syscall(SYS_getdents64, folder, entries, sizeof entries)) > 0) {
        for (long at = 0; at < count;) {
            auto *entry = reinterpret_cast<struct dirent64 *>(entries + at);
            // The step to the next record is taken before any continue below, so every skip still
            // moves on.
            at += entry->d_reclen;
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            // Files are unlinked first, then empty folders are removed. Once depth is past 4, a
            // name unlink cannot remove is left, which bounds the recursion and its stack.
            if (unlinkat(folder, name, 0) == 0 || depth > 4) continue;
            if (unlinkat(folder, name, AT_REMOVEDIR) == 0) continue;
            // A folder with something in it: go down by its path.
            char inner[PATH_MAX];
            size_t length = std::strlen(path), nameLength = std::strlen(name);
            // A child path that would not fit in PATH_MAX bytes is skipped and left in place.
            if (length + 1 + nameLength >= sizeof inner) continue;
            std::memcpy(inner, path, length);
            inner[length] = '/';
            std::memcpy(inner + length + 1, name, nameLength + 1);
            removeTree(inner, depth + 1);
        }
    }
    close(folder);
    // This succeeds only if everything inside was removed; otherwise the folder stays.
    rmdir(path);
}

void cleanUpAndDie(int signal) {
    // Every noted path is removed, whether it is a file or a folder.
    for (std::atomic<char *> &slot : cleanupPaths)
        if (char *path = slot.load()) removeTree(path, 0);
    // The default action is restored and the signal is raised again, so the process ends with the
    // signal's own status. The signal is blocked while its handler runs, so it arrives once the
    // handler returns.
    std::signal(signal, SIG_DFL);
    raise(signal);
}

void installHandlers() {
    // Runs once per process; later calls return at once.
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int signal : kCleanupSignals) {
        struct sigaction action {};
        sigaction(signal, nullptr, &action);
        if (action.sa_handler == SIG_IGN) continue; // as under nohup: keep ignoring it
        action = {};
        action.sa_handler = cleanUpAndDie;
        sigemptyset(&action.sa_mask);
        // All five signals are blocked while the handler runs, so a second signal cannot cut a
        // cleanup short.
        for (int other : kCleanupSignals)
            sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
}

} // namespace

// Holds off the signals that clean up while a temporary file or folder is
// made and noted, so that none is made without being noted.
struct SignalsHeld {
    // Holds the mask from before construction; the destructor puts it back.
    sigset_t before;
    SignalsHeld() {
        installHandlers();
        sigset_t held;
        sigemptyset(&held);
        for (int signal : kCleanupSignals)
            sigaddset(&held, signal);
        // A signal sent now stays pending until the destructor runs. It then finds the new path
        // already noted.
        sigprocmask(SIG_BLOCK, &held, &before);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before, nullptr); }
};

void removeOnSignal(const std::string &path) {
    installHandlers();
    // The copy is owned by its slot until keepOnSignal frees it. compare_exchange claims only a
    // slot that is still empty, so two callers never take the same one.
    char *copy = strdup(path.c_str());
    for (std::atomic<char *> &slot : cleanupPaths) {
        char *empty = nullptr;
        if (slot.compare_exchange_strong(empty, copy)) return;
    }
    std::free(copy); // more at once than a run makes: not cleaned up on a signal
}

void keepOnSignal(const std::string &path) {
    for (std::atomic<char *> &slot : cleanupPaths) {
        char *held = slot.load();
        // Matches by text and acts on the first matching slot only.
        if (!held || path != held) continue;
        // The copy is freed only if this call emptied the slot, so a handler never reads freed
        // memory.
        if (slot.compare_exchange_strong(held, nullptr)) std::free(held);
        return;
    }
}

void removeTemporaryFolder(const std::string &path) {
    // The folder is removed before it is forgotten, so a signal arriving during the removal still
    // finishes the job.
    removeTree(path.c_str(), 0);
    keepOnSignal(path);
}

// Reading

namespace {

int64_t nanoseconds(const struct timespec &time) {
    // For example, 2 s and 5 ns give 2000000005.
    return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileIdentity identityOf(const struct stat &info) {
    FileIdentity identity;
    identity.device = uint64_t(info.st_dev);
    identity.inode = uint64_t(info.st_ino);
    identity.size = uint64_t(info.st_size);
    identity.modified = nanoseconds(info.st_mtim);
    // The change time also moves when permissions or owner change, even when the bytes and
    // modification time do not.
    identity.changed = nanoseconds(info.st_ctim);
    return identity;
}

// Opens path for reading without waiting for a FIFO's writer or a device,
// and tells what it is; the descriptor blocks again once it is known to be
// a regular file. -1 with the reason otherwise.
int openRegular(const std::string &path, struct stat &info, std::string &reason, bool &missing) {
    // O_NONBLOCK makes opening a FIFO with no writer return at once. O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        // Only a failed open sets missing; a file that opens but is refused later leaves it false.
        missing = namesNothing(errno);
        fail(reason, errno);
        return -1;
    }
    if (fstat(descriptor, &info) != 0) {
        fail(reason, errno);
        close(descriptor);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a regular file";
        close(descriptor);
        return -1;
    }
    int flags = fcntl(descriptor, F_GETFL);
    // The descriptor goes back to blocking once the file is known to be regular. If F_GETFL fails,
    // the flags are left as they were.
    if (flags >= 0) fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    return descriptor;
}

// Reads up to size bytes at offset, and at least needed of them; read says
// how many. False with the reason, "cut short" when the file ends before.
bool readAt(int descriptor, uint64_t offset, uint8_t *bytes, size_t size, size_t needed, size_t &read,
            std::string &reason) {
    for (read = 0; read < size;) {
        // pread leaves the descriptor's position alone. The loop stops at the end of the file (a
        // count of 0) or once size bytes are in.
        ssize_t count = pread(descriptor, bytes + read, size - read, off_t(offset + read));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return fail(reason, errno);
        if (count == 0) break;
        read += size_t(count);
    }
    // A window read may ask for 65536 bytes but need only 100. If the file ends after 3000 bytes,
    // that is success with read set to 3000.
    if (read >= needed) return true;
    reason = "the file is shorter than when it was read";
    return false;
}

bool readAt(int descriptor, uint64_t offset, uint8_t *bytes, size_t size, std::string &reason) {
    size_t read;
    // Asks for exactly size bytes and needs every one of them.
    return readAt(descriptor, offset, bytes, size, size, read, reason);
}

} // namespace

FileView::~FileView() {
    closeFile(*this);
}

void closeFile(FileView &file) {
    // Every field is reset, so openFile or holdBytes can reuse the view.
    if (file.descriptor >= 0) close(file.descriptor);
    file.descriptor = -1;
    file.path.clear();
    file.size = 0;
    file.identity = FileIdentity();
    file.copy.clear();
}

void holdBytes(FileView &file, std::string bytes) {
    closeFile(file);
    file.copy = std::move(bytes);
    // A descriptor of -1, as set by closeFile, marks the view as held in memory.
    file.size = file.copy.size();
}

bool openFile(const std::string &path, FileView &file, uint64_t maxSize, std::string &reason, bool *missing) {
    closeFile(file);
    struct stat info;
    bool nothingThere = false;
    int descriptor = openRegular(path, info, reason, nothingThere);
    if (missing) *missing = nothingThere;
    if (descriptor < 0) return false;
    // The size is checked at open only; later reads are bounded by the size recorded here.
    if (uint64_t(info.st_size) > maxSize) {
        close(descriptor);
        reason = "larger than a file of this kind can be";
        return false;
    }
    file.path = path;
    file.descriptor = descriptor;
    file.size = uint64_t(info.st_size);
    file.identity = identityOf(info);
    return true;
}

bool sameAsOpened(const FileView &file) {
    if (file.descriptor < 0) return true;
    struct stat held, named;
    // Two checks must both pass. The held descriptor's full identity, change time included, must
    // be unchanged, and the path must still name that inode; a save by rename fails the second.
    if (fstat(file.descriptor, &held) != 0 || stat(file.path.c_str(), &named) != 0) return false;
    return sameIdentity(identityOf(held), file.identity) && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

const uint8_t *readSpan(SpanReader &reader, uint64_t offset, uint64_t size, std::string &reason) {
    const FileView &file = *reader.file;
    // This bound cannot overflow, unlike offset + size. For example, offset 90 and size 20 in a
    // 100-byte file fails because 20 > 10.
    if (offset > file.size || size > file.size - offset) {
        reason = "a span outside the file read";
        return nullptr;
    }
    if (file.descriptor < 0) return reinterpret_cast<const uint8_t *>(file.copy.data()) + offset;
    const uint64_t kWindow = reader.windowSize;
    uint64_t windowEnd = reader.windowStart + reader.window.size();
    // A hit needs the whole span inside the window. For example, with a window at 90000 holding
    // 10000 bytes, offset 90100 and size 50 returns a pointer 100 bytes in.
    if (offset >= reader.windowStart && offset <= windowEnd && size <= windowEnd - offset)
        return reinterpret_cast<const uint8_t *>(reader.window.data()) + (offset - reader.windowStart);
    // A span larger than the window gets its own buffer and leaves the window intact. A windowSize
    // of 0 makes every non-empty span do this.
    bool alone = size > kWindow;
    std::string &buffer = alone ? reader.large : reader.window;
    // The window reads past the span up to windowSize or the end of the file. For example, offset
    // 90000 in a 100000-byte file with windowSize 65536 fills 10000 bytes.
    buffer.resize(size_t(alone ? size : std::min(kWindow, file.size - offset)));
    if (!alone) reader.windowStart = offset;
    uint8_t *bytes = reinterpret_cast<uint8_t *>(buffer.data());
    size_t read;
    if (!readAt(file.descriptor, offset, bytes, buffer.size(), size_t(size), read, reason)) {
        // After a failure the buffer is cleared, so a failed window never produces a later hit.
        buffer.clear();
        return nullptr;
    }
    // The buffer is cut to what was read, which is at least size.
    buffer.resize(read);
    return reinterpret_cast<const uint8_t *>(buffer.data());
}

bool readWholeFile(const std::string &path, uint64_t maxSize, std::string &bytes, std::string &reason) {
    bytes.clear();
    // Without O_NONBLOCK, a FIFO waits for a writer and is then read to its end, so pipes work
    // here.
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return fail(reason, errno);
    struct stat info;
    bool ok = fstat(descriptor, &info) == 0;
    // errno is saved right after fstat, before any later call can change it.
    int code = errno;
    if (ok && S_ISDIR(info.st_mode)) {
        close(descriptor);
        reason = "a folder, not a file";
        return false;
    }
    // Space is reserved only when the size is known and allowed; pipes grow as they are read.
    if (ok && S_ISREG(info.st_mode) && uint64_t(info.st_size) <= maxSize) bytes.reserve(size_t(info.st_size));
    char buffer[1 << 16];
    while (ok) {
        ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            ok = false;
            code = errno;
        }
        if (count <= 0) break;
        // The limit is checked before appending. For example, with maxSize 100000 and 65536 bytes
        // held, another 65536 makes 131072, which is refused.
        if (uint64_t(bytes.size()) + uint64_t(count) > maxSize) {
            close(descriptor);
            bytes.clear();
            reason = "larger than " + std::to_string(maxSize) + " bytes";
            return false;
        }
        bytes.append(buffer, size_t(count));
    }
    close(descriptor);
    // Returns true on success; otherwise fail sets the reason from the saved code.
    return ok || fail(reason, code);
}

bool readRegularFile(const std::string &path, uint64_t maxSize, std::string &bytes, bool &tooLarge,
                     std::string &reason) {
    bytes.clear();
    tooLarge = false;
    struct stat info;
    bool missing;
    int descriptor = openRegular(path, info, reason, missing);
    if (descriptor < 0) return false;
    // The size is checked again by what is read: the file may grow meanwhile.
    tooLarge = uint64_t(info.st_size) > maxSize;
    char buffer[1 << 16];
    while (!tooLarge) {
        ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            fail(reason, errno);
            close(descriptor);
            return false;
        }
        if (count == 0) break;
        // The check happens before each append, so bytes never holds more than maxSize.
        tooLarge = bytes.size() + size_t(count) > maxSize;
        if (!tooLarge) bytes.append(buffer, size_t(count));
    }
    close(descriptor);
    if (!tooLarge) return true;
    bytes.clear();
    reason = "larger than " + std::to_string(maxSize) + " bytes";
    return false;
}

FileStamp stampFile(const std::string &path) {
    FileStamp stamp;
    struct stat info;
    // stat follows links, so a dangling link is reported as missing.
    if (stat(path.c_str(), &info) != 0) {
        stamp.missing = namesNothing(errno);
        return stamp;
    }
    stamp.exists = true;
    stamp.device = uint64_t(info.st_dev);
    stamp.identity = uint64_t(info.st_ino);
    stamp.size = uint64_t(info.st_size);
    stamp.modified = nanoseconds(info.st_mtim);
    return stamp;
}

// Saving

SaveFile::~SaveFile() {
    abandonSave(*this);
}

// Safe to call more than once: every step checks or resets what it undoes.
void abandonSave(SaveFile &save) {
    if (save.descriptor >= 0) close(save.descriptor);
    save.descriptor = -1;
    if (save.temporary.empty()) return;
    unlink(save.temporary.c_str());
    keepOnSignal(save.temporary);
    save.temporary.clear();
}

// Opens a device or FIFO for writing in place; it cannot be replaced.
static bool beginDirect(SaveFile &save, std::string &reason) {
    // The device or FIFO is opened without O_CREAT or O_TRUNC, and bytes are written from its
    // start.
    save.descriptor = open(save.target.c_str(), O_WRONLY | O_CLOEXEC);
    return save.descriptor >= 0 || fail(reason, errno);
}

// The pattern of a temporary name beside target: ".NAME.XXXXXX", the name
// cut (at a character's start) where that would pass the folder's limit.
static std::string temporaryPattern(const std::string &target) {
    std::string folder = folderOf(target);
    size_t slash = target.rfind('/');
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // If pathconf fails (it returns -1) or gives 8 or less, the limit is taken as 255. The 8 bytes
    // are the "." and ".XXXXXX" that the pattern adds.
    long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    size_t room = size_t(limit > 8 ? limit : 255) - 8;
    if (name.size() > room) {
        size_t cut = room;
        // Steps back over UTF-8 continuation bytes (10xxxxxx), so the cut never splits a
        // character. For example, a 260-byte name under a 255 limit keeps at most 247 bytes.
        while (cut > 0 && (uint8_t(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    std::string prefix = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    // For example, "/d/model" gives "/d/.model.XXXXXX", and mkostemp fills in the Xs.
    return prefix + "." + name + ".XXXXXX";
}

static bool beginTemporary(SaveFile &save, std::string &reason) {
    std::string name = temporaryPattern(save.target);
    SignalsHeld held;
    // mkostemp creates the file exclusively, so a link planted at the name
    // is never followed.
    int descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) return fail(reason, errno);
    save.descriptor = descriptor;
    save.temporary = name;
    // Noted while signals are still held by held, so no signal falls between creating the file and
    // noting it.
    removeOnSignal(name);
    return true;
}

// Gives the new file the target's owner and group where they are not this
// user's own: a rename cannot keep them. Refused when this user may not.
static bool takeOwner(SaveFile &save, SaveFault &fault, std::string &reason) {
    // Nothing to do when the file already belongs to the caller's effective user and group, which
    // is what mkostemp gives it.
    if (save.owner == geteuid() && save.group == getegid()) return true;
    if (fchown(save.descriptor, save.owner, save.group) == 0) return true;
    int code = errno;
    // The temporary file is removed before the failure is reported, so nothing is left behind.
    abandonSave(save);
    if (code != EPERM) return fail(reason, code);
    fault = SaveFault::OwnerNotKept;
    reason = "it belongs to another user or group, which a save by this user would not keep";
    return false;
}

std::string makeTemporaryFolder(const std::string &parent) {
    // mkdtemp replaces the Xs and makes the folder with mode 0700.
    std::string pattern = parent + "/sorvex-XXXXXX";
    SignalsHeld held;
    if (!mkdtemp(pattern.data())) return "";
    removeOnSignal(pattern);
    return pattern;
}

bool beginSave(const std::string &path, SaveFile &save, SaveFault &fault, std::string &reason) {
    // Any earlier save in this object is dropped first, so a SaveFile can be reused.
    abandonSave(save);
    // The default fault for every failure below that does not set one of its own.
    fault = SaveFault::CannotWrite;
    if (path.empty()) {
        reason = "no file name";
        return false;
    }
    if (!followLinks(path, save.target)) return fail(reason, errno);
    struct stat info;
    save.existed = false;
    // Only ENOENT means a new file. existed stays false, so commitSave applies the umask mode.
    if (stat(save.target.c_str(), &info) != 0) {
        if (errno != ENOENT) return fail(reason, errno);
        return beginTemporary(save, reason);
    }
    if (S_ISDIR(info.st_mode)) {
        reason = "a folder, not a file";
        return false;
    }
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode))
        return beginDirect(save, reason);
    if (!S_ISREG(info.st_mode)) {
        reason = "not a regular file";
        return false;
    }
    // The target counts as read-only if it has no write bits at all, or if access reports EACCES.
    // Other access failures are left for the temporary file's creation to report.
    if ((info.st_mode & 0222) == 0 || (access(save.target.c_str(), W_OK) != 0 && errno == EACCES)) {
        fault = SaveFault::ReadOnly;
        reason = "read-only";
        return false;
    }
    save.existed = true;
    // 07777 keeps the setuid, setgid and sticky bits as well as the permissions.
    save.mode = info.st_mode & 07777;
    save.owner = info.st_uid;
    save.group = info.st_gid;
    // The temporary file comes first, because fchown needs its descriptor.
    return beginTemporary(save, reason) && takeOwner(save, fault, reason);
}

bool saveBytes(SaveFile &save, const void *bytes, size_t size, std::string &reason) {
    return writeAll(save.descriptor, static_cast<const uint8_t *>(bytes), size, reason);
}

bool saveSpan(SaveFile &save, const FileView &file, uint64_t offset, uint64_t size, std::string &reason) {
    // The same bound as in readSpan, written so it cannot overflow.
    if (offset > file.size || size > file.size - offset) {
        reason = "a span outside the file read";
        return false;
    }
    if (file.descriptor < 0)
        return writeAll(save.descriptor, reinterpret_cast<const uint8_t *>(file.copy.data()) + offset,
                        size_t(size), reason);
#ifdef __linux__
    // Copied between the files by the kernel: the bytes never enter this
    // process's memory.
    while (size > 0) {
        // from is rebuilt on each pass, so the view's descriptor position never moves. The null
        // output offset writes at the save's position, in order with saveBytes.
        loff_t from = loff_t(offset);
        ssize_t copied = copy_file_range(file.descriptor, &from, save.descriptor, nullptr, size, 0);
        if (copied < 0 && errno == EINTR) continue;
        // A return of 0 means the source ended before size bytes were copied.
        if (copied == 0) {
            reason = "the file is shorter than when it was read";
            return false;
        }
        if (copied < 0) break; // not between these files: copy through memory
        offset += uint64_t(copied);
        size -= uint64_t(copied);
    }
#endif
    std::string buffer;
    while (size > 0) {
        // Copies in steps of at most 1 MiB, which bounds the buffer for large spans.
        uint64_t step = std::min<uint64_t>(size, 1 << 20);
        buffer.resize(size_t(step));
        if (!readAt(file.descriptor, offset, reinterpret_cast<uint8_t *>(buffer.data()), size_t(step),
                    reason) ||
            !writeAll(save.descriptor, reinterpret_cast<const uint8_t *>(buffer.data()), size_t(step),
                      reason))
            return false;
        offset += step;
        size -= step;
    }
    return true;
}

bool commitSave(SaveFile &save, std::string &reason) {
    // A direct write has nothing to rename, so the close is the commit, and its error is the
    // save's error.
    if (save.temporary.empty()) {
        int code = close(save.descriptor) == 0 ? 0 : errno;
        save.descriptor = -1;
        return code == 0 || fail(reason, code);
    }
    // fsync comes before the rename, so the name never points at bytes not yet on disk. Without
    // existed, the mode is 0666 minus the umask: 022 gives 0644, not mkostemp's 0600.
    int code = fsync(save.descriptor) == 0 ? 0 : errno;
    // The mode last: a change of owner (in beginSave) may have cut it.
    if (code == 0 && fchmod(save.descriptor, save.existed ? save.mode : 0666 & ~currentUmask()) != 0)
        code = errno;
    if (close(save.descriptor) != 0 && code == 0) code = errno;
    save.descriptor = -1;
    // rename swaps the file in one step, so readers of the target see either the old file or the
    // new one.
    if (code == 0 && rename(save.temporary.c_str(), save.target.c_str()) != 0) code = errno;
    if (code != 0) {
        abandonSave(save);
        return fail(reason, code);
    }
    // The temporary name is now the target, so it must not be removed on a signal.
    keepOnSignal(save.temporary);
    save.temporary.clear();
    return true;
}

// Locks

FileLock::~FileLock() {
    unlockFile(*this);
}

void unlockFile(FileLock &lock) {
    // Closing the descriptor drops the flock.
    if (lock.descriptor >= 0) close(lock.descriptor);
    lock.descriptor = -1;
}

static bool sameFile(int descriptor, const std::string &path) {
    struct stat held, named;
    return fstat(descriptor, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

bool lockFile(const std::string &path, FileLock &lock, void (*waiting)(const std::string &path),
              std::string &reason) {
    // Any lock this object already holds is released before a new one is taken.
    unlockFile(lock);
    bool told = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // O_RDONLY is enough for flock, and O_NONBLOCK keeps a FIFO from waiting at open.
        int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (descriptor < 0) return fail(reason, errno);
        struct stat info;
        if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) { // reading it says what it is
            close(descriptor);
            return true;
        }
        // The non-blocking try first tells whether another holder exists, so waiting is called
        // only then, and only once across attempts.
        int result = flock(descriptor, LOCK_EX | LOCK_NB);
        if (result != 0 && errno == EWOULDBLOCK) {
            if (!told && waiting) waiting(path);
            told = true;
            // Then waits for the lock, retrying when a signal interrupts.
            while ((result = flock(descriptor, LOCK_EX)) != 0 && errno == EINTR) {
            }
        }
        if (result != 0) { // no locks here: go on unlocked
            close(descriptor);
            return true;
        }
        // The holder may have saved a new file in the path's place.
        if (sameFile(descriptor, path)) {
            // The path still names the locked inode, so the lock is kept.
            lock.descriptor = descriptor;
            return true;
        }
        // The holder replaced the file, so this lock is on the old one. The next attempt opens the
        // new file, for up to 100 tries.
        close(descriptor);
    }
    reason = "the file keeps being replaced";
    return false;
}

// A trial file

bool tryWriting(const std::string &folder, uint64_t size, std::string &reason) {
    // A hidden name beside the folder's other files; mkostemp fills in the Xs.
    std::string name = folder + "/.sorvex-trial.XXXXXX";
    int descriptor;
    {
        SignalsHeld held;
        descriptor = mkostemp(name.data(), O_CLOEXEC);
        if (descriptor < 0) return fail(reason, errno);
        removeOnSignal(name);
    }
    // A file size limit makes the write fail rather than stop the program.
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // With SIGXFSZ ignored, a write past the file size limit fails with an error rather than
    // ending the process. The previous action is kept to restore it.
    sigaction(SIGXFSZ, &ignore, &before);
    static const uint8_t zeros[4096] = {};
    bool ok = true;
    for (uint64_t left = size; ok && left > 0;) {
        // Zeros are written in 4096-byte steps. For example, 10000 bytes go as 4096, 4096 and
        // 1808.
        size_t step = size_t(std::min<uint64_t>(left, sizeof zeros));
        ok = writeAll(descriptor, zeros, step, reason);
        left -= step;
    }
    // EINVAL means this file cannot be synced, which does not count as a failure.
    if (ok && fsync(descriptor) != 0 && errno != EINVAL) ok = fail(reason, errno);
    sigaction(SIGXFSZ, &before, nullptr);
    close(descriptor);
    // The trial file is removed before it is forgotten for signals, as in removeTemporaryFolder.
    unlink(name.c_str());
    keepOnSignal(name);
    return ok;
}

#endif
