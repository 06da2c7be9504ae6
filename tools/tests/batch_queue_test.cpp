// The hand-over between the reading and the encoding thread: every item
// arrives once and in order through a pool smaller than the run, and either
// side can stop the other without leaving it waiting.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "batch_queue.h"

using amvtools::BatchQueue;

namespace {

struct Numbered {
    int value = -1;
};

std::vector<std::unique_ptr<Numbered>> pool(int size) {
    std::vector<std::unique_ptr<Numbered>> items;
    for (int i = 0; i < size; ++i) items.emplace_back(new Numbered);
    return items;
}

}  // namespace

// A producer numbers items 0..count-1; the consumer gets each once, in
// order, and never more than the pool's items exist.
TEST(BatchQueue, HandsEveryItemOnceInOrderThroughASmallPool) {
    for (int poolSize : {1, 2, 4}) {
        SCOPED_TRACE(poolSize);
        constexpr int kCount = 5000;
        BatchQueue<Numbered> queue(pool(poolSize));
        std::thread producer([&] {
            for (int i = 0; i < kCount; ++i) {
                Numbered* item = queue.takeFree();
                ASSERT_NE(item, nullptr);
                item->value = i;
                queue.putReady(item);
            }
            queue.finish();
        });
        std::vector<int> seen;
        std::set<const Numbered*> distinct;
        while (Numbered* item = queue.takeReady()) {
            seen.push_back(item->value);
            distinct.insert(item);
            queue.giveBack(item);
        }
        producer.join();
        ASSERT_EQ(seen.size(), size_t(kCount));
        for (int i = 0; i < kCount; ++i) ASSERT_EQ(seen[size_t(i)], i);
        EXPECT_LE(distinct.size(), size_t(poolSize));
    }
}

// The consumer stops early (an encoding error): the producer, waiting for a
// free item, is released with none. The producer stops (a reading error):
// the consumer gets nothing more, not even items already handed over.
TEST(BatchQueue, EitherSideClosingReleasesTheOther) {
    {
        BatchQueue<Numbered> queue(pool(2));
        int produced = 0;
        std::thread producer([&] {
            while (Numbered* item = queue.takeFree()) {
                item->value = produced++;
                queue.putReady(item);
            }
        });
        Numbered* first = queue.takeReady();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->value, 0);
        queue.close();
        producer.join();  // returns: takeFree gave null
        EXPECT_LE(produced, 2);
        EXPECT_EQ(queue.takeReady(), nullptr);
    }
    {
        BatchQueue<Numbered> queue(pool(3));
        std::thread producer([&] {
            Numbered* item = queue.takeFree();
            item->value = 7;
            queue.putReady(item);
            queue.close();
        });
        producer.join();
        EXPECT_EQ(queue.takeReady(), nullptr);
        EXPECT_EQ(queue.takeFree(), nullptr);
    }
}

// The producer is ahead exactly when it has used up the free items.
TEST(BatchQueue, ProducerIsAheadWhenNothingIsFree) {
    BatchQueue<Numbered> queue(pool(2));
    EXPECT_FALSE(queue.producerAhead());
    Numbered* first = queue.takeFree();
    EXPECT_FALSE(queue.producerAhead());
    queue.putReady(first);
    Numbered* second = queue.takeFree();
    EXPECT_TRUE(queue.producerAhead());
    queue.putReady(second);
    queue.giveBack(queue.takeReady());
    EXPECT_FALSE(queue.producerAhead());
}
