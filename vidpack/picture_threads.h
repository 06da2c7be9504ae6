// A second's pictures coded on several threads at once. Pictures are
// independent (the picture coder starts each afresh), the sound is not: its
// ADPCM state runs from chunk to chunk. So the pictures' video chunks are
// coded in any order on any thread, and the calling thread writes the
// chunks out in file order, each picture's sound chunk right after its
// video chunk, as a single thread would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vidpack {

// Environment setting that limits the threads of one AmvEncoder call
// (documented in vidpack.h).
constexpr const char *kThreadsVariable = "VIDPACK_THREADS";

// Threads to code `pictures` pictures on, the caller's own included: the
// number in VIDPACK_THREADS when it is one or more, else one per processor;
// never more than the pictures or kMaxPictureThreads.
int PictureThreadCount(size_t pictures);
constexpr int kMaxPictureThreads = 16;

// Writes picture k's "00dc" chunk at out (at most the bound given to
// WriteSecondOnThreads) and returns its size. Called on any thread, for
// different pictures at once.
using VideoChunkWriter = std::function<size_t(size_t k, uint8_t *out)>;
// Writes picture k's "01wb" chunk at out and returns its size. Called on the
// caller's thread only, for k = 0, 1, 2 ... in order.
using SoundChunkWriter = std::function<size_t(size_t k, uint8_t *out)>;

// Writes the chunks of `pictures` pictures at out in file order (video k,
// sound k, video k + 1 ...) and returns the bytes written: AmvEncoder's
// bytes. Up to `threads` threads code video chunks; every thread started
// here has ended when it returns. A video chunk coded ahead of its turn
// waits in an area of its exact size (at most one second's output in
// all); each thread codes into one working area of videoChunkBound bytes.
// Where a thread or memory cannot be had, the caller's thread codes the
// pictures itself, straight into out.
size_t WriteSecondOnThreads(size_t pictures, int threads, size_t videoChunkBound, const VideoChunkWriter &video,
                            const SoundChunkWriter &sound, uint8_t *out);

}  // namespace vidpack
