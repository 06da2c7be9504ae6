#include "amv_stream.h"

#include <algorithm>
#include <cstring>

#include "adpcm_decoder.h"

namespace vidsrc {

namespace {

// Seconds indexed one by one up to here (8 MiB of offsets); beyond, the
// index keeps every second, fourth, ... second.
constexpr size_t kMaxIndexEntries = size_t(1) << 20;

}  // namespace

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
    stream->buildIndex();
    if (isPlausibleLength(header.lengthField)) {
        stream->packedDuration_ = header.lengthField;
    } else {
        // 0 (not filled in) or damaged: count the pictures instead.
        int64_t pictures = stream->pictureChunks_;
        stream->packedDuration_ = packDuration((pictures + header.framesPerSecond - 1) / header.framesPerSecond);
    }
    return stream;
}

AmvStream::AmvStream(std::unique_ptr<ByteSource> source, const AmvHeader& header)
    : source_(std::move(source)),
      header_(header),
      decoder_(header.width, header.height),
      reader_(new ChunkReader(*source_)),
      lastPicture_(decoder_.pictureBytes(), 0) {}

// A second is F pictures, each followed by its sound; it ends at the picture
// that would be the (F+1)-th, which starts the next second.
bool AmvStream::nextInSecond(ChunkReader& reader, int32_t& pictures, Chunk& chunk) const {
    if (!reader.peek(chunk)) return false;
    if (chunk.kind == ChunkKind::Video) {
        if (pictures == header_.framesPerSecond) return false;
        ++pictures;
    }
    reader.advance();
    return true;
}

void AmvStream::buildIndex() {
    ChunkReader walker(*source_);
    Chunk chunk;
    while (walker.peek(chunk)) {
        if (seconds_ % stride_ == 0) {
            if (secondStarts_.size() == kMaxIndexEntries) {
                for (size_t i = 0; i < secondStarts_.size() / 2; ++i) secondStarts_[i] = secondStarts_[2 * i];
                secondStarts_.resize(secondStarts_.size() / 2);
                stride_ *= 2;
            }
            if (seconds_ % stride_ == 0) secondStarts_.push_back(chunk.offset);
        }
        ++seconds_;
        int32_t pictures = 0;
        while (nextInSecond(walker, pictures, chunk)) ++(chunk.kind == ChunkKind::Video ? pictureChunks_ : soundChunks_);
    }
    problems_ = walker.problems();
}

uint64_t AmvStream::secondOffset(int64_t second) {
    if (second >= seconds_) return source_->size();
    const size_t entry = size_t(second / stride_);
    uint64_t offset = secondStarts_[entry];
    int64_t rest = second - int64_t(entry) * stride_;
    if (rest == 0) return offset;
    ChunkReader walker(*source_, offset);
    Chunk chunk;
    for (; rest > 0; --rest) {
        int32_t pictures = 0;
        while (nextInSecond(walker, pictures, chunk)) {
        }
    }
    return walker.peek(chunk) ? chunk.offset : source_->size();
}

int64_t AmvStream::seekSecond(int64_t second) {
    if (second < 0) return -1;
    if (second > seconds_) second = seconds_;
    if (second == second_) return second;
    reader_.reset(new ChunkReader(*source_, secondOffset(second)));
    second_ = second;
    lastPictureKnown_ = false;
    return second;
}

void AmvStream::restoreLastPicture() {
    // Decode from a few seconds back; when the pictures decoded there do not
    // cover every tile (damage everywhere), go back twice as far. Tiles are
    // decoded in order and written as decoded, so a picture covers a prefix
    // of the tiles.
    const int tilesTotal = decoder_.tileCount();
    for (int64_t back = 1;; back *= 2) {
        const int64_t from = second_ > back ? second_ - back : 0;
        std::fill(lastPicture_.begin(), lastPicture_.end(), uint8_t(0));
        ChunkReader walker(*source_, secondOffset(from));
        Chunk chunk;
        int covered = 0;
        for (int64_t s = from; s < second_; ++s) {
            int32_t pictures = 0;
            while (nextInSecond(walker, pictures, chunk)) {
                if (chunk.kind != ChunkKind::Video) continue;
                walker.readPayload(chunk, restorePayload_);
                PictureResult r = decoder_.decode(restorePayload_.data(), restorePayload_.size(), lastPicture_.data());
                covered = std::max(covered, r.tilesDecoded);
            }
        }
        if (covered == tilesTotal || from == 0) break;
    }
    lastPictureKnown_ = true;
}

SecondResult AmvStream::decodeSecond(int16_t* audio, size_t audioCapacity, uint8_t* pictures) {
    SecondResult result;
    const int32_t frames = header_.framesPerSecond;
    const size_t bytes = decoder_.pictureBytes();
    size_t samples = 0;
    bool anyChunk = false;
    Chunk chunk;
    int32_t count = 0;
    // Pictures are decoded straight into their place in the caller's area;
    // a damaged one keeps the tiles of the picture before it.
    const uint8_t* previous = lastPicture_.data();
    while (nextInSecond(*reader_, count, chunk)) {
        anyChunk = true;
        reader_->readPayload(chunk, payload_);
        if (chunk.kind == ChunkKind::Video) {
            uint8_t* picture = pictures + size_t(count - 1) * bytes;
            PictureResult r = decoder_.decode(payload_.data(), payload_.size(), picture);
            if (!r.complete()) {
                if (!lastPictureKnown_) restoreLastPicture();  // first picture after a seek
                decoder_.copyTilesFrom(previous, picture, r.tilesDecoded);
            }
            lastPictureKnown_ = true;
            previous = picture;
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
    if (!lastPictureKnown_) restoreLastPicture();  // a second of sound only, after a seek
    if (count > 0) std::memcpy(lastPicture_.data(), previous, bytes);
    ++second_;
    // A short last second is filled up with its last picture (or the last
    // one shown, when only sound was left).
    for (result.pictureCount = count; result.pictureCount < frames; ++result.pictureCount) {
        std::memcpy(pictures + size_t(result.pictureCount) * bytes, lastPicture_.data(), bytes);
    }
    result.audioCount = int32_t(samples);
    return result;
}

}  // namespace vidsrc
