/*
 * Builds BMP files byte by byte from a recipe and lists the layouts that a reader has to decode.
 * MakeBmp writes the file header, the info header, any masks, the palette and then the rows,
 * asking a callback for the stored value of each pixel. BmpFormatCases pairs such recipes with two
 * functions, one for the stored value and one for the colour expected after decoding, both
 * counting y from the top.
 */
#include "bmp_test_files.h"

namespace {

// Lowest byte first; bits above the lowest 16 are dropped.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // The low half goes first to keep all four bytes in little-endian order: 2835 is 0x0B13 and
    // comes out as 13 0B 00 00.
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

std::uint32_t BmpPattern(int x, int y)
{
    // Red depends on x alone, green on y alone and blue on both: pixel (1, 2) gives 70, 100, 160,
    // or 0x4664A0. The masks wrap each channel into a byte, also where blue goes below zero.
    // Colours stay distinct within 32 columns and 256 rows.
    return static_cast<std::uint32_t>((30 + 40 * x) & 0xFF) << 16 | static_cast<std::uint32_t>((50 + 25 * y) & 0xFF) << 8 |
           static_cast<std::uint32_t>((200 - 10 * x - 15 * y) & 0xFF);
}

std::vector<std::uint8_t> MakeBmp(const BmpRecipe& recipe, int width, int height,
                                  const std::function<std::uint32_t(int, int)>& stored)
{
    const int bpp = recipe.bitsPerPixel;
    // Rows are padded to whole 4-byte units: 7 pixels of 24 bits are 168 bits, (168 + 31) / 32 is
    // 6 units, so 24 bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * bpp + 31) / 32 * 4;
    // After a 40-byte header the three masks are 12 extra bytes; in the longer headers they lie
    // inside the header and must not be counted again.
    const bool plainMasks = recipe.compression == 3 && recipe.headerBytes == 40;
    const std::size_t entryBytes = recipe.headerBytes == 12 ? 3 : 4;
    // Has to match what is written below byte for byte, since the header stores it as the pixel
    // offset. A 40-byte header with 16 colours gives 14 + 40 + 64 = 118.
    const std::size_t pixelsAt =
        14 + recipe.headerBytes + (plainMasks ? 12 : 0) + recipe.palette.size() * entryBytes;
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, static_cast<std::uint32_t>(pixelsAt + rowBytes * height));
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(pixelsAt));
    Put32(out, static_cast<std::uint32_t>(recipe.headerBytes));
    // The core header has no field for row direction, compression, masks or a colour count, so a
    // recipe of this form should leave those at their defaults.
    if (recipe.headerBytes == 12) {
        Put16(out, static_cast<std::uint32_t>(width));
        Put16(out, static_cast<std::uint32_t>(height));
        Put16(out, 1);
        Put16(out, static_cast<std::uint32_t>(bpp));
    } else {
        Put32(out, static_cast<std::uint32_t>(width));
        // A negative height marks rows stored from the top down.
        Put32(out, static_cast<std::uint32_t>(recipe.topDown ? -height : height));
        Put16(out, 1);
        Put16(out, static_cast<std::uint32_t>(bpp));
        Put32(out, recipe.compression);
        Put32(out, static_cast<std::uint32_t>(rowBytes * height));
        Put32(out, 2835);
        Put32(out, 2835);
        Put32(out, static_cast<std::uint32_t>(recipe.coloursUsed));
        Put32(out, 0);
        // These land right after the first 40 header bytes, which suits both places for masks.
        // With a 40-byte header and compression 3 there must be exactly three, as pixelsAt
        // reserves 12 bytes.
        for (std::uint32_t mask : recipe.masks)
            Put32(out, mask);
        // Fills the rest of a V4 or V5 header with zeros up to its declared size; a 40-byte header
        // is already complete here.
        while (out.size() < 14u + recipe.headerBytes)
            out.push_back(0);
    }
    for (std::uint32_t colour : recipe.palette) {
        out.push_back(static_cast<std::uint8_t>(colour));
        out.push_back(static_cast<std::uint8_t>(colour >> 8));
        out.push_back(static_cast<std::uint8_t>(colour >> 16));
        if (entryBytes == 4)
            out.push_back(0);
    }
    for (int row = 0; row < height; ++row) {
        // Maps the row's place in the file to its y in the picture: bottom-up with height 5, the
        // first row written is y = 4.
        const int y = recipe.topDown ? row : height - 1 - row;
        std::vector<std::uint8_t> bytes(rowBytes, 0);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = stored(x, y);
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                const int perByte = 8 / bpp;
                // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x =
                // 1 by 0. The value must fit in bpp bits, or it would spill into the pixel to its
                // left.
                bytes[x / perByte] |= static_cast<std::uint8_t>(v << (8 - bpp * (x % perByte + 1)));
                break;
            }
            case 16:
                bytes[2 * x] = static_cast<std::uint8_t>(v);
                bytes[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                break;
            case 24:
                bytes[3 * x] = static_cast<std::uint8_t>(v);
                bytes[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                bytes[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
                break;
            default:
                for (int i = 0; i < 4; ++i)
                    bytes[4 * x + i] = static_cast<std::uint8_t>(v >> (8 * i));
                break;
            }
        }
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

std::vector<std::uint32_t> SixteenColours()
{
    std::vector<std::uint32_t> palette;
    for (int i = 0; i < 16; ++i)
        palette.push_back(BmpPattern(i, 15 - i));
    return palette;
}


std::vector<BmpFormatCase> BmpFormatCases()
{
    const auto index16 = [](int x, int y) { return static_cast<std::uint32_t>((x + 3 * y) % 16); };
    // Captures by value, like the other lambdas kept in the returned cases, because they are
    // called after this function's locals are gone.
    const auto fromPalette16 = [=](int x, int y) { return SixteenColours()[index16(x, y)]; };
    const auto fivesRgb = [](int x, int y) {  // 5-5-5 value of a few levels per channel
        return static_cast<std::uint32_t>(x % 32) << 10 | static_cast<std::uint32_t>((y * 7) % 32) << 5 |
               static_cast<std::uint32_t>((x + y) % 32);
    };
    // Repeats the top bits in the gap so that the full range is reached: 31 becomes 248 | 7 = 255,
    // and 16 becomes 128 | 4 = 132.
    const auto widen5 = [](std::uint32_t v) { return (v << 3) | (v >> 2); };
    const auto widen6 = [](std::uint32_t v) { return (v << 2) | (v >> 4); };
    std::vector<std::uint32_t> grey(256);
    // Runs from white down to black, so a reader that used the index itself as the grey level
    // would give wrong colours.
    for (std::uint32_t i = 0; i < 256; ++i)
        grey[i] = 0x010101u * (255 - i);

    return {
        {"24-bit bottom-up", {40, 24}, BmpPattern, BmpPattern},
        {"24-bit top-down", {40, 24, 0, true}, BmpPattern, BmpPattern},
        {"32-bit, the fourth byte ignored", {40, 32}, [](int x, int y) { return BmpPattern(x, y) | 0x7F000000u; },
         BmpPattern},
        {"32-bit bit fields, blue-green-red swapped",
         {40, 32, 3, false, {0x000000FF, 0x0000FF00, 0x00FF0000}},
         [](int x, int y) {
             // Exchanges red and blue to match this recipe's masks: 0x4664A0 is stored as
             // 0xA06446.
             const std::uint32_t p = BmpPattern(x, y);
             return (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16);
         },
         BmpPattern},
        {"8-bit palette", {40, 8, 0, false, {}, grey}, [](int x, int y) { return static_cast<std::uint32_t>(x * 9 + y); },
         [=](int x, int y) { return grey[static_cast<std::uint32_t>(x * 9 + y)]; }},
        {"8-bit short palette (colours used 16)", {40, 8, 0, false, {}, SixteenColours(), 16}, index16, fromPalette16},
        {"4-bit palette top-down", {40, 4, 0, true, {}, SixteenColours()}, index16, fromPalette16},
        {"1-bit palette",
         {40, 1, 0, false, {}, {0x102030, 0xE0D0C0}},
         [](int x, int y) { return static_cast<std::uint32_t>((x + y) & 1); },
         [](int x, int y) { return (x + y) & 1 ? 0xE0D0C0u : 0x102030u; }},
        {"16-bit 5-5-5", {40, 16}, fivesRgb,
         [=](int x, int y) {
             const std::uint32_t v = fivesRgb(x, y);
             return widen5(v >> 10 & 31) << 16 | widen5(v >> 5 & 31) << 8 | widen5(v & 31);
         }},
        {"16-bit 5-6-5 bit fields", {40, 16, 3, false, {0xF800, 0x07E0, 0x001F}},
         [](int x, int y) {
             // Green reaches 36 at y = 4, more than five bits can hold, so a reader that took the
             // data for 5-5-5 would fail.
             return static_cast<std::uint32_t>(x % 32) << 11 | static_cast<std::uint32_t>((y * 9) % 64) << 5 |
                    static_cast<std::uint32_t>((x + y) % 32);
         },
         [=](int x, int y) {
             return widen5(static_cast<std::uint32_t>(x % 32)) << 16 |
                    widen6(static_cast<std::uint32_t>((y * 9) % 64)) << 8 |
                    widen5(static_cast<std::uint32_t>((x + y) % 32));
         }},
        {"core header, 3-byte palette", {12, 4, 0, false, {}, SixteenColours()}, index16, fromPalette16},
        {"core header, 24-bit", {12, 24}, BmpPattern, BmpPattern},
        {"V4 header, 24-bit top-down", {108, 24, 0, true}, BmpPattern, BmpPattern},
        {"V5 header, 32-bit bit fields inside the header",
         {124, 32, 3, false, {0x00FF0000, 0x0000FF00, 0x000000FF}}, BmpPattern, BmpPattern},
    };
}
