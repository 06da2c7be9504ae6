#include "amv_stream.h"

#include <cstring>

#include "adpcm_decoder.h"

namespace vidsrc {

std::unique_ptr<AmvStream> AmvStream::open(std::unique_ptr<ByteSource> source, std::string& why) {
    if (!source) {
        why = "no file";
        return nullptr;
    }
    uint8_t bytes[kHeaderBytes];
    size_t got = source->read(0, bytes, sizeof bytes);
    AmvHeader header;
    if (!parseHeader(bytes, got, header, why)) return nullptr;
    std::unique_ptr<AmvStream> stream(new AmvStream(std::move(source), header));
    if (header.lengthField != 0) {
        stream->packedDuration_ = header.lengthField;
    } else {
        int64_t pictures = stream->pictureChunks();
        stream->packedDuration_ = packDuration((pictures + header.framesPerSecond - 1) / header.framesPerSecond);
    }
    return stream;
}

AmvStream::AmvStream(std::unique_ptr<ByteSource> source, const AmvHeader& header)
    : source_(std::move(source)),
      header_(header),
      decoder_(header.width, header.height),
      reader_(*source_),
      lastPicture_(decoder_.pictureBytes(), 0) {}

void AmvStream::countChunks() {
    ChunkReader counter(*source_);
    Chunk chunk;
    pictureChunks_ = soundChunks_ = 0;
    while (counter.next(chunk)) ++(chunk.kind == ChunkKind::Video ? pictureChunks_ : soundChunks_);
}

int64_t AmvStream::pictureChunks() {
    if (pictureChunks_ < 0) countChunks();
    return pictureChunks_;
}

int64_t AmvStream::soundChunks() {
    if (soundChunks_ < 0) countChunks();
    return soundChunks_;
}

SecondResult AmvStream::decodeSecond(int16_t* audio, size_t audioCapacity, uint8_t* pictures) {
    SecondResult result;
    const int32_t frames = header_.framesPerSecond;
    const size_t bytes = decoder_.pictureBytes();
    size_t samples = 0;
    bool anyChunk = false;
    Chunk chunk;
    // A second is F pictures, each followed by its sound; it ends at the
    // picture that would be the (F+1)-th, which stays for the next call.
    while (reader_.peek(chunk)) {
        if (chunk.kind == ChunkKind::Video && result.pictureCount == frames) break;
        reader_.advance();
        anyChunk = true;
        reader_.readPayload(chunk, payload_);
        if (chunk.kind == ChunkKind::Video) {
            decoder_.decode(payload_.data(), payload_.size(), lastPicture_.data());
            std::memcpy(pictures + size_t(result.pictureCount) * bytes, lastPicture_.data(), bytes);
            ++result.pictureCount;
        } else if (samples < audioCapacity) {
            SoundChunkResult sound =
                decodeSoundChunk(payload_.data(), payload_.size(), audio + samples, audioCapacity - samples);
            samples += sound.samplesWritten;
        }
    }
    if (!anyChunk) {
        result.ended = true;
        return result;
    }
    // A short last second is filled up with its last picture (or the last
    // one shown, when only sound was left).
    for (; result.pictureCount < frames; ++result.pictureCount) {
        std::memcpy(pictures + size_t(result.pictureCount) * bytes, lastPicture_.data(), bytes);
    }
    result.audioCount = int32_t(samples);
    return result;
}

}  // namespace vidsrc
