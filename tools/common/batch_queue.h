// A bounded hand-over between one producing and one consuming thread: a fixed
// pool of items circulates from the producer (takeFree / putReady) to the
// consumer (takeReady / giveBack) and back, so memory never grows past the
// pool. Either side may close the queue; the other then sees no more items.
// A side that runs dry sleeps until half the pool is there for it (or the
// run ends), so the threads trade places once per half pool instead of once
// per item: on a busy machine each sleep and wake-up costs more than a small
// item's work. Each side holds at most one item at a time, so one of the two
// always has its half and they never wait on each other.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace amvtools {

template <typename Item>
class BatchQueue {
public:
    explicit BatchQueue(std::vector<std::unique_ptr<Item>> pool)
        : owned_(std::move(pool)), wakeAt_(owned_.size() / 2 > 0 ? owned_.size() / 2 : 1) {
        for (auto& item : owned_) free_.push_back(item.get());
    }

    // Producer: an item to fill; null once the queue is closed.
    Item* takeFree() { return take(free_, true); }
    // Producer: hands a filled item over.
    void putReady(Item* item) { put(ready_, item); }
    // Producer: no more items will come (the consumer drains what is ready).
    void finish() {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    }
    // Consumer: the next filled item; null when finished and drained, or closed.
    Item* takeReady() { return take(ready_, false); }
    // Consumer: returns an item for refilling.
    void giveBack(Item* item) { put(free_, item); }
    // Producer: true when no item is free, all but the producer's own are
    // with the consumer: the producer is ahead (a hint: it may change at once).
    bool producerAhead() {
        std::lock_guard<std::mutex> lock(mutex_);
        return free_.empty();
    }
    // Either side: stop at once; waiting calls return null.
    void close() {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

private:
    Item* take(std::deque<Item*>& from, bool producer) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (from.empty())
            changed_.wait(lock, [&] { return closed_ || from.size() >= wakeAt_ || (!producer && finished_); });
        if (closed_ || from.empty()) return nullptr;
        Item* item = from.front();
        from.pop_front();
        return item;
    }
    void put(std::deque<Item*>& to, Item* item) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            to.push_back(item);
            wake = to.size() == wakeAt_;  // only a side waiting for this many sleeps
        }
        // Outside the lock, so the woken side does not run into it at once.
        if (wake) changed_.notify_all();
    }

    std::vector<std::unique_ptr<Item>> owned_;
    std::mutex mutex_;  // guards everything below
    std::condition_variable changed_;
    const size_t wakeAt_;  // items a dry side waits for
    std::deque<Item*> free_, ready_;
    bool finished_ = false;
    bool closed_ = false;
};

}  // namespace amvtools
