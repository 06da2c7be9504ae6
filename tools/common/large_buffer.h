// A large buffer that lives for the whole run (pictures, output areas). On
// Linux it asks for transparent huge pages, so that touching it the first
// time costs a handful of page faults instead of one per 4 KiB page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#ifdef __linux__
#include <sys/mman.h>

#include <cstdlib>
#endif

namespace amvtools {

class LargeBuffer {
public:
    // Throws std::bad_alloc when the memory cannot be had.
    explicit LargeBuffer(size_t bytes) {
#ifdef __linux__
        constexpr size_t kHugePage = size_t(2) << 20;
        if (bytes >= kHugePage) {
            const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
            data_ = static_cast<uint8_t*>(std::aligned_alloc(kHugePage, rounded));
            if (!data_) throw std::bad_alloc();
            madvise(data_, rounded, MADV_HUGEPAGE);  // a hint: without it the pages are small
            aligned_ = true;
            return;
        }
#endif
        data_ = new uint8_t[bytes];
    }
    ~LargeBuffer() {
#ifdef __linux__
        if (aligned_) {
            std::free(data_);
            return;
        }
#endif
        delete[] data_;
    }
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    uint8_t* data() const { return data_; }

private:
    uint8_t* data_ = nullptr;
    bool aligned_ = false;
};

}  // namespace amvtools
