// What was wrong with an LWO2 file, or with writing one, and the one line
// that says so.
#pragma once

#include <cstdint>
#include <string>

enum class LwoFault {
    None,
    NotFound,          // no file by that name
    CannotOpen,        // the file could not be opened or read
    Changed,           // the file changed (written, cut or replaced) after it was read; nothing written
    OutOfMemory,       // not enough memory to read or write it; nothing written
    OwnerNotKept,      // a save would give another user's file to this one; nothing written
    CannotWrite,       // the file could not be written; the target is as it was
    ReadOnly,          // the target is read-only; nothing was written
    CannotEncode,      // the object holds something the format cannot hold
    Empty,             // the file holds no bytes
    NotForm,           // the file does not begin with a FORM header
    NotLwo2,           // a FORM of another type
    FormSize,          // the FORM size is not the file size less 8
    ChunkHeaderCut,    // fewer bytes left than a chunk header takes
    ChunkPastEnd,      // a chunk runs past the end of the FORM
    PadMissing,        // an odd-length chunk without its pad byte
    SubChunkPastEnd,   // a sub-chunk runs past its chunk
    NameUnterminated,  // a name without its terminator inside the chunk
    ChunkTooShort,     // a chunk too short for its fixed fields
    PointsSize,        // a PNTS size that is not a multiple of 12
    NoPoints,          // point data before any PNTS chunk of its layer
    NoPolygons,        // polygon data before any POLS chunk of its layer
    RecordCut,         // a record cut off by the end of its chunk
    PointIndex,        // a point index beyond the points it refers to
    PolygonIndex,      // a polygon index beyond the polygons it refers to
    EmptyPolygon,      // a polygon of no vertices
    DimensionMismatch, // two VMAP chunks of one map with different dimensions
};

struct LwoError {
    LwoFault fault = LwoFault::None;
    std::string file;     // the path as given
    std::string chunk;    // ID of the chunk at fault (4 bytes), or empty
    std::string subChunk; // ID of the sub-chunk at fault, or empty
    uint64_t chunkOffset = 0;
    uint64_t offset = 0;  // byte of the file where the fault lies
    uint64_t value = 0;   // the offending number, for the message
    uint64_t limit = 0;   // what it should have been within
    std::string reason;   // for NotFound, CannotOpen, CannotWrite and CannotEncode
    std::string formType; // for NotLwo2: the FORM's type, as it reads
    std::string leading;  // for NotForm: the file's first bytes (up to 12)
};

// One line saying what was wrong, naming the file, the chunk and the byte.
std::string lwoErrorText(const LwoError &error);
