// amvpack at high frame rates: the memory a run takes does not grow with the
// rate or the length of the input, a run that cannot have the memory it needs
// says so and leaves no file behind, and the movie is the same as ever.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tool_fixtures.h"
#include "tool_runner.h"
#include "media_input.h"

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

uint64_t fnv1a(const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

// A stereo WAV of `seconds` seconds whose samples are plain integer ramps,
// the same bytes on every platform.
bool writeRampWav(const std::string& path, int rate, int seconds) {
    std::vector<int16_t> s(size_t(rate) * size_t(seconds) * 2);
    for (size_t n = 0; n < s.size(); ++n) s[n] = int16_t(int((n * 37) % 12000) - 6000 + int(n % 2) * 900);
    return amvtools::writeWav(path, s.data(), s.size(), rate, 2);
}

#ifndef _WIN32
// Runs amvpack with at most `megabytes` of memory: its address space limited
// by the shell, or under AddressSanitizer (which reserves a vast address space
// of its own) each allocation limited, failing as the limit would make it fail.
ToolRun runAmvpackWithin(int megabytes, const std::string& args) {
    const std::string outFile = fixtures::scratch("limited_stdout.txt"), errFile = fixtures::scratch("limited_stderr.txt");
    std::string prefix;
    if (kAddressSanitizer) {
        const char* options = std::getenv("ASAN_OPTIONS");
        prefix = "ASAN_OPTIONS=" + q(std::string(options ? options : "") + (options && *options ? ":" : "") +
                                     "allocator_may_return_null=1:max_allocation_size_mb=" + std::to_string(megabytes)) +
                 " ";
    } else {
        prefix = "ulimit -v " + std::to_string(megabytes * 1024) + " && ";
    }
    const std::string cmd = prefix + q(toolPath("amvpack")) + " " + args + " >" + q(outFile) + " 2>" + q(errFile);
    const int rc = std::system(cmd.c_str());
    ToolRun r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = slurp(outFile);
    r.err = slurp(errFile);
    return r;
}
#endif

// Pictures travel one at a time through a few reused slots, so memory does
// not grow with the frame rate or the length of the input. Ten seconds of
// 120 pictures a second on standard input, at 640x480, are written within
// 40 MB, where a second of those pictures alone takes 110 MB. At 1280x960
// within 8 MB (less than one picture's worst case output area) the run stops
// with a clear message, exit status 1, and neither the movie nor its
// temporary file is left.
TEST(AmvpackMemory, LongHighRateStreamsFitInAFewPicturesAndFailCleanlyBelow) {
#ifdef _WIN32
    GTEST_SKIP() << "the memory limit is set by the POSIX shell";
#else
    const std::string y4m = fixtures::scratch("rate120.y4m");
    ASSERT_TRUE(fixtures::writeY4m(y4m, 96, 64, 1200, "420mpeg2", "120:1"));
    const struct {
        int megabytes;
        const char* size;
        bool written;
    } cases[] = {{40, "640x480", true}, {8, "1280x960", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.megabytes);
        const fs::path folder = fixtures::scratch("limited_" + std::to_string(c.megabytes));
        fs::create_directories(folder);
        const std::string out = (folder / "movie.amv").string();
        ToolRun r = runAmvpackWithin(c.megabytes, "--quiet --size " + std::string(c.size) + " - " + q(out) + " <" + q(y4m));
        if (c.written) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find("1200 pictures"), std::string::npos) << r.out;
            EXPECT_TRUE(fs::exists(out));
        } else {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find("amvpack: error: out of memory"), std::string::npos) << r.err;
            EXPECT_TRUE(fs::is_empty(folder)) << "left behind: " << fs::directory_iterator(folder)->path();
        }
    }
#endif
}

// The movie written a picture at a time is the one written a second at a
// time before: 120 pictures a second, stereo sound resampled, a short last
// second.
TEST(AmvpackMemory, HighRateMovieIsByteForByteAsBefore) {
    const std::string y4m = fixtures::scratch("golden120.y4m"), wav = fixtures::scratch("golden120.wav");
    ASSERT_TRUE(fixtures::writeY4m(y4m, 96, 64, 250, "420mpeg2", "120:1"));
    ASSERT_TRUE(writeRampWav(wav, 44100, 3));
    const std::string out = fixtures::scratch("golden120.amv");
    ToolRun r = runTool("amvpack", "--quiet --size 176x144 --audio " + q(wav) + " " + q(y4m) + " " + q(out));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string movie = slurp(out);
    EXPECT_EQ(movie.size(), 337312u);
    EXPECT_EQ(fnv1a(movie), 0x7887ca86486bfabcull) << std::hex << fnv1a(movie);
}

}  // namespace
