#include "app/queue_ring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A queue over a small data area, with guard bytes after it that must never change.
struct SmallQueue {
    explicit SmallQueue(int32_t capacity)
        : data(static_cast<size_t>(capacity) + 8, 0xEE), ring(&header, data.data(), capacity)
    {
        ring.Initialise();
    }
    void Place(int32_t readPosition, int32_t writePosition, int32_t used)
    {
        header.readPosition = readPosition;
        header.writePosition = writePosition;
        header.used = used;
    }
    bool GuardIntact() const
    {
        for (size_t i = static_cast<size_t>(header.capacity); i < data.size(); ++i)
            if (data[i] != 0xEE)
                return false;
        return true;
    }
    std::string ReadAll()
    {
        std::string text(static_cast<size_t>(header.used) + 1, '\0');
        int32_t length = static_cast<int32_t>(text.size());
        if (!ring.Read(text.data(), length))
            return "<empty>";
        text.resize(static_cast<size_t>(length));
        return text;
    }

    QueueRingHeader header{};
    std::vector<uint8_t> data;
    CQueueRing ring;
};

TEST(QueueRing, EmptyQueueAfterInitialise)
{
    SmallQueue q(16);
    EXPECT_EQ(q.header.readPosition, -1);
    EXPECT_EQ(q.header.writePosition, -1);
    EXPECT_EQ(q.header.used, 0);
    EXPECT_EQ(q.header.capacity, 16);
    EXPECT_EQ(q.ReadAll(), "<empty>");
}

// A write that starts at every position of the data area, so every way of
// crossing (or just reaching) the end is taken: one byte waits at `s`, the
// record follows it.
TEST(QueueRing, WriteAndReadBackAtEveryWrapPosition)
{
    const int32_t capacity = 16;
    const std::string record = "abcde";
    for (int32_t s = 0; s < capacity; ++s) {
        SCOPED_TRACE("waiting byte at " + std::to_string(s));
        SmallQueue q(capacity);
        q.Place(s, s, 1);
        q.data[static_cast<size_t>(s)] = '#';
        ASSERT_TRUE(q.ring.Write(record.data(), 5));
        EXPECT_EQ(q.header.used, 6);
        EXPECT_EQ(q.header.writePosition, (s + 5) % capacity);
        EXPECT_EQ(q.ReadAll(), "#" + record);
        EXPECT_EQ(q.header.readPosition, -1);
        EXPECT_EQ(q.header.writePosition, -1);
        EXPECT_TRUE(q.GuardIntact());
    }
}

TEST(QueueRing, ReadsInPiecesAcrossTheEnd)
{
    SmallQueue q(10);
    q.Place(7, 6, 0);
    q.header.readPosition = 7;
    ASSERT_TRUE(q.ring.Write("123456", 6));  // data[7..9] then data[0..2]
    EXPECT_EQ(q.header.writePosition, 2);
    char piece[4] = {};
    int32_t length = 2;
    ASSERT_TRUE(q.ring.Read(piece, length));
    EXPECT_EQ(std::string(piece, 2), "12");
    EXPECT_EQ(q.header.readPosition, 9);
    length = 3;  // 1 byte at the end, 2 from the start
    ASSERT_TRUE(q.ring.Read(piece, length));
    EXPECT_EQ(std::string(piece, 3), "345");
    EXPECT_EQ(q.header.readPosition, 2);
    length = 100;  // clamped to what is waiting
    ASSERT_TRUE(q.ring.Read(piece, length));
    EXPECT_EQ(length, 1);
    EXPECT_EQ(piece[0], '6');
    EXPECT_EQ(q.header.used, 0);
    EXPECT_EQ(q.header.readPosition, -1);
}

TEST(QueueRing, RoomAndRefusedWrites)
{
    struct Case {
        int32_t used, length;
        bool room, written;
    };
    // Capacity 16: room while used + length <= 16, but a write is refused
    // from used + length >= 15 on, so the last two bytes are never filled.
    const Case cases[] = {
        {0, 14, true, true},  {0, 15, true, false}, {0, 16, true, false},  {0, 17, false, false}, {10, 4, true, true},
        {10, 5, true, false}, {10, 6, true, false}, {10, 7, false, false}, {0, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.used) + " + " + std::to_string(c.length));
        SmallQueue q(16);
        if (c.used)
            q.Place(0, c.used - 1, c.used);
        const std::vector<uint8_t> bytes(static_cast<size_t>(c.length), 'x');
        EXPECT_EQ(q.ring.HasRoom(c.length), c.room);
        EXPECT_EQ(q.ring.Write(bytes.data(), c.length), c.written);
        EXPECT_EQ(q.header.used, c.written ? c.used + c.length : c.used);
        EXPECT_TRUE(q.GuardIntact());
    }
}

TEST(QueueRing, RecordsFollowEachOtherUntilTheQueueIsFull)
{
    SmallQueue q(32);
    const std::string path = std::string("C:\\a.amv") + '\0';  // 9 bytes
    EXPECT_TRUE(q.ring.Write(path.data(), 9));
    EXPECT_TRUE(q.ring.Write(path.data(), 9));
    EXPECT_TRUE(q.ring.Write(path.data(), 9));  // 27 + 9 >= 31: the fourth is refused
    EXPECT_FALSE(q.ring.Write(path.data(), 9));
    EXPECT_EQ(q.ring.BytesWaiting(), 27);
    EXPECT_EQ(q.ReadAll(), path + path + path);
}

// Another process can write anything into the shared header: a header that
// points outside the mapped area must make the queue unusable, not reach past it.
TEST(QueueRing, DamagedHeaderIsRefused)
{
    struct Case {
        const char* what;
        QueueRingHeader header;
    };
    const Case cases[] = {
        {"capacity beyond the mapping", {-1, -1, 0, 1 << 20}},
        {"capacity zero", {-1, -1, 0, 0}},
        {"negative capacity", {-1, -1, 0, -5}},
        {"used beyond capacity", {0, 3, 100, 16}},
        {"negative used", {0, 3, -4, 16}},
        {"read position past the end", {16, 3, 4, 16}},
        {"write position past the end", {0, 40, 4, 16}},
        {"read position below -1", {-7, 3, 4, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallQueue q(16);
        q.header = c.header;
        char buffer[64];
        int32_t length = sizeof buffer;
        EXPECT_FALSE(q.ring.HasRoom(1));
        EXPECT_FALSE(q.ring.Write("abc", 3));
        EXPECT_FALSE(q.ring.Read(buffer, length));
        EXPECT_EQ(q.ring.BytesWaiting(), 0);
        EXPECT_TRUE(q.GuardIntact());
    }
}

TEST(QueueRing, UnmappedQueueFailsEverything)
{
    CQueueRing ring(nullptr, nullptr, 0);
    char buffer[4];
    int32_t length = 4;
    EXPECT_FALSE(ring.HasRoom(1));
    EXPECT_FALSE(ring.Write("a", 1));
    EXPECT_FALSE(ring.Read(buffer, length));
    EXPECT_EQ(ring.BytesWaiting(), 0);
}

TEST(QueueRing, HandedOverPathsSplitAtZeros)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {std::string("C:\\a b.amv\0", 11), {"C:\\a b.amv"}},
        {std::string("a\0bb\0ccc\0", 9), {"a", "bb", "ccc"}},
        {std::string("a\0\0bb\0", 6), {"a"}},  // an empty record ends the list
        {std::string("\0a\0", 3), {}},
        {std::string("tail", 4), {"tail"}},
        {std::string(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitHandedOverPaths(c.bytes.data(), c.bytes.size()), c.paths);
}

}  // namespace
