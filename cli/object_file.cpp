/*
 * Shares the file work of the object commands: reading an object file, locking the file a run
 * writes, choosing the layer, running the module, and saving the result to a file or to standard
 * output. Each step that fails returns an exit status and, through failed, puts a short error kind
 * in the report beside the message left in error. checkObjectFiles runs before a batch: it keys
 * each object by device and inode, or by canonical path, then checks that each object is there,
 * that the output folder exists, and that no two objects, or an object and an output, share one
 * file.
 */
#include "cli/object_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "cli/install_paths.h"
#include "cli/layers.h"
#include "cli/program.h"
#include "cli/text.h"
#include "modeler/services/loader.h"

namespace fs = std::filesystem;

// Sets the report's kind and hands status back unchanged, so that a caller can fail in one
// statement: return failed(report, kind, status).
int failed(RunReport &report, const char *kind, int status) {
    report.errorKind = kind;
    return status;
}

// Both write faults and OwnerNotKept become write-failed, and any fault not listed becomes
// corrupt. A NotForm fault whose chunk is LWSC becomes scene, and a NotLwo2 fault whose form type
// is LWOB or LWLO becomes lwob, so that these stand apart from other not-lwo2 files.
const char *lwoErrorKind(const LwoError &error) {
    switch (error.fault) {
    case LwoFault::NotFound:
        return "not-found";
    case LwoFault::CannotOpen:
        return "unreadable";
    case LwoFault::CannotWrite:
    case LwoFault::CannotEncode:
        return "write-failed";
    case LwoFault::OutOfMemory:
        return "out-of-memory";
    case LwoFault::ReadOnly:
        return "read-only";
    case LwoFault::OwnerNotKept:
        return "write-failed";
    case LwoFault::Changed:
        return "changed";
    case LwoFault::Empty:
        return "not-lwo2";
    case LwoFault::NotForm:
        return error.chunk == "LWSC" ? "scene" : "not-lwo2";
    case LwoFault::NotLwo2:
        return error.formType == "LWOB" || error.formType == "LWLO" ? "lwob" : "not-lwo2";
    default:
        return "corrupt";
    }
}

// The file system is asked again after the open failed: a name with nothing behind it is
// not-found, and any other failure is unreadable.
const char *unopenedKind(const std::string &path) {
    return stampFile(path).missing ? "not-found" : "unreadable";
}

int readObjectFile(const std::string &path, Object &object, LwoSource &source, RunReport &report,
                   std::string &error) {
    LwoError lwoError;
    // The message and the kind both come from one LwoError, so they always agree.
    if (readLwo(path, object, source, lwoError, LwoValues::WhenNeeded)) return kExitDone;
    error = lwoErrorText(lwoError);
    return failed(report, lwoErrorKind(lwoError), kExitFile);
}

int lockObjectFile(const std::string &target, bool inPlace, FileLock &lock,
                   void (*waiting)(const std::string &path), RunReport &report, std::string &error) {
    if (lockFile(target, lock, waiting, error)) return kExitDone;
    // In place, the lock is on the object itself, so a failure is told as a read and sorted into
    // not-found or unreadable; for a separate output it is always write-failed.
    error = target + (inPlace ? ": cannot be read: " : ": cannot be written: ") + error;
    return failed(report, inPlace ? unopenedKind(target) : "write-failed", kExitFile);
}

bool pickLayer(const Object &object, const std::string &objectPath, std::optional<int> layer,
               RunReport &report, size_t &index, std::string &error) {
    // defaultLayer's answer counts as a weight layer only when it is a real index; otherwise the
    // first layer is used. With three layers and an answer of 3, anyWeightLayer is false and index
    // is 0.
    size_t first = defaultLayer(object);
    report.layerChosen = layer.has_value();
    report.anyWeightLayer = first < object.layers.size();
    index = report.anyWeightLayer ? first : 0;
    // Without --layer nothing can fail here, even for an object with no layers, where index stays
    // 0. With it, layers are matched by their own number, not their position, so --layer 2 may be
    // index 0.
    if (!layer) return true;
    for (size_t i = 0; i < object.layers.size(); ++i) {
        if (object.layers[i].number != *layer) continue;
        index = i;
        return true;
    }
    error = objectPath + " has no layer " + std::to_string(*layer) + " " + layersWords(object);
    return false;
}

void fillLayer(const Layer *layer, RunReport &report) {
    // The first layer, taken only as a fallback, is not reported as the layer worked on unless
    // --layer asked for a layer.
    report.hasLayer = layer != nullptr && (report.anyWeightLayer || report.layerChosen);
    report.layerNumber = layer ? layer->number : 0;
    report.layerName = layer ? layer->name : "";
}

// Results 1 and 2 are the module's refusals and get a message here; any other nonzero result also
// gives kExitModule but leaves error as it stands.
int runModule(const std::string &modulePath, Host &host, std::string &error) {
    std::string module;
    if (!findModule(modulePath, module, error)) return kExitModule;
    int result = 0;
    if (!runSorvex(module, host, 3, result, error)) return kExitModule;
    if (result == 1) error = module + ": the command does not support this host's interface version";
    if (result == 2) error = module + ": the command found no message service";
    return result == 0 ? kExitDone : kExitModule;
}

namespace {

// The object's bytes, as the modeler would save them, to standard output.
bool writeToStandardOutput(const Object &object, const LwoSource &source, std::string &error) {
    std::string bytes;
    LwoError lwoError;
    if (!lwoBytes(object, &source, bytes, lwoError)) {
        error = lwoErrorText(lwoError);
        return false;
    }
    // errno is cleared so that only an errno set by fwrite or fflush is added to the message. Both
    // calls must succeed: fflush reports errors in bytes that fwrite only buffered.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0)
        return true;
    error = "standard output: cannot be written";
    if (errno != 0) error += std::string(": ") + std::strerror(errno);
    return false;
}

} // namespace

int saveObjectFile(const Object &object, const LwoSource &source, const std::string &target,
                   RunReport &report, std::string &error) {
    // writeToStandardOutput answers only yes or no, so any failure there, encoding included, is
    // reported as write-failed.
    if (target == "-")
        return writeToStandardOutput(object, source, error) ? kExitDone
                                                            : failed(report, "write-failed", kExitFile);
    LwoError lwoError;
    // A file target is sorted by lwoErrorKind, like a failed read.
    if (writeLwo(object, &source, target, lwoError)) return kExitDone;
    error = lwoErrorText(lwoError);
    return failed(report, lwoErrorKind(lwoError), kExitFile);
}

std::string pathInFolder(const std::string &folder, const std::string &objectPath) {
    // Only the object's file name is kept: the folder "out" and the object "models/a.lwo" give
    // "out/a.lwo". u8path reads both strings as UTF-8.
    return (std::filesystem::u8path(folder) / std::filesystem::u8path(objectPath).filename()).u8string();
}

bool checkOutputFolder(const std::string &folder, std::string &error, const char *&kind,
                       bool severalObjects) {
    std::error_code failed;
    // The error_code forms do not throw; when is_directory fails, exists decides the kind, giving
    // not-found for a missing name and write-failed for a file by that name.
    if (std::filesystem::is_directory(std::filesystem::u8path(folder), failed)) return true;
    bool exists = std::filesystem::exists(std::filesystem::u8path(folder), failed);
    kind = exists ? "write-failed" : "not-found";
    error = folder + (exists ? ": not a folder" : ": no such folder") +
            (severalObjects ? " (several objects are written into a folder: give -o a folder that is there "
                              "already)"
                            : " (the results go into a folder that is there already)");
    return false;
}

// The file name an object is written under in an output folder; Windows
// does not tell names apart by the case of their letters.
static std::string nameInFolder(const std::string &objectPath) {
    std::string name = fs::u8path(objectPath).filename().u8string();
#ifdef _WIN32
    // Only ASCII A to Z are lowered, so names that differ in other letters' case stay apart here.
    for (char &c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
#endif
    return name;
}

// Who a file is: its device and inode where it exists, so that links to one
// file are one file; its canonical path where it does not.
static std::string fileKey(const std::string &path) {
    FileStamp stamp = stampFile(path);
    // Two names for one existing file get one key. The "path:" prefix keeps the two forms of key
    // from ever matching, and when weakly_canonical fails the path is kept as written.
    if (stamp.exists) return std::to_string(stamp.device) + ":" + std::to_string(stamp.identity);
    std::error_code ignored;
    fs::path canonical = fs::weakly_canonical(fs::u8path(path), ignored);
    return "path:" + (ignored ? path : canonical.u8string());
}

// Fills the refusal and answers false, so that a check can return refused(...) directly.
static bool refused(Refusal &refusal, int status, const std::string &kind, const std::string &problem) {
    refusal = Refusal{status, kind, problem};
    return false;
}

bool checkObjectFiles(const std::vector<std::string> &paths, const std::string &outputFolder,
                      Refusal &refusal) {
    std::map<std::string, size_t> files, names; // each to the first object it is
    for (size_t i = 0; i < paths.size(); ++i) {
        // A second name for a file already seen is refused, and both spellings are shown when they
        // differ: "b.lwo (a.lwo) is given twice" when b.lwo is a link to a.lwo.
        auto [first, added] = files.emplace(fileKey(paths[i]), i);
        if (!added)
            return refused(refusal, kExitUsage, "usage",
                           paths[i] +
                               (paths[i] == paths[first->second] ? "" : " (" + paths[first->second] + ")") +
                               " is given twice");
    }
    // Only a name that names nothing stops the batch: an object that is
    // there but cannot be read fails on its own line.
    for (const std::string &path : paths) {
        if (!stampFile(path).missing) continue;
        std::string problem = path + ": no such file; nothing was run";
        // sorvex run a.lwo b.lwo, meaning b.lwo to be a's result.
        if (paths.size() == 2 && path == paths[1] && outputFolder.empty())
            problem += " (to write the result to " + path + ", give -o " + path + ")";
        return refused(refusal, kExitFile, "not-found", problem);
    }
    std::string error;
    const char *kind = nullptr;
    // Without an output folder the folder checks are skipped.
    if (outputFolder.empty()) return true;
    if (!checkOutputFolder(outputFolder, error, kind, paths.size() > 1))
        return refused(refusal, kExitFile, kind, error);
    for (size_t i = 0; i < paths.size(); ++i) {
        std::string output = pathInFolder(outputFolder, paths[i]);
        // Keys come from nameInFolder, so on Windows A.lwo and a.lwo from two folders collide, and
        // the message names both objects and the shared output.
        auto [first, added] = names.emplace(nameInFolder(paths[i]), i);
        if (!added)
            return refused(refusal, kExitUsage, "usage",
                           paths[first->second] + " and " + paths[i] + " would both be written to " + output);
        // An output that already is another object (a link, say) would be
        // written over before that object is read.
        auto other = files.find(fileKey(output));
        // An output that is the same object's own file is let through; only another object of the
        // run is refused.
        if (other != files.end() && other->second != i)
            return refused(refusal, kExitUsage, "usage",
                           output + " is " + paths[other->second] + ": writing " + paths[i] +
                               " there would overwrite another object of the run");
    }
    return true;
}
