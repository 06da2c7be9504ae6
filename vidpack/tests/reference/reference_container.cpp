// Reference container: the 316-byte header and one second of "00dc" /
// "01wb" chunk pairs, plus a locator that names the place of a byte offset.
#include <algorithm>
#include <cstring>

#include "reference_encoder.h"

namespace amvref {

namespace {

void PutTag(std::vector<uint8_t> &out, size_t offset, const char *tag)
{
    // Copies exactly four bytes and no terminator, so offset + 4 must lie within the vector.
    std::memcpy(&out[offset], tag, 4);
}

void Put32(std::vector<uint8_t> &out, size_t offset, uint32_t value)
{
    // Low byte first, whatever the host's byte order: 316 is stored as 3C 01 00 00.
    for (int i = 0; i < 4; ++i)
        out[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

void Put16(std::vector<uint8_t> &out, size_t offset, uint16_t value)
{
    out[offset] = uint8_t(value);
    out[offset + 1] = uint8_t(value >> 8);
}

void Append32(std::vector<uint8_t> &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void AppendTag(std::vector<uint8_t> &out, const char *tag)
{
    out.insert(out.end(), tag, tag + 4);
}

}  // namespace

// Divides one second of input frames over the pictures without losing any: the integer quotient
// goes to each picture but the last, which also takes the remainder. With 22050 frames and 16
// pictures the first 15 get 1378 and the last gets 22050 - 15 * 1378 = 1380. `pictures` must not
// be zero.
int ShareFrames(int inputRate, int pictures, int index)
{
    const int each = inputRate / pictures;
    return index < pictures - 1 ? each : inputRate - (pictures - 1) * each;
}

void ReferenceEncoder::Init(const AmvEncParam &param, uint8_t reservedByte)
{
    param_ = param;
    geometry_ = PictureGeometry{param.width, param.height, 0, 0};
    LookUpGeometry(param.height, &geometry_);
    // The lower of the two rates wins, so sound is never converted upwards: 22050 in with 44100
    // requested stays at 22050.
    encodedRate_ = std::min(param.inputSampleRate, param.outputSampleRate);
    predictor = 0;
    stepIndex = 0;
    reserved = reservedByte;
    // The output is always mono. A failed creation is only remembered here; EncodeSecond then
    // returns an empty result.
    resamplerCreated_ =
        CreateResampler(1, param.inputChannels, encodedRate_, param.inputSampleRate, &resampler_);
}

std::vector<uint8_t> ReferenceEncoder::Header() const
{
    // Starting from zeros matters: every field not written below, such as the sizes after "RIFF"
    // and "LIST", stays 0.
    std::vector<uint8_t> h(316, 0);
    PutTag(h, 0, "RIFF");
    PutTag(h, 8, "AMV ");
    PutTag(h, 12, "LIST");
    PutTag(h, 20, "hdrl");
    PutTag(h, 24, "amvh");
    Put32(h, 28, 56);
    // Microseconds per picture, rounded down: 16 pictures a second give 62500, 30 give 33333. The
    // rate must not be zero.
    Put32(h, 32, uint32_t(1000000 / param_.framesPerSecond));
    Put32(h, 64, uint32_t(param_.width));
    Put32(h, 68, uint32_t(param_.height));
    Put32(h, 72, uint32_t(param_.framesPerSecond));
    Put32(h, 76, 1);
    Put32(h, 84, uint32_t(param_.movieLength));
    PutTag(h, 88, "LIST");
    PutTag(h, 96, "strl");
    PutTag(h, 100, "strh");
    // Each size leads exactly to the next tag: the data starts at 108, and 108 + 56 = 164, where
    // "strf" stands. Changing a size means moving everything after it.
    Put32(h, 104, 56);
    PutTag(h, 164, "strf");
    Put32(h, 168, 36);
    PutTag(h, 208, "LIST");
    PutTag(h, 216, "strl");
    PutTag(h, 220, "strh");
    Put32(h, 224, 48);
    PutTag(h, 276, "strf");
    Put32(h, 280, 20);
    Put16(h, 284, 1);  // plain PCM tag, as the players expect
    Put16(h, 286, 1);
    Put32(h, 288, uint32_t(encodedRate_));
    // Bytes per second for mono 16-bit samples, consistent with the block size of 2 written next.
    Put32(h, 292, uint32_t(2 * encodedRate_));
    Put16(h, 296, 2);
    Put16(h, 298, uint16_t(uint32_t(param_.bitsPerSample) & 0xFFFFu));
    PutTag(h, 304, "LIST");
    PutTag(h, 312, "movi");
    return h;
}

std::vector<uint8_t> ReferenceEncoder::EncodeSecond(const int16_t *sound, int pictureCount,
                                                    const uint8_t *pictures, std::vector<ChunkSpan> *spans)
{
    std::vector<uint8_t> out;
    // Returns before any sound is converted, so predictor, step index and resampler keep their
    // state.
    if (pictureCount <= 0 || !resamplerCreated_)
        return out;
    const size_t pictureBytes = size_t(geometry_.width) * size_t(geometry_.height) * 3;
    const int16_t *soundPosition = sound;
    for (int picture = 0; picture < pictureCount; ++picture) {
        // The offset is taken before the tag is appended, so it points at the chunk header and not
        // at the payload.
        ChunkSpan video{true, picture, out.size(), 0, {}};
        const std::vector<uint8_t> payload =
            EncodePicture(pictures + size_t(picture) * pictureBytes, geometry_, &video.tileEnds);
        AppendTag(out, "00dc");
        Append32(out, uint32_t(payload.size()));
        out.insert(out.end(), payload.begin(), payload.end());
        video.payloadSize = payload.size();

        const int frames = ShareFrames(param_.inputSampleRate, pictureCount, picture);
        ChunkSpan audio{false, picture, out.size(), 0, {}};
        // AdpcmEncode updates predictor and stepIndex in place. The chunk must carry the values
        // from before its first code, because decoding starts from them.
        const int16_t predictorBefore = predictor;
        const uint8_t indexBefore = stepIndex;
        // The resampler model is passed by reference and carries its state from share to share, so
        // the shares must be converted once each and in order.
        const std::vector<int16_t> converted = ConvertShare(resampler_, soundPosition, frames);
        soundPosition += size_t(frames) * size_t(param_.inputChannels);
        const std::vector<uint8_t> codes = AdpcmEncode(converted, predictor, stepIndex);
        AppendTag(out, "01wb");
        // The 8 covers the fields ahead of the codes: predictor 2, step index 1, reserved 1,
        // sample count 4.
        Append32(out, uint32_t(8 + codes.size()));
        out.push_back(uint8_t(uint16_t(predictorBefore)));
        out.push_back(uint8_t(uint16_t(predictorBefore) >> 8));
        out.push_back(indexBefore);
        out.push_back(reserved);
        Append32(out, uint32_t(converted.size()));
        out.insert(out.end(), codes.begin(), codes.end());
        audio.payloadSize = 8 + codes.size();
        if (spans) {
            spans->push_back(video);
            spans->push_back(audio);
        }
    }
    return out;
}

std::string DescribeOffset(const std::vector<ChunkSpan> &spans, size_t offset)
{
    // Spans must be in stream order: the first one that ends beyond the offset is taken as its
    // owner. If a chunk at 0 has 1000 payload bytes, it ends at 1008, and offset 1008 is already
    // the identifier of the next chunk.
    for (const ChunkSpan &span : spans) {
        const size_t end = span.headerOffset + 8 + span.payloadSize;
        if (offset >= end)
            continue;
        std::string where = std::string(span.video ? "video" : "audio") + " chunk of picture " +
                            std::to_string(span.picture) + " (chunk at " + std::to_string(span.headerOffset) + ")";
        if (offset < span.headerOffset + 4)
            return where + ": chunk identifier";
        if (offset < span.headerOffset + 8)
            return where + ": payload size field";
        const size_t inPayload = offset - span.headerOffset - 8;
        where += ", payload byte " + std::to_string(inPayload);
        if (!span.video) {
            if (inPayload < 2)
                return where + ": predictor field";
            if (inPayload < 3)
                return where + ": step index field";
            if (inPayload < 4)
                return where + ": reserved byte";
            if (inPayload < 8)
                return where + ": sample count N (rate conversion)";
            return where + ": ADPCM code byte " + std::to_string(inPayload - 8);
        }
        if (inPayload < 2)
            return where + ": start-of-image marker";
        // The ends are exclusive and ascending. A byte shared by two tiles is reported for the
        // later one, since a tile's end counts only bytes already completed.
        for (size_t t = 0; t < span.tileEnds.size(); ++t) {
            if (inPayload < span.tileEnds[t])
                return where + ": inside the bytes of tile " + std::to_string(t);
        }
        return where + ": final fill / end-of-image marker";
    }
    return "past the end of the reference output (offset " + std::to_string(offset) + ")";
}

}  // namespace amvref
