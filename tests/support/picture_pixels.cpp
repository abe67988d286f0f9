#include "tests/support/picture_pixels.h"

#include <cairo.h>
#include <cstdlib>
#include <cstring>

bool readPng(const std::string &path, PngPixels &png) {
    cairo_surface_t *surface = cairo_image_surface_create_from_png(path.c_str());
    bool read = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    if (read) {
        cairo_surface_flush(surface);
        png.width = cairo_image_surface_get_width(surface);
        png.height = cairo_image_surface_get_height(surface);
        int stride = cairo_image_surface_get_stride(surface);
        const unsigned char *data = cairo_image_surface_get_data(surface);
        png.pixels.resize(size_t(png.width) * size_t(png.height));
        for (int row = 0; row < png.height; ++row)
            std::memcpy(&png.pixels[size_t(row) * size_t(png.width)], data + size_t(row) * size_t(stride),
                        size_t(png.width) * 4);
    }
    cairo_surface_destroy(surface);
    return read;
}

Colour colourAt(const PngPixels &png, double across, double down) {
    if (across < 0 || down < 0 || across >= png.width || down >= png.height) return {};
    uint32_t pixel = png.pixels[size_t(down) * size_t(png.width) + size_t(across)];
    return {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)};
}

bool operator==(Colour a, Colour b) {
    return nearColour(a, b, 0);
}

std::ostream &operator<<(std::ostream &out, Colour colour) {
    return out << "rgb(" << int(colour.red) << ", " << int(colour.green) << ", " << int(colour.blue) << ")";
}

bool nearColour(Colour a, Colour b, int tolerance) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}
