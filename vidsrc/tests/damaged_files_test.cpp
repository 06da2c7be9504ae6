// The damaged-file corpus: files built here and broken in one place each.
// Every one must open or be refused cleanly, decode without reading or
// writing out of bounds (ASan watches the native run), keep the per-call
// counts, and report where the damage is.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "amv_stream.h"
#include "vidsrc.h"
#include "testkit.h"

using testkit::Bytes;

namespace {

// 25 pictures at 10 a second make 2.5 seconds, so an intact file takes three calls and the last is
// only half filled from the file. 800 samples a picture is exactly 8000 / 10.
const int kWidth = 160, kHeight = 120, kFps = 10, kRate = 8000, kPictures = 25, kSpp = 800;

// Offsets of the chunk headers of a well-formed file.
std::vector<size_t> chunkOffsets(const Bytes& file) {
    // Walks from header to header by the stored sizes, so it needs the file before any damage. In
    // the test movies pictures and sound alternate: entry 2n is picture n and entry 2n + 1 its
    // sound, counting from 0.
    std::vector<size_t> offsets;
    // The chunks start right after the 316-byte file header; the bound makes sure that a whole
    // 8-byte chunk header can be read.
    for (size_t at = 316; at + 8 <= file.size();) {
        offsets.push_back(at);
        uint32_t size = uint32_t(file[at + 4]) | uint32_t(file[at + 5]) << 8 | uint32_t(file[at + 6]) << 16 |
                        uint32_t(file[at + 7]) << 24;
        at += 8 + size;
    }
    return offsets;
}

// Stores the low byte first, whatever the host's byte order. There is no bounds check: at + 4 must
// not exceed the size of b.
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

struct Outcome {
    bool opened = false;
    int seconds = 0;
    int pictures = 0;  // pictures delivered in all calls
    long samples = 0;
    size_t problems = 0;
    uint64_t firstProblemOffset = 0;
};

// Opens the file from memory and decodes it to the end, checking the rules that hold for every
// file, damaged or not; what differs from case to case goes back in the Outcome. A refused file
// returns the defaults, with opened false.
Outcome decodeAll(const Bytes& file) {
    Outcome o;
    std::string why;
    auto stream = vidsrc::AmvStream::open(std::make_unique<vidsrc::MemorySource>(file.data(), file.size()), why);
    if (!stream) return o;
    o.opened = true;
    const int fps = stream->framesPerSecond();
    const size_t capacity = size_t(4) * size_t(stream->audioRate());
    // The 8 samples past the capacity, and the 64 bytes past the last picture below, hold a known
    // pattern. A write beyond the promised area changes it and fails the checks after each call.
    std::vector<int16_t> audio(capacity + 8, 0x7777);
    Bytes pictures(stream->pictureBytes() * size_t(fps) + 64, 0xEE);
    // The limit ends the test even if a damaged file never reports its end.
    for (int call = 0; call < 1000; ++call) {
        vidsrc::SecondResult r = stream->decodeSecond(audio.data(), capacity, pictures.data());
        for (size_t i = capacity; i < audio.size(); ++i) EXPECT_EQ(audio[i], 0x7777);
        for (size_t i = pictures.size() - 64; i < pictures.size(); ++i) EXPECT_EQ(pictures[i], 0xEE);
        if (r.ended) {
            EXPECT_EQ(r.pictureCount, 0);
            EXPECT_EQ(r.audioCount, 0);
            break;
        }
        // A call that has not ended delivers a full second of pictures even when the file has
        // fewer left: 25 pictures come out as 30.
        EXPECT_EQ(r.pictureCount, fps);
        EXPECT_LE(size_t(r.audioCount), capacity);
        ++o.seconds;
        o.pictures += r.pictureCount;
        o.samples += r.audioCount;
    }
    // Read only after the last call, so that problems met while decoding are counted as well as
    // those found on opening.
    o.problems = stream->problems().size();
    if (o.problems) o.firstProblemOffset = stream->problems().front().offset;
    return o;
}

struct Case {
    const char* name;
    // Receives a copy of the good file and the chunk offsets of the undamaged one. After an edit
    // that changes the length, offsets behind that place no longer fit.
    std::function<void(Bytes&, const std::vector<size_t>&)> damage;
    bool opens;
    int seconds;          // -1: any
    bool reportsProblem;  // a chunk-level problem is recorded
};

// Sets the size of every picture chunk to run past the end of the file;
// each time the next good chunk (its sound) follows the picture.
void breakEveryPictureSize(Bytes& f, const std::vector<size_t>& c) {
    // The step of 2 picks the picture chunks and leaves the sound headers intact for the reader to
    // find.
    for (size_t i = 0; i < c.size(); i += 2) put32(f, c[i] + 4, 0x7FFFFFF0u);
}

// The corpus: a well-formed file broken in one place each (or everywhere).
std::vector<Case> corpus() {
    // The expected seconds follow from the place of the damage. Entry 20 is picture 10, the first
    // of the second second, so a cut there leaves one full second and a started one: 2. Damage
    // that leaves the later chunks readable keeps all 3. Damage inside a payload whose chunk
    // header still fits is expected to record no chunk-level problem.
    return {
        {"intact", [](Bytes&, const std::vector<size_t>&) {}, true, 3, false},
        {"cut inside a picture payload", [](Bytes& f, const std::vector<size_t>& c) { f.resize(c[20] + 30); }, true, 2, true},
        {"cut inside a chunk header", [](Bytes& f, const std::vector<size_t>& c) { f.resize(c[21] + 5); }, true, 2, true},
        {"cut right after the header", [](Bytes& f, const std::vector<size_t>&) { f.resize(316); }, true, 0, false},
        {"wrong chunk identifier", [](Bytes& f, const std::vector<size_t>& c) { std::memcpy(&f[c[9]], "01xx", 4); }, true, 3, true},
        {"garbage between chunks",
         [](Bytes& f, const std::vector<size_t>& c) { f.insert(f.begin() + long(c[12]), 37, 0x55); }, true, 3, true},
        // The payload ends where the next chunk is found: nothing is lost.
        {"picture size past the end", [](Bytes& f, const std::vector<size_t>& c) { put32(f, c[10] + 4, 0xFFFFFFF0u); }, true, 3, true},
        {"sound size past the end", [](Bytes& f, const std::vector<size_t>& c) { put32(f, c[11] + 4, 0x7FFFFFFFu); }, true, 3, true},
        {"every picture size past the end", breakEveryPictureSize, true, 3, true},
        {"sound sample count huge", [](Bytes& f, const std::vector<size_t>& c) { put32(f, c[3] + 12, 0xFFFFFFFFu); }, true, 3, false},
        {"sound step index 255", [](Bytes& f, const std::vector<size_t>& c) { f[c[5] + 10] = 255; }, true, 3, false},
        {"picture entropy data scrambled",
         [](Bytes& f, const std::vector<size_t>& c) {
             // Spares the 8-byte chunk header, the first four payload bytes and the last two, so
             // the chunk still reads as well formed and only the data between is wrong. The
             // formula gives the same bytes on every run.
             for (size_t i = c[4] + 12; i < c[5] - 2; ++i) f[i] = uint8_t(i * 97 + 13);
         },
         true, 3, false},
        {"picture payload empty",
         [](Bytes& f, const std::vector<size_t>& c) {
             size_t size = c[1] - c[0] - 8;
             // Removes the payload but keeps the header, whose size field lies before the erased
             // range and can still be set through c[0]. With size 0 the next header follows at
             // once.
             f.erase(f.begin() + long(c[0] + 8), f.begin() + long(c[1]));
             put32(f, c[0] + 4, 0);
             (void)size;
         },
         true, 3, false},
        {"only sound chunks",
         [](Bytes& f, const std::vector<size_t>& c) {
             // Renames the even entries, the pictures, and leaves their sizes alone, so the walk
             // from chunk to chunk still works but meets no picture.
             for (size_t i = 0; i < c.size(); i += 2) std::memcpy(&f[c[i]], "01wb", 4);
         },
         true, 1, false},
        {"not RIFF", [](Bytes& f, const std::vector<size_t>&) { std::memcpy(&f[0], "RIFX", 4); }, false, 0, false},
        {"no movi list", [](Bytes& f, const std::vector<size_t>&) { std::memcpy(&f[312], "idx1", 4); }, false, 0, false},
        {"header cut short", [](Bytes& f, const std::vector<size_t>&) { f.resize(200); }, false, 0, false},
        {"unsupported picture size", [](Bytes& f, const std::vector<size_t>&) { put32(f, 64, 162); }, false, 0, false},
        {"frame rate 0", [](Bytes& f, const std::vector<size_t>&) { put32(f, 72, 0); }, false, 0, false},
        {"frame rate absurd", [](Bytes& f, const std::vector<size_t>&) { put32(f, 72, 100000); }, false, 0, false},
        {"sound rate 0", [](Bytes& f, const std::vector<size_t>&) { put32(f, 288, 0); }, false, 0, false},
        {"sound rate negative", [](Bytes& f, const std::vector<size_t>&) { put32(f, 288, 0x80000000u); }, false, 0, false},
        {"empty file", [](Bytes& f, const std::vector<size_t>&) { f.clear(); }, false, 0, false},
    };
}

// A source that counts the bytes the reader asks for.
class CountingSource : public vidsrc::MemorySource {
public:
    // The counter belongs to the test and is held by reference, since the source itself is handed
    // over to the stream. It must outlive that stream.
    CountingSource(const Bytes& data, uint64_t& counter) : MemorySource(data.data(), data.size()), counter_(counter) {}
    size_t read(uint64_t offset, void* buffer, size_t n) override {
        // Counts what was asked for, not what was returned, so requests reaching past the end
        // count in full.
        counter_ += n;
        return MemorySource::read(offset, buffer, n);
    }

private:
    uint64_t& counter_;
};

}  // namespace

TEST(DamagedFiles, CorpusDecodesSafely) {
    const Bytes good = testkit::flatMovie(kWidth, kHeight, kFps, kRate, kPictures, kSpp);
    const std::vector<size_t> chunks = chunkOffsets(good);
    // The cases index this list directly, up to entry 21, so a movie of another shape must stop
    // the test here.
    ASSERT_EQ(chunks.size(), size_t(2 * kPictures));
    for (const Case& c : corpus()) {
        SCOPED_TRACE(c.name);
        Bytes file = good;
        c.damage(file, chunks);
        Outcome o = decodeAll(file);
        EXPECT_EQ(o.opened, c.opens);
        if (c.seconds >= 0) EXPECT_EQ(o.seconds, c.seconds);
        // Compares only whether something was recorded; the number of problems is left open.
        EXPECT_EQ(o.problems > 0, c.reportsProblem);
    }
}

TEST(DamagedFiles, ProblemsNameTheByteOffset) {
    const Bytes good = testkit::flatMovie(kWidth, kHeight, kFps, kRate, kPictures, kSpp);
    const std::vector<size_t> chunks = chunkOffsets(good);
    Bytes file = good;
    // Entry 7 is the sound of picture 3. Only the identifier changes, so the size still tells
    // where the next chunk begins.
    std::memcpy(&file[chunks[7]], "JUNK", 4);
    Outcome o = decodeAll(file);
    ASSERT_EQ(o.problems, 1u);
    EXPECT_EQ(o.firstProblemOffset, chunks[7]);
    // The reader finds its way back at the next chunk: one picture's sound lost.
    EXPECT_EQ(o.pictures, 30);
    // 24 of the 25 sound chunks remain: 800 * 24 = 19200 samples.
    EXPECT_EQ(o.samples, long(kSpp) * (kPictures - 1));
}

TEST(DamagedFiles, RandomMutationsNeverBreakTheBounds) {
    const Bytes good = testkit::flatMovie(96, 64, 5, 4000, 12, 400);
    // The fixed seed repeats the same draws on each run, so a failing round can be reproduced.
    testkit::Lcg random(99u);
    auto next = [&random]() { return random.Next(); };
    for (int round = 0; round < 300; ++round) {
        Bytes file = good;
        int edits = 1 + int(next() % 8);
        // Edits start at byte 316 and leave the file header whole, which is why every round must
        // open. One to eight bytes change, and they may hit chunk headers as well as payloads.
        for (int e = 0; e < edits; ++e) file[316 + next() % (file.size() - 316)] = uint8_t(next());
        // Every fifth round also cuts the file, at the earliest right after the header, which
        // leaves no chunks at all.
        if (round % 5 == 0) file.resize(316 + next() % (file.size() - 316));
        Outcome o = decodeAll(file);
        ASSERT_TRUE(o.opened);
        // The intact movie has 12 pictures at 5 a second, which is 3 calls; the bound leaves some
        // room for chunks that the mutations turn into something else.
        ASSERT_LE(o.seconds, 5);
    }
}

TEST(DamagedFiles, WorkStaysLinearWhenEveryPictureSizeRunsPastTheEnd) {
    // Bytes read per byte of file, opening and decoding every second: a
    // bound that does not grow with the file, whatever the machine's speed.
    double smallest = 0;
    // Each file has four times the pictures of the one before. A reader that searched the rest of
    // the file for every broken size would show a ratio growing with the file.
    for (int pictures : {40, 160, 640, 2560}) {
        SCOPED_TRACE(std::to_string(pictures) + " pictures");
        Bytes file = testkit::flatMovie(kWidth, kHeight, kFps, kRate, pictures, kSpp);
        breakEveryPictureSize(file, chunkOffsets(file));
        uint64_t bytesRead = 0;
        std::string why;
        auto stream = vidsrc::AmvStream::open(std::make_unique<CountingSource>(file, bytesRead), why);
        ASSERT_TRUE(stream) << why;
        const size_t capacity = size_t(4) * size_t(kRate);
        std::vector<int16_t> audio(capacity);
        Bytes frames(stream->pictureBytes() * kFps);
        int delivered = 0;
        while (!stream->decodeSecond(audio.data(), capacity, frames.data()).ended) ++delivered;
        // Rounds up to whole seconds: 40 pictures give (40 + 9) / 10 = 4 calls.
        EXPECT_EQ(delivered, (pictures + kFps - 1) / kFps);  // every chunk found again
        EXPECT_EQ(stream->pictureChunks(), pictures);
        const double perByte = double(bytesRead) / double(file.size());
        std::printf("[ measured ] %zu-byte file: %.2f bytes read per byte\n", file.size(), perByte);
        EXPECT_LE(perByte, 4.0);
        // Set in the first pass only, so it is the ratio of the smallest file, not the lowest
        // ratio seen. At 2.0 there, the larger files may reach 2.5.
        if (smallest == 0) smallest = perByte;
        EXPECT_LE(perByte, smallest * 1.25);
    }
}

TEST(DamagedFiles, EntryPointsServeTheCorpus) {
    // The player's use: files on disk through the exported entry points, the
    // caller's areas sized as the player sizes them.
    const Bytes good = testkit::flatMovie(kWidth, kHeight, kFps, kRate, kPictures, kSpp);
    const std::vector<size_t> chunks = chunkOffsets(good);
    const std::string path = testkit::tempPath("damaged_entry_points.amv");
    for (const Case& c : corpus()) {
        SCOPED_TRACE(c.name);
        Bytes file = good;
        c.damage(file, chunks);
        ASSERT_TRUE(testkit::writeFile(path, file));
        AmvFileParam param;
        std::memset(&param, 0, sizeof param);
        // Copies at most one byte less than the field holds; the zero from the memset then ends
        // the path, without which AmvInforInit refuses it.
        std::strncpy(param.path, path.c_str(), sizeof param.path - 1);
        AmvInfor* info = AmvInforInit(&param);
        EXPECT_EQ(info != nullptr, c.opens);
        if (!info) continue;
        std::vector<int16_t> audio(size_t(4) * size_t(info->audioRate));
        Bytes pictures(size_t(2) * size_t(info->framesPerSecond) * size_t(info->width) * size_t(info->height) * 3);
        int32_t audioCount = -1, pictureCount = -1;
        AmvDecodeBuf buf{1, audio.data(), &audioCount, pictures.data(), &pictureCount, 0};
        int seconds = 0;
        // The limit of 100 guards against a movie that never ends. Stopping there would leave the
        // counts of a delivered second, so the zero checks below would fail as well.
        while (AmvDecoder(&buf, &param, info) != AMV_DECODE_END && seconds < 100) {
            EXPECT_EQ(pictureCount, info->framesPerSecond);
            ++seconds;
        }
        EXPECT_EQ(pictureCount, 0);
        EXPECT_EQ(audioCount, 0);
        if (c.seconds >= 0) EXPECT_EQ(seconds, c.seconds);
        EXPECT_EQ(AmvClose(info), 1);
    }
    std::remove(path.c_str());
}
