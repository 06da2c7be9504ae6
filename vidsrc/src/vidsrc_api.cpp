// The exported entry points: thin wrappers that check the caller's records
// and hand the work to AmvStream.
#include "vidsrc.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "amv_stream.h"

namespace {

// One open movie. The handle given to the caller is &infor.
struct OpenMovie {
    AmvInfor infor{};
    std::unique_ptr<vidsrc::AmvStream> stream;
    std::mutex decodeLock;  // one decode at a time per movie
};

// Live handles, so that a stale or foreign handle is refused rather than
// followed. A call holds its own reference, so AmvClose racing a decode on
// another thread frees the movie only after that decode. Guarded by
// handlesLock().
std::map<AmvInfor*, std::shared_ptr<OpenMovie>>& handles() {
    static std::map<AmvInfor*, std::shared_ptr<OpenMovie>> h;
    return h;
}
std::mutex& handlesLock() {
    static std::mutex m;
    return m;
}

std::shared_ptr<OpenMovie> lookUp(AmvInfor* handle) {
    std::lock_guard<std::mutex> guard(handlesLock());
    auto it = handles().find(handle);
    return it == handles().end() ? nullptr : it->second;
}

}  // namespace

extern "C" AmvInfor* VIDSRC_CALL AmvInforInit(AmvFileParam* param) {
    if (!param || std::memchr(param->path, 0, sizeof param->path) == nullptr) return nullptr;
    try {
        std::string why;
        auto movie = std::make_shared<OpenMovie>();
        movie->stream = vidsrc::AmvStream::open(vidsrc::FileSource::open(param->path), why);
        if (!movie->stream) return nullptr;
        const vidsrc::AmvStream& stream = *movie->stream;
        AmvInfor& info = movie->infor;
        info.framesPerSecond = stream.framesPerSecond();
        info.height = stream.header().height;
        info.width = stream.header().width;
        info.bytesPerPixel = 3;
        info.audioRate = stream.audioRate();
        info.channels = 1;
        info.bitsPerSample = 16;
        info.duration = stream.packedDuration();
        std::lock_guard<std::mutex> guard(handlesLock());
        handles()[&movie->infor] = movie;
        return &movie->infor;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

extern "C" int32_t VIDSRC_CALL AmvDecoder(AmvDecodeBuf* buf, AmvFileParam* /*param*/, AmvInfor* handle) {
    std::shared_ptr<OpenMovie> movie = lookUp(handle);
    if (!movie || !buf) return AMV_DECODE_END;
    if (buf->audioCount) *buf->audioCount = 0;
    if (buf->pictureCount) *buf->pictureCount = 0;
    if (!buf->audio || !buf->audioCount || !buf->pictures || !buf->pictureCount) return AMV_DECODE_END;
    std::lock_guard<std::mutex> guard(movie->decodeLock);
    try {
        vidsrc::AmvStream& stream = *movie->stream;
        // The caller's areas: 4 seconds of sound, 2 x F pictures (we use F).
        const size_t audioCapacity = size_t(4) * size_t(stream.audioRate());
        vidsrc::SecondResult second = stream.decodeSecond(buf->audio, audioCapacity, buf->pictures);
        *buf->audioCount = second.audioCount;
        *buf->pictureCount = second.pictureCount;
        return second.ended ? AMV_DECODE_END : AMV_DECODE_MORE;
    } catch (const std::bad_alloc&) {
        return AMV_DECODE_END;
    }
}

extern "C" int32_t VIDSRC_CALL AmvSeekSecond(AmvInfor* handle, int32_t second) {
    std::shared_ptr<OpenMovie> movie = lookUp(handle);
    if (!movie || second < 0) return -1;
    std::lock_guard<std::mutex> guard(movie->decodeLock);
    try {
        return int32_t(movie->stream->seekSecond(second));
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

extern "C" int32_t VIDSRC_CALL AmvClose(AmvInfor* handle) {
    std::shared_ptr<OpenMovie> movie;
    {
        std::lock_guard<std::mutex> guard(handlesLock());
        auto it = handles().find(handle);
        if (it == handles().end()) return 0;
        movie = std::move(it->second);
        handles().erase(it);
    }
    return 1;  // the movie is freed when the last running call lets go of it
}
