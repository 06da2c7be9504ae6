// Random-access byte sources for the AMV reader: a file (64-bit offsets) or
// a memory area (tests, fuzzing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vidsrc {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Reads up to n bytes at offset; returns the count read (short at the end).
    virtual size_t read(uint64_t offset, void* buffer, size_t n) = 0;
};

class FileSource : public ByteSource {
public:
    // Null when the file cannot be opened or its size cannot be found.
    static std::unique_ptr<FileSource> open(const std::string& path);
    ~FileSource() override;
    uint64_t size() const override { return size_; }
    size_t read(uint64_t offset, void* buffer, size_t n) override;

private:
    FileSource(std::FILE* file, uint64_t size) : file_(file), size_(size) {}
    std::FILE* file_;
    uint64_t size_;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t size() const override { return size_; }
    size_t read(uint64_t offset, void* buffer, size_t n) override;

private:
    const uint8_t* data_;
    size_t size_;
};

}  // namespace vidsrc
