// What every command that works on an object file shares with `sorvex run`:
// reading the object, the layer it works on, the module run on it, the lock
// that keeps two runs on one object apart, and the safe save of its result.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/run_report.h"
#include "modeler/files/files.h"
#include "modeler/lwo/lwo.h"
#include "modeler/services/host.h"

// Notes why a run failed, in the report's words for scripts (see the
// README's JSON fields); answers status.
int failed(RunReport &report, const char *kind, int status);

// What kind of error a file that could not be read or written was.
const char *lwoErrorKind(const LwoError &error);

// The kind of error for a file that could not be opened for reading:
// not-found when nothing has its name, else unreadable.
const char *unopenedKind(const std::string &path);

// Reads the object with its maps' values left in the file until needed.
// kExitDone, or kExitFile with error (and its kind in the report).
int readObjectFile(const std::string &path, Object &object, LwoSource &source, RunReport &report,
                   std::string &error);

// Locks the file a run will write, the object itself (inPlace) or an output
// file that is there already, so that another run writing it waits and then
// reads what this one saved; waiting says so once before the wait. kExitDone,
// or kExitFile with error (and its kind in the report).
int lockObjectFile(const std::string &target, bool inPlace, FileLock &lock,
                   void (*waiting)(const std::string &path), RunReport &report, std::string &error);

// The layer --layer names (layer), else the first layer holding a weight map
// (the command needs one), else the first layer, on which the command says
// that there is none. Fills the report's layerChosen and anyWeightLayer.
// False with error when there is no such layer.
bool pickLayer(const Object &object, const std::string &objectPath, std::optional<int> layer,
               RunReport &report, size_t &index, std::string &error);

// Fills the report's layer fields: the layer the command ran on; none when
// the object has none, or no layer holds a weight map and none was asked for.
void fillLayer(const Layer *layer, RunReport &report);

// Runs the module (modulePath empty: sorvex.p beside the program) on the
// host. kExitDone unless it could not be loaded or refused to run
// (kExitModule with error).
int runModule(const std::string &modulePath, Host &host, std::string &error);

// Writes the object, as the modeler saves it, to target: "-" for standard
// output, else a safe save. kExitDone, or kExitFile with error (and its kind
// in the report).
int saveObjectFile(const Object &object, const LwoSource &source, const std::string &target,
                   RunReport &report, std::string &error);

// The file an object is written to in a folder: its own name there.
std::string pathInFolder(const std::string &folder, const std::string &objectPath);

// Whether the folder for the results is there; error says why not, and
// for several objects that they need a folder, not a file; kind is the
// error's kind: not-found, or write-failed for something else by that name.
bool checkOutputFolder(const std::string &folder, std::string &error, const char *&kind,
                       bool severalObjects = false);

// What is refused before several objects run: an object that is not there
// or is given twice (by any name or link), two objects that would be written to one file of the
// output folder, and an output that already is another of the objects.
// False with why: the status (usage 1, a missing file or folder 2), the
// error's kind and the problem.
struct Refusal {
    int status = 0;
    std::string kind;
    std::string problem;
};
bool checkObjectFiles(const std::vector<std::string> &paths, const std::string &outputFolder,
                      Refusal &refusal);
