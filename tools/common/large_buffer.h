// A large buffer that lives for the whole run (pictures, input and output
// areas). On Linux one of 256 KiB or more is mapped in whole 2 MiB pieces
// on a 2 MiB boundary and asks for transparent huge pages: touching a 4 KiB
// page the first time costs a page fault each (some 15 us on a virtual
// machine), a huge page one fault for 512 of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

// Sanitizer builds allocate through the sanitizer, which then sees every
// access past the end and every allocation a memory limit refuses.
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#if defined(__has_feature)
#if !__has_feature(address_sanitizer)
#define AMVTOOLS_HUGE_PAGES 1
#endif
#else
#define AMVTOOLS_HUGE_PAGES 1
#endif
#endif

#ifdef AMVTOOLS_HUGE_PAGES
#include <sys/mman.h>
#endif

namespace amvtools {

class LargeBuffer {
public:
    // Throws std::bad_alloc when the memory cannot be had.
    explicit LargeBuffer(size_t bytes) {
#ifdef AMVTOOLS_HUGE_PAGES
        constexpr size_t kHugePage = size_t(2) << 20;
        if (bytes >= kHugePage / 8) {
            mapped_ = (bytes + kHugePage - 1) / kHugePage * kHugePage;
            // Mapped a huge page larger, then trimmed to the boundary.
            void* area = mmap(nullptr, mapped_ + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (area == MAP_FAILED) throw std::bad_alloc();
            const uintptr_t start = reinterpret_cast<uintptr_t>(area);
            const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
            if (aligned > start) munmap(area, aligned - start);
            if (aligned + mapped_ < start + mapped_ + kHugePage)
                munmap(reinterpret_cast<void*>(aligned + mapped_), start + kHugePage - aligned);
            data_ = reinterpret_cast<uint8_t*>(aligned);
            madvise(data_, mapped_, MADV_HUGEPAGE);  // a hint: without it the pages are small
            return;
        }
#endif
        // malloc rather than new: an allocator limited by a sanitizer then
        // returns null, which becomes bad_alloc, instead of ending the run.
        data_ = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
        if (!data_) throw std::bad_alloc();
    }
    ~LargeBuffer() {
#ifdef AMVTOOLS_HUGE_PAGES
        if (mapped_) {
            munmap(data_, mapped_);
            return;
        }
#endif
        std::free(data_);
    }
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    uint8_t* data() const { return data_; }

private:
    uint8_t* data_ = nullptr;
#ifdef AMVTOOLS_HUGE_PAGES
    size_t mapped_ = 0;  // bytes mapped (large buffers)
#endif
};

}  // namespace amvtools
