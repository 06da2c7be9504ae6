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
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &extra) != 2 || !vidsrc::isSupportedPictureSize(w, h)) {
        error = "unsupported size \"" + text + "\"; use one of " + amvSizeList();
        return false;
    }
    size = FitSize{w, h};
    return true;
}

FitSize bestAmvSize(int inputWidth, int inputHeight) {
    for (const vidsrc::PictureSize& s : vidsrc::kPictureSizes) {
        if (s.width >= inputWidth && s.height >= inputHeight) return FitSize{s.width, s.height};
    }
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

PictureFitter::Axis PictureFitter::makeAxis(int in, int out, int offset) {
    Axis a;
    a.offset = offset;
    a.length = out;
    const double scale = double(in) / double(out);  // input pixels per output pixel
    for (int o = 0; o < out; ++o) {
        a.start.push_back(int(a.taps.size()));
        if (scale > 1.0) {
            // Area averaging: each input pixel weighs by how much of it the
            // output pixel covers.
            double from = o * scale, to = (o + 1) * scale;
            for (int i = int(std::floor(from)); i < int(std::ceil(to)) && i < in; ++i) {
                double cover = std::min(to, double(i + 1)) - std::max(from, double(i));
                if (cover > 1e-9) a.taps.push_back(Tap{i, float(cover / scale)});
            }
        } else {
            // Bilinear between the two nearest input pixel centres.
            double centre = (o + 0.5) * scale - 0.5;
            int i0 = int(std::floor(centre));
            double t = centre - i0;
            int lo = std::clamp(i0, 0, in - 1), hi = std::clamp(i0 + 1, 0, in - 1);
            a.taps.push_back(Tap{lo, float(1.0 - t)});
            a.taps.push_back(Tap{hi, float(t)});
        }
    }
    a.start.push_back(int(a.taps.size()));
    return a;
}

PictureFitter::PictureFitter(int inWidth, int inHeight, int outWidth, int outHeight)
    : inWidth_(inWidth), inHeight_(inHeight), outWidth_(outWidth), outHeight_(outHeight) {
    // The largest rectangle of the input's aspect that fits the output.
    int w = outWidth, h = int(std::lround(double(outWidth) * inHeight / inWidth));
    if (h > outHeight) {
        h = outHeight;
        w = int(std::lround(double(outHeight) * inWidth / inHeight));
    }
    w = std::max(1, std::min(w, outWidth));
    h = std::max(1, std::min(h, outHeight));
    x_ = makeAxis(inWidth, w, (outWidth - w) / 2);
    y_ = makeAxis(inHeight, h, (outHeight - h) / 2);
}

void PictureFitter::fit(const Picture& in, uint8_t* out) const {
    std::memset(out, 0, size_t(outWidth_) * size_t(outHeight_) * 3);
    // Horizontal pass into a float buffer of input rows, then vertical.
    std::vector<float> rows(size_t(inHeight_) * size_t(x_.length) * 3);
    for (int y = 0; y < inHeight_; ++y) {
        const uint8_t* src = &in.bgr[size_t(y) * size_t(inWidth_) * 3];
        float* dst = &rows[size_t(y) * size_t(x_.length) * 3];
        for (int o = 0; o < x_.length; ++o) {
            float acc[3] = {0, 0, 0};
            for (int t = x_.start[size_t(o)]; t < x_.start[size_t(o) + 1]; ++t) {
                const Tap& tap = x_.taps[size_t(t)];
                for (int c = 0; c < 3; ++c) acc[c] += tap.weight * src[size_t(tap.index) * 3 + size_t(c)];
            }
            for (int c = 0; c < 3; ++c) dst[size_t(o) * 3 + size_t(c)] = acc[c];
        }
    }
    for (int o = 0; o < y_.length; ++o) {
        uint8_t* dst = out + (size_t(y_.offset + o) * size_t(outWidth_) + size_t(x_.offset)) * 3;
        for (size_t i = 0; i < size_t(x_.length) * 3; ++i) {
            float acc = 0;
            for (int t = y_.start[size_t(o)]; t < y_.start[size_t(o) + 1]; ++t) {
                const Tap& tap = y_.taps[size_t(t)];
                acc += tap.weight * rows[size_t(tap.index) * size_t(x_.length) * 3 + i];
            }
            int v = int(acc + 0.5f);
            dst[i] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }
}

}  // namespace amvtools
