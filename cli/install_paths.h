// Where the program finds its parts: relative to its own file, so that a
// tree moved to any folder keeps working. Beside the program is the build
// tree's and the Windows zip's layout; the installed layout (bin/, lib/sorvex/,
// share/sorvex/) comes from the build's install folders.
#pragma once

#include <string>

// The module the program loads unless told otherwise: sorvex.p beside the
// program, else in the installed module folder. When neither file is there,
// the one beside the program, so that the error names it.
std::string installedModulePath();

// The module to load: the one given (--module), else the installed one.
// False, with an error that says where the program looked, when none was
// given and there is none.
bool findModule(const std::string &given, std::string &module, std::string &error);

// The bundled sample: samples/figure.lwo beside the program (as in the build
// tree and the Windows zip), else in the installed share folder.
std::string installedSamplePath();

// What --version prints: the version and the module file it loads.
std::string versionLine();
