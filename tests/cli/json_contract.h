// The README's JSON contract, read from README.md: the fields of each kind
// of document in their order, and the kinds of error. Every document a test
// gets from the program through runProgram is checked against it.
#pragma once

#include <string>
#include <vector>

#include "cli/json.h"
#include "tests/support/tools.h"

// Whether the README lists the fields of that kind of document or entry.
bool contractLists(const std::string &kind);

// The kinds of error the README names.
std::vector<std::string> contractErrorKinds();

// The object holds the fields the README lists for its kind, in order, and
// no other.
void expectFields(const Json &object, const std::string &kind, const std::string &where);

// One program's standard output, which --json made: exactly one document of
// the kind the command prints, every part of it as the README lists it.
// Answers the document (not an object when it could not be read).
Json expectDocument(const ProgramRun &run, const std::string &command, const std::string &where);

// Checks the run against the contract when its arguments asked for JSON
// on standard output.
void expectContractKept(const std::vector<std::string> &args, const ProgramRun &run);
