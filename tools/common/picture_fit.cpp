/*
 * Scales decoded pictures to a chosen size and converts them to BGR, one output row at a time.
 * PictureFitter works out the target rectangle once, then builds one PlaneScaler for the luma or
 * BGR plane and one that both chroma planes share; fit() pulls rows from them and writes into the
 * output. The scalers compute their weights on construction, so row() only applies them. Both
 * classes reuse scratch rows between calls, so one object cannot serve two threads at once, and a
 * row is valid only until its buffer is filled again.
 */
#include "picture_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "amv_tables.h"

namespace amvtools {

bool parseAmvSize(const std::string& text, FitSize& size, std::string& error) {
    int w = 0, h = 0;
    char extra = 0;
    // The third conversion catches trailing text: "96x64" converts two fields and passes, "96x64p"
    // converts three and is refused. On failure `size` keeps its old value.
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &extra) != 2 || !vidsrc::isSupportedPictureSize(w, h)) {
        error = "unsupported size \"" + text + "\"; use one of " + amvSizeList();
        return false;
    }
    size = FitSize{w, h};
    return true;
}

FitSize bestAmvSize(int inputWidth, int inputHeight) {
    // The first entry that holds the input wins, so the result is the smallest only while the
    // table runs from small to large.
    for (const vidsrc::PictureSize& s : vidsrc::kPictureSizes) {
        if (s.width >= inputWidth && s.height >= inputHeight) return FitSize{s.width, s.height};
    }
    // Index 9 must stay the last and largest entry of the table.
    return FitSize{vidsrc::kPictureSizes[9].width, vidsrc::kPictureSizes[9].height};
}

std::string amvSizeList() {
    std::string list;
    for (const vidsrc::PictureSize& s : vidsrc::kPictureSizes) {
        if (!list.empty()) list += ", ";
        list += std::to_string(s.width) + "x" + std::to_string(s.height);
    }
    return list;
}

FitRect fitRect(int inWidth, int inHeight, Ratio pixelAspect, int outWidth, int outHeight) {
    // An unknown pixel aspect counts as square pixels.
    if (!pixelAspect.known()) pixelAspect = Ratio{1, 1};
    // Shown width : height of the input.
    const double shape = double(inWidth) * double(pixelAspect.num) / (double(inHeight) * double(pixelAspect.den));
    // Full width is tried first, and full height only when that comes out too tall. With square
    // pixels and a 160x120 output, 1920x1080 gives 160x90 at (0, 15), while 480x640 would need a
    // height of 213 and so becomes 90x120 at (35, 0).
    int w = outWidth, h = int(std::lround(outWidth / shape));
    if (h > outHeight) {
        h = outHeight;
        w = int(std::lround(outHeight * shape));
    }
    // A very flat or narrow input can round to zero: 4000x4 into 160x120 gives a height of 0.16.
    // One pixel is kept, because makeAxis divides by the output size.
    w = std::max(1, std::min(w, outWidth));
    h = std::max(1, std::min(h, outHeight));
    return FitRect{(outWidth - w) / 2, (outHeight - h) / 2, w, h};
}

// Builds the same weights in two forms: index and weight lists, which row() uses to choose and
// blend input rows, and windows of consecutive pixels with paired weights for the horizontal pass.
PlaneScaler::Axis PlaneScaler::makeAxis(int in, int out) {
    Axis a;
    a.in = in;
    a.out = out;
    const double scale = double(in) / double(out);  // input pixels per output pixel
    std::vector<std::vector<std::pair<int, double>>> taps(static_cast<size_t>(out));
    for (int o = 0; o < out; ++o) {
        auto& t = taps[size_t(o)];
        if (in == out) {
            t.emplace_back(o, 1.0);
        } else if (scale > 1.0) {
            // Area averaging: each input pixel weighs by how much of it the
            // output pixel covers.
            const double from = o * scale, to = (o + 1) * scale;
            // From 3 pixels to 2, scale is 1.5: output 0 covers 0 to 1.5 and takes 2/3 of pixel 0
            // and 1/3 of pixel 1. The test against `in` guards against `to` rounding to just above
            // the input's end.
            for (int i = int(std::floor(from)); i < int(std::ceil(to)) && i < in; ++i) {
                const double cover = std::min(to, double(i + 1)) - std::max(from, double(i));
                // Slivers left by floating-point rounding are dropped, since they would add a
                // useless tap.
                if (cover > 1e-9) t.emplace_back(i, cover / scale);
            }
        } else {
            // Bilinear between the two nearest input pixel centres.
            const double centre = (o + 0.5) * scale - 0.5;
            // From 2 pixels to 4, output 0 has its centre at -0.25, so i0 is -1 and both taps
            // clamp to pixel 0 with weights 0.25 and 0.75. Output 1 has its centre at 0.25 and
            // weighs pixels 0 and 1 by 0.75 and 0.25.
            const int i0 = int(std::floor(centre));
            const double frac = centre - i0;
            t.emplace_back(std::clamp(i0, 0, in - 1), 1.0 - frac);
            t.emplace_back(std::clamp(i0 + 1, 0, in - 1), frac);
        }
        a.taps = std::max(a.taps, int(t.size()));
    }
    constexpr int one = 1 << kWeightBits;
    for (auto& t : taps) {
        // Q14 weights that sum to exactly one: the rounding rest goes to the
        // heaviest tap, so a flat picture stays flat.
        int sum = 0;
        size_t heaviest = 0;
        std::vector<int> q;
        for (size_t k = 0; k < t.size(); ++k) {
            q.push_back(int(std::lround(t[k].second * one)));
            sum += q.back();
            if (t[k].second > t[heaviest].second) heaviest = k;
        }
        // Three equal taps round to 5461 each, 16383 in all, so the first of them gets the missing
        // 1.
        q[heaviest] += one - sum;
        for (size_t k = 0; k < size_t(a.taps); ++k) {
            // Padding repeats the last index instead of using 0, so it cannot widen the window
            // measured below.
            a.index.push_back(k < t.size() ? t[k].first : t.back().first);
            a.weight.push_back(int16_t(k < t.size() ? q[k] : 0));
        }
    }
    // Windows of an even width that hold every tap; near the end a window
    // starts earlier, and past a tiny input it reads zero-weight padding.
    int width = 1;
    for (int o = 0; o < out; ++o) {
        const int* index = &a.index[size_t(o) * size_t(a.taps)];
        width = std::max(width, *std::max_element(index, index + a.taps) - *std::min_element(index, index + a.taps) + 1);
    }
    a.pairs = (width + 1) / 2;
    a.weightPairs.assign(size_t(a.pairs) * size_t(out), 0);
    for (int o = 0; o < out; ++o) {
        const int* index = &a.index[size_t(o) * size_t(a.taps)];
        const int low = *std::min_element(index, index + a.taps);
        // With 10 inputs and 2 pairs, a window whose lowest tap is 7 starts at 6, so its four
        // pixels end at pixel 9 and the weights move up one place.
        const int first = std::max(0, std::min(low, in - 2 * a.pairs));
        a.first.push_back(first);
        std::vector<int16_t> window(size_t(2 * a.pairs), 0);
        // Weights are added, not assigned, because clamped edge taps and padding can name the same
        // pixel more than once.
        for (int k = 0; k < a.taps; ++k) window[size_t(index[k] - first)] += a.weight[size_t(o) * size_t(a.taps) + size_t(k)];
        // Each entry packs the earlier pixel's weight into the low 16 bits and the later one's
        // into the high 16; horizontalInterleaved unpacks them the same way.
        for (int p = 0; p < a.pairs; ++p)
            a.weightPairs[size_t(p) * size_t(out) + size_t(o)] =
                int32_t(uint32_t(uint16_t(window[size_t(2 * p)])) | uint32_t(uint16_t(window[size_t(2 * p + 1)])) << 16);
    }
    a.picks.resize(horizontalPicksSize(out));
    horizontalPicks(a.first.data(), a.pairs, out, a.picks.data());
    return a;
}

PlaneScaler::PlaneScaler(int inWidth, int inHeight, int outWidth, int outHeight, int channels)
    : x_(makeAxis(inWidth, outWidth)), y_(makeAxis(inHeight, outHeight)), channels_(channels) {
    // Room for the zero-weight padding of the last window and the kernels'
    // read-ahead.
    mid_.assign((size_t(inWidth) + size_t(2 * x_.pairs) + kMidReadAhead) * size_t(channels), 0);
    rows_.resize(size_t(y_.taps));
}

// The horizontal pass of interleaved BGR (frame files); one-channel planes
// go through the vector kernels.
void PlaneScaler::horizontalInterleaved(const int16_t* mid, uint8_t* out) const {
    for (int o = 0; o < x_.out; ++o) {
        // `first` counts pixels, while `mid` holds channels_ values for each pixel.
        const int16_t* window = mid + x_.first[size_t(o)] * channels_;
        for (int c = 0; c < channels_; ++c) {
            // Starting at half of the final divisor makes the shift round to nearest. The shift
            // removes the fraction bits of both the weights and the intermediate values.
            int acc = 1 << (kWeightBits + kMidBits - 1);
            for (int p = 0; p < x_.pairs; ++p) {
                const int32_t w = x_.weightPairs[size_t(p) * size_t(x_.out) + size_t(o)];
                acc += int16_t(w & 0xFFFF) * window[(2 * p) * channels_ + c] +
                       int16_t(uint32_t(w) >> 16) * window[(2 * p + 1) * channels_ + c];
            }
            acc >>= kWeightBits + kMidBits;
            out[o * channels_ + c] = uint8_t(acc > 255 ? 255 : acc);
        }
    }
}

const uint8_t* PlaneScaler::row(const uint8_t* in, size_t inStride, int o, const FitKernels& kernels,
                                uint8_t* buffer) {
    // The result then points into the caller's picture and `buffer` is left unwritten, so callers
    // must use the returned pointer.
    if (x_.identity() && y_.identity()) return in + size_t(o) * inStride;
    // The halving kernel is optional; without it the general path below does the work. Output row
    // o averages input rows 2o and 2o + 1.
    if (channels_ == 1 && x_.halves() && y_.halves() && kernels.halveRow) {
        const uint8_t* top = in + size_t(2 * o) * inStride;
        kernels.halveRow(top, top + inStride, buffer, x_.out);
        return buffer;
    }
    const int rowValues = x_.in * channels_;
    for (int t = 0; t < y_.taps; ++t)
        rows_[size_t(t)] = in + size_t(y_.index[size_t(o) * size_t(y_.taps) + size_t(t)]) * inStride;
    // The vertical pass blends the chosen rows over the whole input width, which gives the
    // horizontal pass a single row of higher precision to read.
    kernels.verticalRow(rows_.data(), &y_.weight[size_t(o) * size_t(y_.taps)], y_.taps, mid_.data(), rowValues);
    // With the width unchanged, only the extra kMidBits of precision have to be rounded away.
    if (x_.identity()) {
        for (int i = 0; i < rowValues; ++i) buffer[i] = uint8_t((mid_[size_t(i)] + (1 << (kMidBits - 1))) >> kMidBits);
    } else if (channels_ == 1) {
        kernels.horizontalRow(mid_.data(), x_.first.data(), x_.weightPairs.data(), x_.pairs, buffer, x_.out,
                              x_.picks.data());
    } else {
        horizontalInterleaved(mid_.data(), buffer);
    }
    return buffer;
}

namespace {

// Odd sides round up in 4:2:0, so a side of 175 has 88 chroma samples.
int chromaSide(PixelLayout layout, int side) { return layout == PixelLayout::Yuv420 ? (side + 1) / 2 : side; }

}  // namespace

// rect_ is declared before luma_ and chroma_, so it is ready when they take their output sizes
// from it; keep that order. kernels_ is a reference, so the kernels passed in must outlive the
// fitter.
PictureFitter::PictureFitter(const RawPicture& like, Ratio pixelAspect, int outWidth, int outHeight,
                             const FitKernels& kernels)
    : layout_(like.layout),
      inWidth_(like.width),
      inHeight_(like.height),
      outWidth_(outWidth),
      outHeight_(outHeight),
      rect_(fitRect(like.width, like.height, pixelAspect, outWidth, outHeight)),
      kernels_(kernels),
      factors_(like.fullRange ? kFullRange : kLimitedRange),
      luma_(like.width, like.height, rect_.width, rect_.height, like.layout == PixelLayout::Bgr ? 3 : 1),
      chroma_(chromaSide(like.layout, like.width), chromaSide(like.layout, like.height),
              chromaSide(like.layout, rect_.width), chromaSide(like.layout, rect_.height), 1) {
    // BGR passes through luma_ as three channels straight into the output, so it needs no
    // conversion rows.
    if (layout_ == PixelLayout::Bgr) return;
    lumaRow_.resize(size_t(rect_.width));
    cbRow_.resize(size_t(chromaSide(layout_, rect_.width)));
    crRow_.resize(cbRow_.size());
    terms_.resize(kTermArrays * colourTermStride(rect_.width));
}

bool PictureFitter::fits(const RawPicture& picture) const {
    return picture.layout == layout_ && picture.width == inWidth_ && picture.height == inHeight_;
}

// `out` holds outHeight_ rows of exactly outWidth_ * 3 bytes, with no padding between them.
void PictureFitter::blackBorders(uint8_t* out) const {
    const size_t rowBytes = size_t(outWidth_) * 3;
    std::memset(out, 0, size_t(rect_.y) * rowBytes);
    std::memset(out + size_t(rect_.y + rect_.height) * rowBytes, 0,
                size_t(outHeight_ - rect_.y - rect_.height) * rowBytes);
    const size_t left = size_t(rect_.x) * 3, right = size_t(outWidth_ - rect_.x - rect_.width) * 3;
    // A picture of full width has borders only above and below, and those are already done.
    if (!left && !right) return;
    for (int y = rect_.y; y < rect_.y + rect_.height; ++y) {
        uint8_t* row = out + size_t(y) * rowBytes;
        std::memset(row, 0, left);
        std::memset(row + rowBytes - right, 0, right);
    }
}

void PictureFitter::fit(const RawPicture& in, uint8_t* out, bool bordersWritten) {
    if (!bordersWritten) blackBorders(out);
    const size_t rowBytes = size_t(outWidth_) * 3;
    uint8_t* first = out + size_t(rect_.y) * rowBytes + size_t(rect_.x) * 3;
    if (layout_ == PixelLayout::Bgr) {
        for (int y = 0; y < rect_.height; ++y) {
            uint8_t* target = first + size_t(y) * rowBytes;
            const uint8_t* row = luma_.row(in.planes[0], in.strides[0], y, kernels_, target);
            // row() hands back the input row itself when no size changes, and only then is a copy
            // needed.
            if (row != target) std::memcpy(target, row, size_t(rect_.width) * 3);
        }
        return;
    }
    // The chroma of a row turns into terms once, for both rows it serves in 4:2:0.
    const bool half = layout_ == PixelLayout::Yuv420;
    // No chroma row is -1, so the first pass always computes the terms.
    int termsRow = -1;
    for (int y = 0; y < rect_.height; ++y) {
        // A height of 5 has 3 chroma rows: rows 0 and 1 use the first, 2 and 3 the second, and row
        // 4 the third alone.
        const int c = half ? y / 2 : y;
        if (c != termsRow) {
            const uint8_t* cb = chroma_.row(in.planes[1], in.strides[1], c, kernels_, cbRow_.data());
            const uint8_t* cr = chroma_.row(in.planes[2], in.strides[2], c, kernels_, crRow_.data());
            kernels_.chromaTerms(cb, cr, half, rect_.width, factors_, terms_.data());
            termsRow = c;
        }
        const uint8_t* luma = luma_.row(in.planes[0], in.strides[0], y, kernels_, lumaRow_.data());
        kernels_.colourRow(luma, terms_.data(), half, first + size_t(y) * rowBytes, rect_.width, factors_);
    }
}

bool PictureSource::next(Picture& picture) {
    if (!advance()) return false;
    const RawPicture& raw = current();
    picture.width = raw.width;
    picture.height = raw.height;
    picture.bgr.resize(size_t(raw.width) * size_t(raw.height) * 3);
    // With equal sizes and square pixels the rectangle fills the output and both axes are
    // identities, so this only converts colour, or copies BGR.
    PictureFitter(raw, Ratio{1, 1}, raw.width, raw.height).fit(raw, picture.bgr.data());
    return true;
}

}  // namespace amvtools
