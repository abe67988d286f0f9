// The PNG file of an image: 8-bit RGB, each row filtered the way that
// leaves the smallest sum of bytes (the usual heuristic), compressed with
// zlib in one IDAT chunk.
#include "modeler/picture/draw.h"

#include <cstdlib>
#include <cstring>
#include <zlib.h>

namespace {

// Writes most significant byte first, as PNG stores every number: 13 becomes 00 00 00 0D.
void appendWord(std::string &bytes, uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char(uint8_t(word >> shift));
}

// A chunk is the data's length, four type letters, the data, then a CRC-32 over type and data
// only, which is why start is taken after the length.
void appendChunk(std::string &bytes, const char type[4], const std::string &data) {
    appendWord(bytes, uint32_t(data.size()));
    size_t start = bytes.size();
    bytes.append(type, 4);
    bytes += data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(bytes.data() + start), uInt(bytes.size() - start));
    appendWord(bytes, uint32_t(crc));
}

// Keeps bits 16 to 23, 8 to 15 and 0 to 7 as red, green and blue, dropping the top byte; row must
// hold width times 3 bytes.
void rowBytes(const Image &image, int y, std::vector<uint8_t> &row) {
    const uint32_t *pixel = &image.pixels[size_t(y) * size_t(image.width)];
    for (int x = 0; x < image.width; ++x) {
        row[size_t(x) * 3] = uint8_t(pixel[x] >> 16);
        row[size_t(x) * 3 + 1] = uint8_t(pixel[x] >> 8);
        row[size_t(x) * 3 + 2] = uint8_t(pixel[x]);
    }
}

// The row filtered with none, Sub or Up, whichever sums smallest as signed
// bytes; filtered[0] is the filter's number.
void filterRow(const std::vector<uint8_t> &row, const std::vector<uint8_t> &above,
               std::vector<uint8_t> &filtered, std::vector<uint8_t> &trial) {
    // Byte 0, the filter number, is not counted; each other byte counts as its distance from zero
    // as a signed byte, so 0xFF costs 1, not 255.
    auto cost = [](const std::vector<uint8_t> &bytes) {
        unsigned long sum = 0;
        for (size_t i = 1; i < bytes.size(); ++i)
            sum += unsigned(std::abs(int(int8_t(bytes[i]))));
        return sum;
    };
    // The unfiltered row starts as best; a filter replaces it only when strictly smaller, so a tie
    // keeps the lower number.
    filtered[0] = 0;
    std::memcpy(&filtered[1], row.data(), row.size());
    unsigned long best = cost(filtered);
    for (uint8_t filter : {uint8_t(1), uint8_t(2)}) {
        trial[0] = filter;
        for (size_t i = 0; i < row.size(); ++i) {
            // Sub subtracts the same colour three bytes back, 0 in the first pixel; Up subtracts
            // the same byte of the row above, all zeros for the first row.
            uint8_t before = filter == 1 ? (i >= 3 ? row[i - 3] : 0) : above[i];
            trial[i + 1] = uint8_t(row[i] - before);
        }
        unsigned long sum = cost(trial);
        if (sum < best) {
            best = sum;
            filtered.swap(trial);
        }
    }
}

bool compressRows(const Image &image, std::string &compressed) {
    z_stream stream = {};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
    size_t rowSize = size_t(image.width) * 3;
    std::vector<uint8_t> row(rowSize), above(rowSize, 0), filtered(rowSize + 1), trial(rowSize + 1);
    std::vector<uint8_t> out(1 << 16);
    bool ok = true;
    for (int y = 0; ok && y < image.height; ++y) {
        rowBytes(image, y, row);
        filterRow(row, above, filtered, trial);
        // above takes the raw row, which Up needs next; row's old bytes are all overwritten by the
        // next rowBytes.
        above.swap(row);
        stream.next_in = filtered.data();
        stream.avail_in = uInt(filtered.size());
        int flush = y + 1 == image.height ? Z_FINISH : Z_NO_FLUSH;
        int status;
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            status = deflate(&stream, flush);
            compressed.append(reinterpret_cast<const char *>(out.data()), out.size() - stream.avail_out);
        } while (status == Z_OK && (stream.avail_in > 0 || stream.avail_out == 0 || flush == Z_FINISH));
        // Without flushing, Z_BUF_ERROR only means deflate could go no further, so it counts as
        // success.
        ok = flush == Z_FINISH ? status == Z_STREAM_END : status == Z_OK || status == Z_BUF_ERROR;
    }
    deflateEnd(&stream);
    return ok;
}

} // namespace

bool encodePng(const Image &image, std::string &bytes, std::string &error) {
    std::string compressed;
    if (image.width <= 0 || image.height <= 0 || !compressRows(image, compressed)) {
        error = "cannot compress the picture";
        return false;
    }
    std::string header;
    appendWord(header, uint32_t(image.width));
    appendWord(header, uint32_t(image.height));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no interlace
    bytes.assign("\x89PNG\r\n\x1a\n", 8);
    appendChunk(bytes, "IHDR", header);
    appendChunk(bytes, "IDAT", compressed);
    appendChunk(bytes, "IEND", "");
    return true;
}
