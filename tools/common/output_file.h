// Where amvpack writes: a regular output file is written under a temporary
// name beside it, created exclusively (never through a planted link, never
// over an existing file), and renamed over the output only when complete. A
// non-regular output (a pipe, a terminal, a device) is written in place.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "large_buffer.h"

namespace amvtools {

// True when both paths name the same existing file (through links, other
// spellings or hard links).
bool sameFile(const std::string& a, const std::string& b);

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // removes an unfinished temporary file
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens the output for writing, through a buffer of 1 MiB so that a
    // movie goes out in a few large writes; false with `error` set on failure.
    bool open(const std::string& path, std::string& error);
    std::FILE* stream() const { return file_; }
    // False when the output is written in place and cannot seek back.
    bool seekable() const { return seekable_; }
    // The temporary name ("" when writing in place); the interrupt handler
    // removes it.
    const std::string& temporaryPath() const { return temp_; }
    // Flushes and closes, then puts the movie in place.
    bool commit(std::string& error);
    // Closes and removes the temporary file.
    void discard();

private:
    void bufferWrites();

    std::string path_, temp_;
    std::unique_ptr<LargeBuffer> buffer_;  // the stream's buffer: outlives file_
    std::FILE* file_ = nullptr;
    bool seekable_ = false;
};

}  // namespace amvtools
