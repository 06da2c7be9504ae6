// Writes the fuzzer's seed corpus: small well-formed movies and picture
// payloads in the input forms the fuzz target understands.
#include <cstdio>
#include <string>

#include "testkit.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vidsrc_fuzz_seeds DIR\n");
        return 2;
    }
    std::string dir = std::string(argv[1]) + "/";
    int written = 0;
    // Puts the mode byte first, because the fuzz target reads it to choose how to treat the rest;
    // a failed write just leaves the count short.
    auto save = [&](const std::string& name, uint8_t mode, const testkit::Bytes& body) {
        testkit::Bytes input = {mode};
        input.insert(input.end(), body.begin(), body.end());
        written += testkit::writeFile(dir + name, input) ? 1 : 0;
    };
    save("movie_96x64", 0, testkit::flatMovie(96, 64, 4, 4000, 6, 500));
    save("movie_160x120", 1, testkit::flatMovie(160, 120, 3, 2000, 4, 300));
    testkit::Bytes chunks = testkit::flatMovie(96, 64, 4, 4000, 5, 400);
    // Drops the 316 header bytes because mode 64 makes the target build its own: size entry 64 % 4
    // = 0, 1 + 8 % 30 = 9 pictures per second, sound rate 1000 + 1000 * 18 = 19000.
    save("chunks_96x64", 64, testkit::Bytes(chunks.begin() + 316, chunks.end()));
    testkit::Bytes picture = testkit::libjpegAmvPayload(testkit::testPattern(96, 64, 1), 96, 64);
    save("picture_96x64", 200, picture);  // 200 % 10 == 0: 96 x 64
    testkit::Bytes picture2 = testkit::libjpegAmvPayload(testkit::testPattern(160, 120, 2), 160, 120);
    // 202 % 10 picks size entry 2.
    save("picture_160x120", 202, picture2);
    std::printf("vidsrc_fuzz_seeds: %d seeds in %s\n", written, dir.c_str());
    return written == 5 ? 0 : 1;
}
