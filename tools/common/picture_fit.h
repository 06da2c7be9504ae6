// Fitting input pictures into an AMV picture size: the choice of size, and
// scaling with the aspect ratio kept and black borders.
#pragma once

#include <string>

#include "media_input.h"

namespace amvtools {

struct FitSize {
    int width;
    int height;
};

// Parses "WxH" and checks it is one of the ten AMV sizes.
bool parseAmvSize(const std::string& text, FitSize& size, std::string& error);
// The smallest AMV size that holds the input without shrinking it, or the
// largest when none does.
FitSize bestAmvSize(int inputWidth, int inputHeight);
// The list of sizes, for messages ("96x64, 128x96, ...").
std::string amvSizeList();

// Scales `in` into a width x height picture: the input keeps its aspect
// ratio, centred, with black borders; area averaging where it shrinks and
// bilinear interpolation where it grows. Output BGR top row first.
class PictureFitter {
public:
    PictureFitter(int inWidth, int inHeight, int outWidth, int outHeight);
    void fit(const Picture& in, uint8_t* out) const;

private:
    struct Tap {
        int index;
        float weight;
    };
    struct Axis {
        int offset = 0;  // first output pixel of the picture (border before it)
        int length = 0;  // output pixels the picture covers
        std::vector<int> start;  // per output pixel: first tap
        std::vector<Tap> taps;
    };
    static Axis makeAxis(int in, int out, int offset);

    int inWidth_, inHeight_, outWidth_, outHeight_;
    Axis x_, y_;
};

}  // namespace amvtools
