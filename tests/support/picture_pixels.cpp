/*
 * Reads PNG files into packed 32-bit pixels with libpng's simplified API and compares colours
 * channel by channel. readPng fills a PngPixels that colourAt indexes row by row; equality is
 * nearColour with no tolerance.
 */
#include "tests/support/picture_pixels.h"

#include <cstdlib>
#include <png.h>

bool readPng(const std::string &path, PngPixels &png) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGRA; // 0xAARRGGBB as little-endian words
    std::vector<uint32_t> pixels(size_t(image.width) * size_t(image.height));
    // A row stride of 0 lets libpng take it from the width; the image is freed on failure here.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    png.width = int(image.width);
    png.height = int(image.height);
    png.pixels = std::move(pixels);
    return true;
}

Colour colourAt(const PngPixels &png, double across, double down) {
    // Coordinates are truncated, so (2.7, 0.4) reads column 2 of row 0; outside the picture the
    // value-initialised Colour is returned.
    if (across < 0 || down < 0 || across >= png.width || down >= png.height) return {};
    uint32_t pixel = png.pixels[size_t(down) * size_t(png.width) + size_t(across)];
    // The alpha byte, above bit 24, is dropped.
    return {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)};
}

bool operator==(Colour a, Colour b) {
    return nearColour(a, b, 0);
}

std::ostream &operator<<(std::ostream &out, Colour colour) {
    return out << "rgb(" << int(colour.red) << ", " << int(colour.green) << ", " << int(colour.blue) << ")";
}

bool nearColour(Colour a, Colour b, int tolerance) {
    // With tolerance 2, red 100 against 103 differs by 3 and fails.
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}
