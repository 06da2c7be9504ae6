// Where amvpack writes: a regular output file is written under a temporary
// name beside it, created exclusively (never through a planted link, never
// over an existing file), and renamed over the output only when complete; a
// symbolic link given as the output is followed to its file, which is
// replaced so, and the link stays. A non-regular output (a pipe, a terminal,
// a device) is written in place, and standard output ("-", /dev/stdout and
// the other names of a descriptor) is written as a stream.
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
    // True when the movie goes to standard output, which then carries nothing else.
    bool toStandardOutput() const { return descriptor_ == 1; }
    // The temporary name ("" when writing in place); the interrupt handler
    // removes it.
    const std::string& temporaryPath() const { return temp_; }
    // Flushes and closes, then puts the movie in place.
    bool commit(std::string& error);
    // Closes and removes the temporary file.
    void discard();

private:
    // Follows the links of `path` to the file or descriptor they lead to.
    bool resolve(const std::string& path, std::string& error);
    bool openDescriptor(std::string& error);
    void bufferWrites();

    std::string path_;    // as given
    std::string target_;  // where the links of path_ lead
    std::string temp_;
    int descriptor_ = -1;  // when path_ names a descriptor (standard output: 1)
    std::unique_ptr<LargeBuffer> buffer_;  // the stream's buffer: outlives file_
    std::FILE* file_ = nullptr;
    bool seekable_ = false;
};

}  // namespace amvtools
