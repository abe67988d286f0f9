// Pictures read back for the tests: the pixels of a PNG, through libpng (a
// reader of its own, not the one that wrote them).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "modeler/picture/picture.h"

struct PngPixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0xXXRRGGBB, a row after the other
};

// False when the file is not a PNG libpng can read.
bool readPng(const std::string &path, PngPixels &png);

// The colour at (across, down); black outside the picture.
Colour colourAt(const PngPixels &png, double across, double down);

bool operator==(Colour a, Colour b);
std::ostream &operator<<(std::ostream &out, Colour colour);
// Each channel within tolerance.
bool nearColour(Colour a, Colour b, int tolerance);
