/*
 * Holds the pictures on either side of the shown one, so that a step back or ahead moves blocks
 * between two queues without copying pixels. The rest works on sound positions counted in bytes: a
 * picture's tag is turned into the byte where it starts, a circular history keeps the latest
 * bytes, and a plan splits a resume at a target byte into silence, history and bytes to drop.
 */
#include "engine/picture_steps.h"

#include <algorithm>
#include <cstring>
#include <utility>

void CPictureSteps::SetBehindLimit(size_t pictures)
{
    m_behindLimit = pictures;
    while (m_behind.size() > m_behindLimit)
        m_behind.pop_front();
}

void CPictureSteps::Clear()
{
    m_behind.clear();
    m_ahead.clear();
}

std::unique_ptr<uint8_t[]> CPictureSteps::TrimBehind()
{
    std::unique_ptr<uint8_t[]> spare;
    while (m_behind.size() > m_behindLimit) {
        // Each pass frees the block taken before it, so only the last one comes back for reuse;
        // after KeepBehind's single push there is at most one.
        spare = std::move(m_behind.front().block);
        m_behind.pop_front();
    }
    return spare;
}

std::unique_ptr<uint8_t[]> CPictureSteps::KeepBehind(StepPicture leaving)
{
    if (!leaving.block)
        return nullptr;
    if (m_behindLimit == 0)
        return std::move(leaving.block);
    m_behind.push_back(std::move(leaving));
    return TrimBehind();
}

StepPicture CPictureSteps::StepBack(StepPicture shown)
{
    if (m_behind.empty() || !shown.block)
        return shown;
    StepPicture previous = std::move(m_behind.back());
    m_behind.pop_back();
    m_ahead.push_front(std::move(shown));
    return previous;
}

// The caller's spare is left untouched when no step is made.
StepPicture CPictureSteps::StepAhead(StepPicture shown, std::unique_ptr<uint8_t[]>& spare)
{
    if (m_ahead.empty() || !shown.block)
        return shown;
    StepPicture next = std::move(m_ahead.front());
    m_ahead.pop_front();
    spare = KeepBehind(std::move(shown));
    return next;
}

bool CPictureSteps::AheadDue(int32_t second, int32_t frame) const
{
    return !m_ahead.empty() && !TagBefore(second, frame, m_ahead.front().second, m_ahead.front().frame);
}

bool CPictureSteps::AheadStale(int32_t second, int32_t frame) const
{
    if (m_ahead.empty())
        return false;
    // More than a second past the last one ahead: the clock jumped.
    const StepPicture& last = m_ahead.back();
    // With 10/5 last, 11/5 still counts as near and 11/6 is stale.
    return second > last.second + 1 || (second == last.second + 1 && frame > last.frame);
}

void CPictureSteps::DropAhead()
{
    m_ahead.clear();
}

uint32_t PictureStartBytes(int32_t second, int32_t frame, uint32_t bytesPerSecond, uint32_t framesPerSecond,
                           uint32_t blockAlign)
{
    if (second < 0 || frame < 0 || bytesPerSecond == 0 || framesPerSecond == 0)
        return 0;
    // The clock names frame (F x r) / B for remainder r: the smallest r that
    // reaches `frame` is ceil(frame x B / F).
    uint64_t remainder = (static_cast<uint64_t>(frame) * bytesPerSecond + framesPerSecond - 1) / framesPerSecond;
    // Rounds up, since rounding down could land in the previous frame: frame 3 at 16 frames and
    // 44100 bytes per second gives 8269, then 8272 for blocks of 4.
    if (blockAlign > 1)
        remainder = (remainder + blockAlign - 1) / blockAlign * blockAlign;
    const uint64_t align = std::max<uint32_t>(blockAlign, 1);
    // Keeps a frame number past the second's end inside that second, on its last block start.
    remainder = std::min<uint64_t>(remainder, (bytesPerSecond - 1) / align * align);
    const uint64_t bytes = static_cast<uint64_t>(second) * bytesPerSecond + remainder;
    return static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
}

void CSoundHistory::Reset(uint32_t start, size_t capacity)
{
    if (m_bytes.size() != capacity)
        m_bytes.assign(capacity, 0);
    // Old bytes may stay in the buffer; the zero count puts them out of use.
    m_next = 0;
    m_count = 0;
    m_end = start;
}

void CSoundHistory::Append(const uint8_t* bytes, size_t count)
{
    const size_t capacity = m_bytes.size();
    // Counts the bytes before any are skipped, so the end position stays true even when they don't
    // all fit.
    m_end += static_cast<uint32_t>(count);
    if (capacity == 0)
        return;
    if (count > capacity) {
        bytes += count - capacity;
        count = capacity;
    }
    for (size_t done = 0; done < count;) {
        const size_t run = std::min(count - done, capacity - m_next);
        std::memcpy(m_bytes.data() + m_next, bytes + done, run);
        m_next = (m_next + run) % capacity;
        done += run;
    }
    m_count = std::min(m_count + count, capacity);
}

// The range must lie within the bytes held; nothing here checks it.
void CSoundHistory::Copy(uint32_t from, uint8_t* destination, size_t count) const
{
    const size_t capacity = m_bytes.size();
    if (capacity == 0)
        return;
    // The oldest byte held sits at m_next - m_count (circularly).
    size_t at = (m_next + capacity - m_count + (from - Start())) % capacity;
    for (size_t done = 0; done < count;) {
        const size_t run = std::min(count - done, capacity - at);
        std::memcpy(destination + done, m_bytes.data() + at, run);
        at = (at + run) % capacity;
        done += run;
    }
}

// For a history of 1000 to 5000, target 6000 drops 1000 ring bytes, 3000 keeps the last 2000, and
// 800 asks for up to 200 of silence before all 4000.
ResumePlan PlanResume(uint32_t historyStart, uint32_t historyEnd, uint32_t targetBytes, uint32_t maxSilence)
{
    ResumePlan plan;
    if (targetBytes >= historyEnd) {
        plan.dropFromRing = targetBytes - historyEnd;
        return plan;
    }
    if (targetBytes < historyStart)
        plan.silenceBytes = std::min(historyStart - targetBytes, maxSilence);
    plan.keepFrom = std::max(targetBytes, historyStart);
    plan.keepBytes = historyEnd - plan.keepFrom;
    return plan;
}
