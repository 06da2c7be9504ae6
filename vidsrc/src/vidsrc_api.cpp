// The exported entry points: thin wrappers that check the caller's records
// and hand the work to AmvStream.
#include "vidsrc.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>

#include "amv_stream.h"

namespace {

// The handle is the address of `infor`, the first member, so a caller's
// AmvInfor* converts back to the whole record.
struct OpenMovie {
    AmvInfor infor;
    vidsrc::AmvStream* stream;
    std::mutex* lock;  // one decode at a time per movie
};
static_assert(offsetof(OpenMovie, infor) == 0, "handle must point at the AmvInfor");

// Live handles, so that a stale or foreign handle is refused rather than
// followed. Guarded by handlesLock().
std::set<OpenMovie*>& handles() {
    static std::set<OpenMovie*> h;
    return h;
}
std::mutex& handlesLock() {
    static std::mutex m;
    return m;
}

OpenMovie* lookUp(AmvInfor* handle) {
    std::lock_guard<std::mutex> guard(handlesLock());
    auto it = handles().find(reinterpret_cast<OpenMovie*>(handle));
    return it == handles().end() ? nullptr : *it;
}

}  // namespace

extern "C" AmvInfor* VIDSRC_CALL AmvInforInit(AmvFileParam* param) {
    if (!param || std::memchr(param->path, 0, sizeof param->path) == nullptr) return nullptr;
    try {
        std::string why;
        std::unique_ptr<vidsrc::AmvStream> stream = vidsrc::AmvStream::open(vidsrc::FileSource::open(param->path), why);
        if (!stream) return nullptr;
        std::unique_ptr<OpenMovie> movie(new OpenMovie{});
        AmvInfor& info = movie->infor;
        info.framesPerSecond = stream->framesPerSecond();
        info.height = stream->header().height;
        info.width = stream->header().width;
        info.bytesPerPixel = 3;
        info.audioRate = stream->audioRate();
        info.channels = 1;
        info.bitsPerSample = 16;
        info.duration = stream->packedDuration();
        movie->lock = new std::mutex;
        movie->stream = stream.release();
        std::lock_guard<std::mutex> guard(handlesLock());
        handles().insert(movie.get());
        return &movie.release()->infor;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

extern "C" int32_t VIDSRC_CALL AmvDecoder(AmvDecodeBuf* buf, AmvFileParam* /*param*/, AmvInfor* handle) {
    OpenMovie* movie = lookUp(handle);
    if (!movie || !buf) return AMV_DECODE_END;
    if (buf->audioCount) *buf->audioCount = 0;
    if (buf->pictureCount) *buf->pictureCount = 0;
    if (!buf->audio || !buf->audioCount || !buf->pictures || !buf->pictureCount) return AMV_DECODE_END;
    std::lock_guard<std::mutex> guard(*movie->lock);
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

extern "C" int32_t VIDSRC_CALL AmvClose(AmvInfor* handle) {
    OpenMovie* movie = nullptr;
    {
        std::lock_guard<std::mutex> guard(handlesLock());
        auto it = handles().find(reinterpret_cast<OpenMovie*>(handle));
        if (it == handles().end()) return 0;
        movie = *it;
        handles().erase(it);
    }
    {
        // Wait for a decode still running on another thread.
        std::lock_guard<std::mutex> guard(*movie->lock);
        delete movie->stream;
    }
    delete movie->lock;
    delete movie;
    return 1;
}
