// Tiling, colour conversion and 2x2 chroma subsampling of one 16x16 tile,
// read straight from the caller's rows.
#include "video/video_coder.h"

namespace vidpack::video {

namespace {

struct ColourFactor {
    int32_t f;   // coefficient * 65536, rounded
    int32_t a;   // added before the shift
};

// JFIF (ITU-R BT.601 full range): Y from R, G, B; Cb from R, G, B; Cr from
// G, B. Table 5 serves both Cb from blue and Cr from red (0.5) and carries
// the chroma offset 128 * 65536 plus the rounding 32767.
constexpr ColourFactor kFactors[8] = {
    {19595, 0},       // 0.299   Y from red
    {38470, 0},       // 0.587   Y from green
    {7471, 32768},    // 0.114   Y from blue, with the rounding half
    {-11059, 0},      // 0.16874 Cb from red
    {-21709, 0},      // 0.33126 Cb from green
    {32768, 8421375}, // 0.5     Cb from blue, Cr from red
    {-27439, 0},      // 0.41869 Cr from green
    {-5329, 0},       // 0.08131 Cr from blue
};

constexpr ColourTables MakeColourTables()
{
    ColourTables tables{};
    for (int k = 0; k < 8; ++k)
        for (int i = 0; i < 256; ++i)
            tables.t[k][i] = (kFactors[k].f * i + kFactors[k].a) >> 2;  // arithmetic shift
    return tables;
}

constexpr int kColourShift = 14;

}  // namespace

const ColourTables kColourTables = MakeColourTables();

YCbCr ConvertPixel(uint8_t blue, uint8_t green, uint8_t red)
{
    const auto &t = kColourTables.t;
    YCbCr c;
    c.y = static_cast<uint8_t>((t[0][red] + t[1][green] + t[2][blue]) >> kColourShift);
    c.cb = static_cast<uint8_t>((t[3][red] + t[4][green] + t[5][blue]) >> kColourShift);
    c.cr = static_cast<uint8_t>((t[5][red] + t[6][green] + t[7][blue]) >> kColourShift);
    return c;
}

void BuildTileSamples(const uint8_t *tileOrigin, size_t rowBytes, int lines, TileSamples &tile)
{
    // Lines are converted in pairs; each chroma sample averages the four
    // converted values of a 2x2 square with a bias that alternates between
    // even (1) and odd (2) chroma columns.
    for (int pair = 0; pair < lines / 2; ++pair) {
        int cbSum[8] = {0}, crSum[8] = {0};
        for (int line = 0; line < 2; ++line) {
            const int row = pair * 2 + line;
            const uint8_t *pixel = tileOrigin + static_cast<size_t>(row) * rowBytes;
            for (int x = 0; x < kTileSize; ++x, pixel += 3) {
                const YCbCr c = ConvertPixel(pixel[0], pixel[1], pixel[2]);
                tile.y[row * kTileSize + x] = c.y;
                cbSum[x / 2] += c.cb;
                crSum[x / 2] += c.cr;
            }
        }
        for (int c = 0; c < 8; ++c) {
            const int bias = (c & 1) ? 2 : 1;
            tile.cb(pair)[c] = static_cast<uint8_t>((cbSum[c] + bias) >> 2);
            tile.cr(pair)[c] = static_cast<uint8_t>((crSum[c] + bias) >> 2);
        }
    }
    // A half-row tile (8 lines) repeats its last chroma row downwards.
    for (int row = lines / 2; row < 8; ++row) {
        for (int c = 0; c < 8; ++c) {
            tile.cb(row)[c] = tile.cb(lines / 2 - 1)[c];
            tile.cr(row)[c] = tile.cr(lines / 2 - 1)[c];
        }
    }
}

}  // namespace vidpack::video
