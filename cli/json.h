// JSON documents of the program, through nlohmann-json, with keys in the
// order they are set. Texts that others wrote (map, layer and file names,
// tokens) may hold any bytes: such a text is kept readable, and its bytes
// are kept whole beside it when it is not valid text.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

typedef nlohmann::ordered_json Json;

// Sets object[field] to a CP932 name in UTF-8; a name that is not valid
// CP932 is shown with its odd bytes as \xNN, and object[field + "Bytes"]
// holds all its bytes in hex.
void setName(Json &object, const std::string &field, std::string_view cp932);

// The same for a text that should be UTF-8: a file name, a token as typed.
void setText(Json &object, const std::string &field, std::string_view utf8);

// The document on one line, and a line end.
std::string jsonLine(const Json &document);
