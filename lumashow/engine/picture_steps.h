// CPictureSteps: the pictures a paused player steps through besides the one
// on screen. Behind: the last pictures that left the screen (newest last), so
// that "," can go back over them. Ahead: the pictures stepped back over
// (nearest first), shown again, in order, before anything is read on from
// the picture ring. The blocks are handed round, never copied: a picture that
// leaves the screen keeps its block, and the block of the oldest picture
// dropped behind becomes the next one to read into. Portable; the owner locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct StepPicture {
    std::unique_ptr<uint8_t[]> block;  // null: no picture
    int32_t second = 0;
    int32_t frame = 0;
};

// Tags in playing order.
inline bool TagBefore(int32_t second, int32_t frame, int32_t otherSecond, int32_t otherFrame)
{
    return second < otherSecond || (second == otherSecond && frame < otherFrame);
}

class CPictureSteps {
public:
    // At most `pictures` are kept behind (0 keeps none); fewer are dropped
    // from the oldest end.
    void SetBehindLimit(size_t pictures);
    size_t GetBehindLimit() const { return m_behindLimit; }
    void Clear();

    // `leaving` leaves the screen going forward (play, or a step onto a
    // picture read from the ring). Returns a block of a picture that no
    // longer fits behind, for reuse (null when none was dropped).
    std::unique_ptr<uint8_t[]> KeepBehind(StepPicture leaving);

    // "," : `shown` goes ahead and the newest picture behind comes back.
    // Without one nothing changes: the result is `shown` itself.
    StepPicture StepBack(StepPicture shown);
    // "." over pictures stepped back over: `shown` goes behind and the
    // nearest ahead comes back (unchanged `shown` when nothing is ahead).
    // A block dropped from behind is given in `spare`.
    StepPicture StepAhead(StepPicture shown, std::unique_ptr<uint8_t[]>& spare);

    // After a resume the clock passes over the pictures ahead: the nearest
    // one when the clock (second, frame) has reached it. A clock past the
    // last one ahead (a seek, fast forward) drops them all into `spare`
    // blocks; they are stale. Returns false when the ring comes next.
    bool HasAhead() const { return !m_ahead.empty(); }
    bool AheadDue(int32_t second, int32_t frame) const;
    bool AheadStale(int32_t second, int32_t frame) const;
    void DropAhead();

    size_t BehindCount() const { return m_behind.size(); }
    size_t AheadCount() const { return m_ahead.size(); }
    const StepPicture& NewestBehind() const { return m_behind.back(); }
    const StepPicture& NearestAhead() const { return m_ahead.front(); }

private:
    std::unique_ptr<uint8_t[]> TrimBehind();

    size_t m_behindLimit = 0;
    std::deque<StepPicture> m_behind;  // oldest first
    std::deque<StepPicture> m_ahead;   // nearest first
};

// The played-bytes count at which the presentation clock names picture
// (second, frame): the first whole sample block on or after the picture's
// start, so that the clock reads exactly that picture.
uint32_t PictureStartBytes(int32_t second, int32_t frame, uint32_t bytesPerSecond, uint32_t framesPerSecond,
                           uint32_t blockAlign);

// The sound last handed to the sound buffer, by movie time: bytes of
// [Start, End) in played-bytes units, at most `capacity` of them (older
// bytes drop out). Notification thread and the resuming thread, under the
// sound player's buffer lock.
class CSoundHistory {
public:
    // Empty; the next byte appended is time `start`.
    void Reset(uint32_t start, size_t capacity);
    void Append(const uint8_t* bytes, size_t count);
    uint32_t Start() const { return m_end - static_cast<uint32_t>(m_count); }
    uint32_t End() const { return m_end; }
    // Bytes [from, from + count), which must lie within [Start, End).
    void Copy(uint32_t from, uint8_t* destination, size_t count) const;

private:
    std::vector<uint8_t> m_bytes;  // circular
    size_t m_next = 0;             // where the next byte goes
    size_t m_count = 0;
    uint32_t m_end = 0;
};

// How a paused sound buffer starts again at another movie time
// `targetBytes`, from the sound handed to it before ([historyStart,
// historyEnd)) and the audio ring, which goes on from historyEnd. It takes,
// in this order: `silenceBytes` of silence (sound older than the history,
// at most maxSilence), the history's bytes from time `keepFrom` for
// `keepBytes`, then the ring's, after `dropFromRing` bytes are dropped from it.
struct ResumePlan {
    uint32_t silenceBytes = 0;
    uint32_t keepFrom = 0;
    uint32_t keepBytes = 0;
    uint32_t dropFromRing = 0;
};
ResumePlan PlanResume(uint32_t historyStart, uint32_t historyEnd, uint32_t targetBytes, uint32_t maxSilence);
