// Files on POSIX systems: mmap, rename, flock, and signal handlers that only
// make async-signal-safe calls.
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
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::string errorText(int code) {
    return std::strerror(code ? code : EIO);
}

bool fail(std::string &reason, int code) {
    reason = errorText(code);
    return false;
}

bool writeAll(int descriptor, const uint8_t *bytes, size_t size, std::string &reason) {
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
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links to the file they name, which need not exist yet: a
// dangling link gets its file created. False after too many links.
bool followLinks(const std::string &path, std::string &target) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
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
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

// Cleaning up on a signal

namespace {

const int kCleanupSlots = 16;
std::atomic<char *> cleanupPaths[kCleanupSlots];
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

// Removes a folder and what is in it with calls a signal handler may make.
void removeTree(const char *path, int depth) {
    if (unlink(path) == 0) return;
    int folder = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (folder < 0) return;
    alignas(8) char entries[4096];
    long count;
    while ((count = syscall(SYS_getdents64, folder, entries, sizeof entries)) > 0) {
        for (long at = 0; at < count;) {
            auto *entry = reinterpret_cast<struct dirent64 *>(entries + at);
            at += entry->d_reclen;
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            if (unlinkat(folder, name, 0) == 0 || depth > 4) continue;
            if (unlinkat(folder, name, AT_REMOVEDIR) == 0) continue;
            // A folder with something in it: go down by its path.
            char inner[PATH_MAX];
            size_t length = std::strlen(path), nameLength = std::strlen(name);
            if (length + 1 + nameLength >= sizeof inner) continue;
            std::memcpy(inner, path, length);
            inner[length] = '/';
            std::memcpy(inner + length + 1, name, nameLength + 1);
            removeTree(inner, depth + 1);
        }
    }
    close(folder);
    rmdir(path);
}

void cleanUpAndDie(int signal) {
    for (std::atomic<char *> &slot : cleanupPaths)
        if (char *path = slot.load()) removeTree(path, 0);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

void installHandlers() {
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
        for (int other : kCleanupSignals)
            sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
}

} // namespace

// Holds off the signals that clean up while a temporary file or folder is
// made and noted, so that none is made without being noted.
struct SignalsHeld {
    sigset_t before;
    SignalsHeld() {
        installHandlers();
        sigset_t held;
        sigemptyset(&held);
        for (int signal : kCleanupSignals)
            sigaddset(&held, signal);
        sigprocmask(SIG_BLOCK, &held, &before);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before, nullptr); }
};

void removeOnSignal(const std::string &path) {
    installHandlers();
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
        if (!held || path != held) continue;
        if (slot.compare_exchange_strong(held, nullptr)) std::free(held);
        return;
    }
}

// Reading

FileView::~FileView() {
    closeFile(*this);
}

void closeFile(FileView &file) {
    if (file.mapping) munmap(file.mapping, file.size);
    if (file.descriptor >= 0) close(file.descriptor);
    file.mapping = nullptr;
    file.descriptor = -1;
    file.data = nullptr;
    file.size = 0;
    file.copy.clear();
}

bool openFile(const std::string &path, FileView &file, uint64_t maxSize, std::string &reason) {
    closeFile(file);
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return fail(reason, errno);
    file.descriptor = descriptor;
    struct stat info;
    if (fstat(descriptor, &info) != 0) return fail(reason, errno);
    if (S_ISDIR(info.st_mode)) {
        reason = "a folder, not a file";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "not a regular file";
        return false;
    }
    if (uint64_t(info.st_size) > maxSize) {
        reason = "larger than a file of this kind can be";
        return false;
    }
    file.size = size_t(info.st_size);
    if (file.size == 0) return true;
    void *mapping = mmap(nullptr, file.size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (mapping != MAP_FAILED) {
        file.mapping = mapping;
        file.data = static_cast<const uint8_t *>(mapping);
        return true;
    }
    // Some file systems cannot map: read the bytes instead.
    file.copy.resize(file.size);
    size_t done = 0;
    while (done < file.size) {
        ssize_t count = pread(descriptor, file.copy.data() + done, file.size - done, off_t(done));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return fail(reason, count < 0 ? errno : EIO);
        done += size_t(count);
    }
    file.data = reinterpret_cast<const uint8_t *>(file.copy.data());
    return true;
}

void releasePages(const FileView &file, size_t offset, size_t size) {
    if (!file.mapping || offset >= file.size) return;
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    size = std::min(size, file.size - offset);
    size_t first = (offset + page - 1) / page * page;
    size_t end = (offset + size) / page * page;
    if (end > first) madvise(static_cast<uint8_t *>(file.mapping) + first, end - first, MADV_DONTNEED);
}

bool readWholeFile(const std::string &path, std::string &bytes, std::string &reason) {
    bytes.clear();
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return fail(reason, errno);
    struct stat info;
    bool ok = fstat(descriptor, &info) == 0;
    int code = errno;
    if (ok && S_ISDIR(info.st_mode)) {
        close(descriptor);
        reason = "a folder, not a file";
        return false;
    }
    if (ok && S_ISREG(info.st_mode)) bytes.reserve(size_t(info.st_size));
    char buffer[1 << 16];
    while (ok) {
        ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            ok = false;
            code = errno;
        }
        if (count <= 0) break;
        bytes.append(buffer, size_t(count));
    }
    close(descriptor);
    return ok || fail(reason, code);
}

FileStamp stampFile(const std::string &path) {
    FileStamp stamp;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return stamp;
    stamp.exists = true;
    stamp.identity = uint64_t(info.st_ino);
    stamp.size = uint64_t(info.st_size);
    stamp.modified = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

// Saving

SaveFile::~SaveFile() {
    abandonSave(*this);
}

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
    save.descriptor = open(save.target.c_str(), O_WRONLY | O_CLOEXEC);
    return save.descriptor >= 0 || fail(reason, errno);
}

static bool beginTemporary(SaveFile &save, std::string &reason) {
    std::string name = save.target + ".XXXXXX.tmp";
    SignalsHeld held;
    // mkostemps creates the file exclusively, so a link planted at the name
    // is never followed.
    int descriptor = mkostemps(name.data(), 4, O_CLOEXEC);
    if (descriptor < 0) return fail(reason, errno);
    save.descriptor = descriptor;
    save.temporary = name;
    removeOnSignal(name);
    return true;
}

std::string makeTemporaryFolder(const std::string &parent) {
    std::string pattern = parent + "/sorvex-XXXXXX";
    SignalsHeld held;
    if (!mkdtemp(pattern.data())) return "";
    removeOnSignal(pattern);
    return pattern;
}

bool beginSave(const std::string &path, SaveFile &save, SaveFault &fault, std::string &reason) {
    abandonSave(save);
    fault = SaveFault::CannotWrite;
    if (path.empty()) {
        reason = "no file name";
        return false;
    }
    if (!followLinks(path, save.target)) return fail(reason, errno);
    struct stat info;
    save.existed = false;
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
    if ((info.st_mode & 0222) == 0 || (access(save.target.c_str(), W_OK) != 0 && errno == EACCES)) {
        fault = SaveFault::ReadOnly;
        reason = "read-only";
        return false;
    }
    save.existed = true;
    save.mode = info.st_mode & 07777;
    save.owner = info.st_uid;
    save.group = info.st_gid;
    return beginTemporary(save, reason);
}

bool saveBytes(SaveFile &save, const void *bytes, size_t size, std::string &reason) {
    return writeAll(save.descriptor, static_cast<const uint8_t *>(bytes), size, reason);
}

bool saveSpan(SaveFile &save, const FileView &file, uint64_t offset, uint64_t size, std::string &reason) {
    if (offset > file.size || size > file.size - offset) {
        reason = "a span outside the file read";
        return false;
    }
#ifdef __linux__
    // Copied between the files by the kernel: the bytes never enter this
    // process's memory.
    while (size > 0 && file.descriptor >= 0) {
        loff_t from = loff_t(offset);
        ssize_t copied = copy_file_range(file.descriptor, &from, save.descriptor, nullptr, size, 0);
        if (copied < 0 && errno == EINTR) continue;
        if (copied <= 0) break; // not between these files: write from memory
        offset += uint64_t(copied);
        size -= uint64_t(copied);
    }
#endif
    if (size == 0) return true;
    return writeAll(save.descriptor, file.data + offset, size_t(size), reason);
}

bool commitSave(SaveFile &save, std::string &reason) {
    if (save.temporary.empty()) {
        int code = close(save.descriptor) == 0 ? 0 : errno;
        save.descriptor = -1;
        return code == 0 || fail(reason, code);
    }
    int code = fsync(save.descriptor) == 0 ? 0 : errno;
    if (code == 0 && save.existed) {
        // The owner where this user may give it, then the mode, which a
        // change of owner may have cut.
        if (fchown(save.descriptor, save.owner, save.group) != 0)
            (void)!fchown(save.descriptor, uid_t(-1), save.group);
        if (fchmod(save.descriptor, save.mode) != 0) code = errno;
    } else if (code == 0) {
        if (fchmod(save.descriptor, 0666 & ~currentUmask()) != 0) code = errno;
    }
    if (close(save.descriptor) != 0 && code == 0) code = errno;
    save.descriptor = -1;
    if (code == 0 && rename(save.temporary.c_str(), save.target.c_str()) != 0) code = errno;
    if (code != 0) {
        abandonSave(save);
        return fail(reason, code);
    }
    keepOnSignal(save.temporary);
    save.temporary.clear();
    return true;
}

// Locks

FileLock::~FileLock() {
    unlockFile(*this);
}

void unlockFile(FileLock &lock) {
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
    unlockFile(lock);
    bool told = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) return fail(reason, errno);
        int result = flock(descriptor, LOCK_EX | LOCK_NB);
        if (result != 0 && errno == EWOULDBLOCK) {
            if (!told && waiting) waiting(path);
            told = true;
            while ((result = flock(descriptor, LOCK_EX)) != 0 && errno == EINTR) {
            }
        }
        if (result != 0) { // no locks here: go on unlocked
            close(descriptor);
            return true;
        }
        // The holder may have saved a new file in the path's place.
        if (sameFile(descriptor, path)) {
            lock.descriptor = descriptor;
            return true;
        }
        close(descriptor);
    }
    reason = "the file keeps being replaced";
    return false;
}

#endif
