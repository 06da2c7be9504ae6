/*
 * Reads bytes at any 64-bit offset from an open file or a memory area. FileSource measures its
 * size once, when opened, so both kinds of read give 0 for an offset at or past a known end.
 */
#include "byte_source.h"

#include <cstring>

namespace vidsrc {

namespace {

// Large-file seeks: long is 32-bit on Windows, so use the 64-bit calls.
int seekTo(std::FILE* f, uint64_t offset, int whence) {
#ifdef _WIN32
    return _fseeki64(f, int64_t(offset), whence);
#else
    return fseeko(f, off_t(offset), whence);
#endif
}

int64_t tellOf(std::FILE* f) {
#ifdef _WIN32
    return _ftelli64(f);
#else
    return int64_t(ftello(f));
#endif
}

}  // namespace

std::unique_ptr<FileSource> FileSource::open(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    int64_t size = -1;
    if (seekTo(f, 0, SEEK_END) == 0) size = tellOf(f);
    if (size < 0) {
        std::fclose(f);
        return nullptr;
    }
    return std::unique_ptr<FileSource>(new FileSource(f, uint64_t(size)));
}

FileSource::~FileSource() { std::fclose(file_); }

size_t FileSource::read(uint64_t offset, void* buffer, size_t n) {
    if (offset >= size_) return 0;
    // Seeking before each read makes the result independent of where the last one stopped.
    if (seekTo(file_, offset, SEEK_SET) != 0) return 0;
    return std::fread(buffer, 1, n, file_);
}

size_t MemorySource::read(uint64_t offset, void* buffer, size_t n) {
    if (offset >= size_) return 0;
    // Comparing n with the bytes left avoids an overflowing offset + n: size 10, offset 8 and n =
    // 5 copy 2 bytes.
    size_t count = size_t(size_ - offset) < n ? size_t(size_ - offset) : n;
    std::memcpy(buffer, data_ + offset, count);
    return count;
}

}  // namespace vidsrc
