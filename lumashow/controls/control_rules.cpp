/*
 * Integer arithmetic with no shared state: a click becomes a slider position, and a row index
 * follows its item through deletes and inserts.
 */
#include "controls/control_rules.h"

#include <algorithm>
#include <cstdint>

int SliderPositionAt(int x, int channelLeft, int channelRight, int thumbWidth, int rangeMin, int rangeMax)
{
    if (rangeMax <= rangeMin)
        return rangeMin;
    const int half = thumbWidth / 2;
    const int64_t trackLeft = channelLeft + half;
    const int64_t travel = static_cast<int64_t>(channelRight - half) - trackLeft;
    // Also keeps the division below from dividing by zero.
    if (travel <= 0)
        return rangeMin;
    // Channel 0..110, thumb 10, range 0..10: x 52 gives offset 47 of travel 100, and 1040 / 200 is
    // 5.
    const int64_t offset = std::clamp<int64_t>(x - trackLeft, 0, travel);
    const int64_t range = static_cast<int64_t>(rangeMax) - rangeMin;
    // Nearest position: add half the travel before the whole division.
    return static_cast<int>(rangeMin + (offset * range * 2 + travel) / (travel * 2));
}

int RowAfterDelete(int nowPlaying, int deleted)
{
    if (nowPlaying < 0 || deleted > nowPlaying)
        return nowPlaying;
    return deleted == nowPlaying ? -1 : nowPlaying - 1;
}

int RowAfterInsert(int nowPlaying, int inserted)
{
    // Inserting at the playing row itself pushes it down, hence <=: with row 3 playing, 3 gives 4.
    return nowPlaying >= 0 && inserted <= nowPlaying ? nowPlaying + 1 : nowPlaying;
}
