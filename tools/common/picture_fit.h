// Fitting input pictures into an AMV picture size: the choice of size, and
// colour conversion and scaling in one pass, with the aspect ratio kept
// (pixel aspect included) and black borders.
#pragma once

#include <string>
#include <vector>

#include "fit_kernels.h"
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

// Where the picture lands inside the output: the largest rectangle of the
// input's shape (its pixel count times its pixel aspect) that fits, centred.
struct FitRect {
    int x, y, width, height;
};
FitRect fitRect(int inWidth, int inHeight, Ratio pixelAspect, int outWidth, int outHeight);

// Scales one plane (1 or 3 interleaved channels) in fixed point, a row at a
// time: area averaging along an axis that shrinks, bilinear along one that
// grows. Vertical pass first (vector kernels), then horizontal; an exact
// halving both ways in one pass, which gives the same values.
class PlaneScaler {
public:
    PlaneScaler(int inWidth, int inHeight, int outWidth, int outHeight, int channels);
    // Output row `o`: the input row itself when nothing changes size, else
    // `buffer` (outWidth * channels bytes) filled with it.
    const uint8_t* row(const uint8_t* in, size_t inStride, int o, const FitKernels& kernels, uint8_t* buffer);

private:
    // Per output pixel `taps` (index, Q14 weight) pairs; zero-weight pairs
    // pad the short ones. The same as a window of consecutive input pixels
    // from first[o], its weights in pairs (pair-major: weightPairs[p * out + o]).
    struct Axis {
        int in = 0, out = 0, taps = 0;
        std::vector<int> index;
        std::vector<int16_t> weight;
        int pairs = 0;
        std::vector<int> first;
        std::vector<int32_t> weightPairs;
        std::vector<int8_t> picks;  // horizontalPicks of first
        bool identity() const { return in == out; }
        bool halves() const { return in == 2 * out; }
    };
    static Axis makeAxis(int in, int out);
    void horizontalInterleaved(const int16_t* mid, uint8_t* out) const;

    Axis x_, y_;
    int channels_;
    std::vector<int16_t> mid_;
    std::vector<const uint8_t*> rows_;
};

// Converts and fits pictures of one layout and size into outWidth x
// outHeight BGR, top row first, a row at a time, so that each picture is
// read once and the rows between stay in the cache.
class PictureFitter {
public:
    PictureFitter(const RawPicture& like, Ratio pixelAspect, int outWidth, int outHeight,
                  const FitKernels& kernels = selectedFitKernels());
    // True when `picture` has the layout and size this fitter was made for.
    bool fits(const RawPicture& picture) const;
    // Fits `in` into `out`. The black borders around the picture are the
    // same every time: a caller that fills the same buffer again (and writes
    // nothing else into it) may pass bordersWritten to skip them.
    void fit(const RawPicture& in, uint8_t* out, bool bordersWritten = false);
    const FitRect& rect() const { return rect_; }

private:
    void blackBorders(uint8_t* out) const;

    PixelLayout layout_;
    int inWidth_, inHeight_;
    int outWidth_, outHeight_;
    FitRect rect_;
    const FitKernels& kernels_;
    ColourFactors factors_;
    PlaneScaler luma_, chroma_;  // chroma_ serves both chroma planes
    std::vector<uint8_t> lumaRow_, cbRow_, crRow_;
    std::vector<int16_t> terms_;  // of the chroma row at hand
};

}  // namespace amvtools
