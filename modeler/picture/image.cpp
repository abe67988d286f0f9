/*
 * Packs colours into opaque pixels and fills rectangles clipped to an image.
 */
#include <algorithm>

#include "modeler/picture/draw.h"

uint32_t pixelOf(Colour colour) {
    return 0xFF000000u | uint32_t(colour.red) << 16 | uint32_t(colour.green) << 8 | colour.blue;
}

void fillRectangle(Image &image, int left, int top, int width, int height, Colour colour) {
    // The far edges clamp to the image and the near ones to 0 below, so a rectangle lying off the
    // image or of no size fills nothing.
    int right = std::min(image.width, left + width), bottom = std::min(image.height, top + height);
    uint32_t pixel = pixelOf(colour);
    for (int y = std::max(0, top); y < bottom; ++y)
        for (int x = std::max(0, left); x < right; ++x)
            image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = pixel;
}
