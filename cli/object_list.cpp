/*
 * Collects a command line's object-file words and checks how many there are. Until "--", a word
 * longer than one character that begins with '-' is left for the option reader; after it every
 * word, even a second "--", is a path.
 */
#include "cli/object_list.h"

bool takeObject(const std::string &arg, ObjectList &objects) {
    if (!objects.optionsEnded && arg == "--") {
        objects.optionsEnded = true;
        return true;
    }
    if (!objects.optionsEnded && arg.size() > 1 && arg[0] == '-') return false;
    objects.paths.push_back(arg);
    return true;
}

bool checkObjectCount(const ObjectList &objects, size_t most, std::string &error) {
    if (objects.paths.empty()) {
        error = "no object file given";
        return false;
    }
    for (const std::string &path : objects.paths) {
        if (!path.empty()) continue;
        error = "an empty word is no object file";
        return false;
    }
    // With most set to 1 and two paths, the message quotes paths[1], the first one over the limit.
    if (most == 0 || objects.paths.size() <= most) return true;
    error = "one object file at a time; \"" + objects.paths[most] + "\" is one too many";
    return false;
}
