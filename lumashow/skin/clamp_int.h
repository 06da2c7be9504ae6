// A skin's numbers come from a user's theme file and may lie anywhere in the
// int range: sums and differences of them are formed in 64 bits and brought
// back into range with this, so no arithmetic on them can overflow.
#pragma once

#include <climits>

inline int ClampToInt(long long v)
{
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}
