// The engine's portable pieces: ring buffer, presentation clock and the
// resync decision.
#include "engine/presentation_clock.h"
#include "engine/resync_gate.h"
#include "engine/ring_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <random>
#include <thread>
#include <vector>

namespace {

// ---------------------------------------------------------------- ring

TEST(RingBuffer, KeepsOrderThroughWrapsAndGrowth)
{
    CRingBuffer ring;
    ASSERT_TRUE(ring.Allocate(37));
    std::deque<uint8_t> model;
    std::mt19937 random(7);
    uint8_t next = 0;
    for (int step = 0; step < 4000; ++step) {
        if (random() % 2) {
            std::vector<uint8_t> chunk(random() % 23);
            for (uint8_t& b : chunk) {
                b = next++;
                model.push_back(b);
            }
            ASSERT_TRUE(ring.Write(chunk.data(), static_cast<int32_t>(chunk.size())));
        } else {
            int32_t wanted = static_cast<int32_t>(random() % 29) + 1;
            std::vector<uint8_t> out(wanted);
            int32_t length = wanted;
            bool ok = ring.Read(out.data(), length);
            ASSERT_EQ(ok, !model.empty());
            ASSERT_EQ(length, std::min<int32_t>(wanted, static_cast<int32_t>(model.size())));
            for (int32_t i = 0; i < length; ++i) {
                ASSERT_EQ(out[i], model.front()) << "step " << step;
                model.pop_front();
            }
        }
        ASSERT_EQ(ring.GetCount(), static_cast<int32_t>(model.size()));
        ASSERT_LT(ring.GetCount(), ring.GetCapacity() - 1);
    }
}

TEST(RingBuffer, DoublesOnlyWhenTheWriteWouldReachCapacityLessOne)
{
    CRingBuffer ring;
    ring.Allocate(10);
    uint8_t bytes[200] = {};
    ASSERT_TRUE(ring.Write(bytes, 8));  // 0 + 8 < 9: stays
    EXPECT_EQ(ring.GetCapacity(), 10);
    ASSERT_TRUE(ring.Write(bytes, 1));  // 8 + 1 >= 9: doubles
    EXPECT_EQ(ring.GetCapacity(), 20);
    // One write far larger than the doubled storage keeps doubling.
    CRingBuffer small;
    small.Allocate(4);
    for (int i = 0; i < 200; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(small.Write(bytes, 3));
    int32_t two = 2;
    ASSERT_TRUE(small.Read(nullptr, two));  // read index now mid-storage
    ASSERT_TRUE(small.Write(bytes + 3, 197));
    EXPECT_EQ(small.GetCapacity(), 256);
    std::vector<uint8_t> out(198);
    int32_t length = 198;
    ASSERT_TRUE(small.Read(out.data(), length));
    ASSERT_EQ(length, 198);
    for (int i = 0; i < 198; ++i)
        ASSERT_EQ(out[i], i + 2);
}

TEST(RingBuffer, WithoutStorageNothingIsWrittenOrRead)
{
    CRingBuffer never;
    uint8_t byte = 1;
    int32_t length = 1;
    EXPECT_FALSE(never.Write(&byte, 1));
    EXPECT_FALSE(never.Read(&byte, length));
    EXPECT_EQ(length, 0);
    never.Reset();

    CRingBuffer freed;
    freed.Allocate(64);
    ASSERT_TRUE(freed.Write(&byte, 1));
    freed.FreeStorage();
    EXPECT_EQ(freed.GetCapacity(), 64);  // capacity stays
    EXPECT_EQ(freed.GetCount(), 0);
    EXPECT_FALSE(freed.Write(&byte, 1));
    length = 1;
    EXPECT_FALSE(freed.Read(&byte, length));
}

TEST(RingBuffer, ResetEmptiesAndTheNextWriteStartsAfresh)
{
    CRingBuffer ring;
    ring.Allocate(16);
    const char text[] = "abcdefghij";
    ring.Write(text, 10);
    int32_t six = 6;
    ring.Read(nullptr, six);
    ring.Reset();
    EXPECT_EQ(ring.GetCount(), 0);
    int32_t length = 4;
    char out[8] = {};
    EXPECT_FALSE(ring.Read(out, length));
    ring.Write("XYZ", 3);
    length = 8;
    ASSERT_TRUE(ring.Read(out, length));
    EXPECT_EQ(length, 3);
    EXPECT_EQ(std::string(out, 3), "XYZ");
}

// A picture and its tag written as one operation are never seen apart, even
// while the ring grows under a concurrent reader.
TEST(RingBuffer, GatheredRecordsStayWholeUnderAConcurrentReader)
{
    constexpr int kImage = 61, kRecords = 3000;
    CRingBuffer ring;
    ring.Allocate(100);
    std::atomic<bool> failed{false};
    std::thread reader([&] {
        std::vector<uint8_t> record(kImage + 4);
        int seen = 0;
        while (seen < kRecords && !failed) {
            if (ring.GetCount() < kImage + 4)
                continue;
            int32_t length = kImage + 4;
            if (!ring.Read(record.data(), length) || length != kImage + 4) {
                failed = true;
                break;
            }
            int32_t tag;
            std::memcpy(&tag, record.data() + kImage, 4);
            if (tag != seen || record[0] != static_cast<uint8_t>(seen))
                failed = true;
            ++seen;
        }
    });
    std::vector<uint8_t> image(kImage);
    for (int32_t i = 0; i < kRecords; ++i) {
        std::memset(image.data(), i & 0xFF, kImage);
        ASSERT_TRUE(ring.Write(image.data(), kImage, &i, 4));
    }
    reader.join();
    EXPECT_FALSE(failed);
}

// ---------------------------------------------------------------- clock

TEST(PresentationClock, NormalPlayPicksSecondAndFrameFromPlayedBytes)
{
    struct Case {
        uint32_t played, bytesPerSecond, fps;
        int32_t second, frame;
        bool post;
    } cases[] = {
        {0, 88100, 16, 0, 0, true},
        {88100 * 3 + 44050, 88100, 16, 3, 8, false},
        {88100 * 4 + 88099, 88100, 16, 4, 15, true},
        {88100 * 4 + 5506, 88100, 16, 4, 0, true},  // 16 x 5506 / 88100 = 0.99
        {88100 * 4 + 5507, 88100, 16, 4, 1, true},
        {4294967295u, 88100, 16, 48751, 0, false},  // 32-bit counter at its top: r = 4195
        {16000 * 7 + 15999, 16000, 30, 7, 29, false},
    };
    for (const Case& c : cases) {
        CPresentationClock clock;
        ClockReading r = clock.Evaluate(c.played, c.bytesPerSecond, c.fps, 0, 0);
        ASSERT_TRUE(r.valid);
        EXPECT_EQ(r.second, c.second) << c.played;
        EXPECT_EQ(r.frame, c.frame) << c.played;
        EXPECT_EQ(r.postProgress, c.post) << c.played;
    }
    CPresentationClock clock;
    EXPECT_FALSE(clock.Evaluate(1000, 0, 16, 0, 0).valid);
    EXPECT_FALSE(clock.Evaluate(1000, 1000, 0, 0, 0).valid);
}

// Sound played for `seconds` in chunks of 1/40 s at the given speed; returns
// the last position shown.
int32_t PlayFastForward(CPresentationClock& clock, int32_t speedIndex, uint32_t startSecond, int seconds)
{
    const uint32_t bytesPerSecond = 16000, fps = 4, chunk = bytesPerSecond / 40;
    uint32_t played = startSecond * bytesPerSecond;
    int32_t last = -1;
    for (int tick = 0; tick < seconds * 40; ++tick) {
        played += chunk;
        ClockReading r = clock.Evaluate(played, bytesPerSecond, fps, speedIndex, 1);
        EXPECT_GE(r.second, last);  // never goes back
        EXPECT_GE(r.frame, 0);
        EXPECT_LT(r.frame, 4);
        // Each even position once, on the tick that reaches it.
        EXPECT_EQ(r.postProgress, r.second % 2 == 0 && r.second != last);
        last = r.second;
    }
    return last;
}

// Forty ticks a second: an even second is reported once, on its first tick,
// an odd one never; a restart reports its position again.
TEST(PresentationClock, EachEvenSecondIsReportedOnce)
{
    const uint32_t bytesPerSecond = 16000, chunk = bytesPerSecond / 40;
    CPresentationClock clock;
    std::vector<int32_t> reported;
    for (uint32_t played = 3 * bytesPerSecond; played < 8 * bytesPerSecond; played += chunk) {
        const ClockReading r = clock.Evaluate(played, bytesPerSecond, 10, 0, 0);
        if (r.postProgress)
            reported.push_back(r.second);
    }
    EXPECT_EQ(reported, (std::vector<int32_t>{4, 6}));
    // The same position again without a restart: nothing new to report.
    EXPECT_FALSE(clock.Evaluate(6 * bytesPerSecond, bytesPerSecond, 10, 0, 0).postProgress);
    clock.Reset();
    EXPECT_TRUE(clock.Evaluate(6 * bytesPerSecond, bytesPerSecond, 10, 0, 0).postProgress);
}

TEST(PresentationClock, FastForwardAdvancesAtItsSpeed)
{
    const struct {
        int32_t index;
        int32_t expected;  // position after 10 s of sound from second 20
    } cases[] = {{1, 20 + 20}, {2, 20 + 40}, {3, 20 + 80}, {7, 20 + 80}, {0, 20 + 10}};
    for (const auto& c : cases) {
        CPresentationClock clock;
        EXPECT_EQ(PlayFastForward(clock, c.index, 20, 10), c.expected) << "speed index " << c.index;
    }
}

TEST(PresentationClock, FastForwardFrameIsTheScaledRemainder)
{
    CPresentationClock clock;
    // 2X, 4 fps, 1000 bytes per second: r = 300 -> v = 2 x 300 x 4 / 1000 = 2
    ClockReading r = clock.Evaluate(5300, 1000, 4, 1, 1);
    EXPECT_EQ(r.second, 5);
    EXPECT_EQ(r.frame, 2);
    EXPECT_EQ(clock.GetJumpCounter(), 0u);
    r = clock.Evaluate(5600, 1000, 4, 1, 1);  // v = 4: one whole second passed
    EXPECT_EQ(r.second, 6);
    EXPECT_EQ(r.frame, 0);
    EXPECT_EQ(clock.GetJumpCounter(), 1u);
    clock.Reset();
    EXPECT_EQ(clock.GetJumpCounter(), 0u);
    EXPECT_EQ(clock.GetLastK(), 0u);
    // Entering 8X late in a second of sound jumps one second, not seven.
    r = clock.Evaluate(5900, 1000, 4, 3, 1);  // v = 8 x 900 x 4 / 1000 = 28, k = 7
    EXPECT_EQ(r.second, 6);
    EXPECT_EQ(r.frame, 0);
    EXPECT_EQ(clock.GetLastK(), 7u);
}

// ---------------------------------------------------------------- resync

TEST(ResyncGate, ActsOnlyOutsideThresholdAndOne)
{
    const struct {
        float lead;
        bool act;
    } cases[] = {{0.5f, false}, {0.7f, false}, {1.0f, false}, {1.01f, true}, {0.49f, true}, {-2.0f, true}};
    for (const auto& c : cases) {
        CResyncGate gate;
        EXPECT_EQ(gate.NeedsResync(c.lead, 5000, 0.0f), c.act) << c.lead;
    }
}

// In steady play the lead swings through one picture's time, [1 - 1/F, 1):
// at 1 and 2 pictures a second that reaches far below the threshold, and
// must not make the gate act (it restarted the sound ahead on every tick).
TEST(ResyncGate, SteadyLeadOfSlowMoviesNeverActs)
{
    for (const int framesPerSecond : {1, 2, 4, 25}) {
        SCOPED_TRACE(framesPerSecond);
        const float pictureSeconds = 1.0f / static_cast<float>(framesPerSecond);
        CResyncGate gate;
        uint32_t now = 5000;
        for (int tick = 0; tick < 400; ++tick, now += 25) {
            // Sound played into the second as the clock runs: r / B.
            const float into = static_cast<float>(tick % 40) / 40.0f;
            const int frame = static_cast<int>(into * static_cast<float>(framesPerSecond));
            const float lead = 1.0f + into - static_cast<float>(frame + 1) * pictureSeconds;
            EXPECT_FALSE(gate.NeedsResync(lead, now, pictureSeconds)) << "tick " << tick << " lead " << lead;
        }
        // Still acts on a real lag or lead.
        EXPECT_TRUE(gate.NeedsResync(-1.5f, now, pictureSeconds));
        EXPECT_TRUE(gate.NeedsResync(1.3f, now, pictureSeconds));
    }
}

TEST(ResyncGate, CalibrationLowersTheThresholdToTheSmallestLeadSeen)
{
    CResyncGate gate;
    gate.NeedsResync(0.8f, 5000, 0.0f);  // starts calibrating
    gate.NeedsResync(0.3f, 5400, 0.0f);  // smallest so far
    gate.NeedsResync(0.6f, 5900, 0.0f);
    EXPECT_TRUE(gate.IsCalibrating());
    EXPECT_FLOAT_EQ(gate.GetMinimumLead(), 0.3f);
    EXPECT_FALSE(gate.NeedsResync(0.9f, 6001, 0.0f));  // > 0.6: threshold = 0.3 - 0.1
    EXPECT_FALSE(gate.IsCalibrating());
    EXPECT_FLOAT_EQ(gate.GetThreshold(), 0.2f);
    EXPECT_FALSE(gate.NeedsResync(0.25f, 7000, 0.0f));
    EXPECT_TRUE(gate.NeedsResync(0.15f, 7000, 0.0f));
}

TEST(ResyncGate, CalibrationEndings)
{
    {  // lead not above threshold + 0.1 after a second: threshold stays
        CResyncGate gate;
        gate.NeedsResync(0.55f, 100, 0.0f);
        gate.NeedsResync(0.55f, 1101, 0.0f);
        EXPECT_FALSE(gate.IsCalibrating());
        EXPECT_FLOAT_EQ(gate.GetThreshold(), 0.5f);
    }
    {  // smallest lead not below 1.0: the current lead sets it
        CResyncGate gate;
        gate.NeedsResync(1.5f, 100, 0.0f);
        gate.NeedsResync(1.2f, 600, 0.0f);
        gate.NeedsResync(0.9f, 1200, 0.0f);
        EXPECT_FLOAT_EQ(gate.GetThreshold(), 0.8f);
    }
    {  // the tick count wraps during calibration
        CResyncGate gate;
        gate.NeedsResync(0.7f, 0xFFFFFF00u, 0.0f);
        gate.NeedsResync(0.7f, 0x00000200u, 0.0f);  // 768 ms later
        EXPECT_TRUE(gate.IsCalibrating());
        gate.NeedsResync(0.7f, 0x00000300u, 0.0f);  // 1024 ms later
        EXPECT_FALSE(gate.IsCalibrating());
    }
}

}  // namespace
