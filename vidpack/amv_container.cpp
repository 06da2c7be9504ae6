// AMV file header and chunk framing: a RIFF-shaped layout whose RIFF and LIST
// sizes are always written as 0; chunks follow each other without pad bytes.
#include <cstring>

#include "encoder_internal.h"

namespace vidpack {

namespace {

void StoreId(uint8_t *out, const char id[4])
{
    std::memcpy(out, id, 4);
}

}  // namespace

void WriteAmvHeader(const AmvHeaderFields &fields, uint8_t *out)
{
    std::memset(out, 0, AMV_HEADER_BYTES);

    StoreId(out + 0, "RIFF");          // size at 4 stays 0
    StoreId(out + 8, "AMV ");
    StoreId(out + 12, "LIST");         // size at 16 stays 0
    StoreId(out + 20, "hdrl");

    // Main header, 56-byte body.
    StoreId(out + 24, "amvh");
    StoreLe32(out + 28, 56);
    // A frame rate of 0 or below has no frame duration; 0 is written instead
    // of dividing by it.
    const int32_t usPerFrame = fields.framesPerSecond > 0 ? 1000000 / fields.framesPerSecond : 0;
    StoreLe32(out + 32, static_cast<uint32_t>(usPerFrame));
    StoreLe32(out + 64, static_cast<uint32_t>(fields.width));
    StoreLe32(out + 68, static_cast<uint32_t>(fields.height));
    StoreLe32(out + 72, static_cast<uint32_t>(fields.framesPerSecond));
    StoreLe32(out + 76, 1);
    StoreLe32(out + 84, static_cast<uint32_t>(fields.movieLength));

    // Video stream: header and format bodies are all zero.
    StoreId(out + 88, "LIST");
    StoreId(out + 96, "strl");
    StoreId(out + 100, "strh");
    StoreLe32(out + 104, 56);
    StoreId(out + 164, "strf");
    StoreLe32(out + 168, 36);

    // Audio stream: zero header, then a WAVE-style format (tag 1, mono).
    StoreId(out + 208, "LIST");
    StoreId(out + 216, "strl");
    StoreId(out + 220, "strh");
    StoreLe32(out + 224, 48);
    StoreId(out + 276, "strf");
    StoreLe32(out + 280, 20);
    StoreLe16(out + 284, 1);
    StoreLe16(out + 286, 1);
    StoreLe32(out + 288, static_cast<uint32_t>(fields.sampleRate));
    StoreLe32(out + 292, 2u * static_cast<uint32_t>(fields.sampleRate));
    StoreLe16(out + 296, 2);
    StoreLe16(out + 298, static_cast<uint32_t>(fields.bitsPerSample) & 0xFFFFu);

    StoreId(out + 304, "LIST");
    StoreId(out + 312, "movi");
}

void WriteChunkHeader(uint8_t *out, const char id[4], uint32_t payloadBytes)
{
    StoreId(out, id);
    StoreLe32(out + 4, payloadBytes);
}

}  // namespace vidpack
