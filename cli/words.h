// The words the program uses for the command's settings.
#pragma once

#include <string>

#include "host/globals.h"

// "WGHT" for a type code; "weight", "morph" or "spot" for the kinds the
// command offers.
std::string typeName(LWID type);
std::string kindName(LWID type);

// "to x < 0" or "to x > 0".
std::string directionWords(int direction);

// "prefix" or "suffix".
std::string positionWords(int tokenPosition);
