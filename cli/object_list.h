// The object files a command is given, among its options: every word that
// is not an option (nor an option's value), and every word after "--", so
// that a file whose name begins with '-' can be named too. One reader for
// run, maps and view.
#pragma once

#include <string>
#include <vector>

struct ObjectList {
    std::vector<std::string> paths; // in the order given
    bool optionsEnded = false;      // "--" was given
};

// Takes arg into the list when it names an object file, or when it is the
// "--" that ends the options. False when it is an option for the command to
// read: a word that begins with '-' (a lone "-" is a file name).
bool takeObject(const std::string &arg, ObjectList &objects);

// At least one object file, and at most `most` (0 for no limit); error says
// what was wrong.
bool checkObjectCount(const ObjectList &objects, size_t most, std::string &error);
