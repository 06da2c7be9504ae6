/*
 * Checks DecodeBmp against BMP files built in memory. MakeBmp turns a recipe and a pixel function
 * into file bytes, and the tests compare the decoded pixels, or the returned status, with what
 * that recipe implies. The readable layouts come from the shared table of BmpFormatCases, while
 * broken files are copies of good ones that small helpers overwrite or shorten. The last tests
 * sweep over cut files and corrupt bytes and pin the limit on decoded pixels.
 */
#include "skin/bmp_decode.h"

#include "bmp_test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// --- formats -------------------------------------------------------------------

TEST(DecodeBmp, EveryFormatGivesTheSamePixelsUpright)
{
    const std::vector<BmpFormatCase> cases = BmpFormatCases();
    // Widths that do and do not fill whole 4-byte rows.
    for (const int width : {1, 7, 13}) {
        // Expected colours count y from the top, so a bottom-up file passes only if the decoder
        // turns its rows over. More than one row is needed for that to show.
        const int height = 5;
        for (const BmpFormatCase& c : cases) {
            const std::vector<std::uint8_t> file = MakeBmp(c.recipe, width, height, c.stored);
            BmpImage image;
            ASSERT_EQ(DecodeBmp(file.data(), file.size(), image), BmpStatus::Decoded) << c.name << ", width " << width;
            ASSERT_EQ(image.width, width) << c.name;
            ASSERT_EQ(image.height, height) << c.name;
            // This has to be fatal: the loops below index up to width * height - 1 and would run
            // past a shorter vector.
            ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(width * height)) << c.name;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(image.pixels[y * width + x], c.expected(x, y))
                        << c.name << ", width " << width << ", pixel " << x << "," << y;
            }
        }
    }
}

TEST(DecodeBmp, PaletteIndexesPastTheTableAreBlack)
{
    // Two palette entries are written and the header's colour count is 2 as well, so of the stored
    // indexes 0, 100 and 200 only the first has an entry.
    BmpRecipe recipe{40, 8, 0, false, {}, {0x112233, 0x445566}, 2};
    const std::vector<std::uint8_t> file =
        MakeBmp(recipe, 3, 1, [](int x, int) { return static_cast<std::uint32_t>(x * 100); });  // 0, 100, 200
    BmpImage image;
    ASSERT_EQ(DecodeBmp(file.data(), file.size(), image), BmpStatus::Decoded);
    EXPECT_EQ(image.pixels[0], 0x112233u);
    EXPECT_EQ(image.pixels[1], 0u);
    EXPECT_EQ(image.pixels[2], 0u);
}

// --- what the reader leaves to others, and broken files ------------------------------

std::vector<std::uint8_t> With32(std::vector<std::uint8_t> file, std::size_t at, std::uint32_t value)
{
    // Lowest byte first, the byte order of BMP numbers: With32(file, 30, 1) puts 01 00 00 00 at
    // offsets 30 to 33. The file is taken by value, so the good original stays usable for the next
    // case. at + 4 must not exceed the file size.
    for (int i = 0; i < 4; ++i)
        file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return file;
}

// Same contract as With32 for a two-byte field: at + 1 must lie inside the file, and bits of value
// above the lowest 16 are dropped.
std::vector<std::uint8_t> With16(std::vector<std::uint8_t> file, std::size_t at, std::uint32_t value)
{
    file[at] = static_cast<std::uint8_t>(value);
    file[at + 1] = static_cast<std::uint8_t>(value >> 8);
    return file;
}

// size must not exceed the current size, because resize would then append zero bytes instead of
// cutting.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> file, std::size_t size)
{
    file.resize(size);
    return file;
}

TEST(DecodeBmp, ClearResultsForOtherFormatsAndBrokenFiles)
{
    const std::vector<std::uint8_t> good = MakeBmp(BmpRecipe{}, 6, 4, BmpPattern);  // 24-bit, 24-byte rows
    const std::vector<std::uint8_t> palette8 = MakeBmp(BmpRecipe{40, 8, 0, false, {}, SixteenColours(), 16}, 6, 4,
                                                       [](int x, int) { return static_cast<std::uint32_t>(x); });
    const std::vector<std::uint8_t> icon = {0, 0, 1, 0, 1, 0, 16, 16};
    const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    // File header 14 bytes, then the info header: size at 14, width 18,
    // height 22, bits per pixel 28, compression 30, colours used 46.
    const struct {
        // Several rows aim at arithmetic that can wrap. A count of 0x40000000 colours at 4 bytes
        // each is 2^32, which is 0 in 32 bits; height 0x80000000 has no positive counterpart as a
        // signed 32-bit number; offset 0xFFFFFFF0 wraps as soon as a little is added to it.
        const char* name;
        std::vector<std::uint8_t> file;
        BmpStatus expected;
    } cases[] = {
        {"empty", {}, BmpStatus::NotBmp},
        {"an icon", icon, BmpStatus::NotBmp},
        {"text", text, BmpStatus::NotBmp},
        {"run-length 8-bit", With32(palette8, 30, 1), BmpStatus::Unsupported},
        {"run-length 4-bit", With32(palette8, 30, 2), BmpStatus::Unsupported},
        {"embedded JPEG", With16(With32(good, 30, 4), 28, 0), BmpStatus::Unsupported},
        {"embedded PNG", With16(With32(good, 30, 5), 28, 0), BmpStatus::Unsupported},
        {"OS/2 64-byte header", With32(good, 14, 64), BmpStatus::Unsupported},
        {"only the signature", {'B', 'M'}, BmpStatus::Malformed},
        {"file header cut", Cut(good, 10), BmpStatus::Malformed},
        {"info header cut", Cut(good, 30), BmpStatus::Malformed},
        {"header size 0", With32(good, 14, 0), BmpStatus::Malformed},
        {"header size past the end", With32(good, 14, 0x7FFFFFF0), BmpStatus::Malformed},
        {"header size 20", With32(good, 14, 20), BmpStatus::Malformed},
        {"pixels cut short", Cut(good, good.size() - 1), BmpStatus::Malformed},
        {"pixel offset past the end", With32(good, 10, static_cast<std::uint32_t>(good.size() + 10)),
         BmpStatus::Malformed},
        {"pixel offset inside the header", With32(good, 10, 20), BmpStatus::Malformed},
        {"pixel offset far out", With32(good, 10, 0xFFFFFFF0u), BmpStatus::Malformed},
        {"width 0", With32(good, 18, 0), BmpStatus::Malformed},
        {"width negative", With32(good, 18, static_cast<std::uint32_t>(-6)), BmpStatus::Malformed},
        {"height 0", With32(good, 22, 0), BmpStatus::Malformed},
        {"height most negative", With32(good, 22, 0x80000000u), BmpStatus::Malformed},
        {"huge width", With32(good, 18, 0x7FFFFFFF), BmpStatus::Malformed},
        {"huge picture", With32(With32(good, 18, 30000), 22, 30000), BmpStatus::Malformed},
        {"2 bits per pixel", With16(good, 28, 2), BmpStatus::Malformed},
        {"0 bits per pixel, no compression", With16(good, 28, 0), BmpStatus::Malformed},
        {"64 bits per pixel", With16(good, 28, 64), BmpStatus::Malformed},
        {"bit fields on 24 bits", With32(good, 30, 3), BmpStatus::Malformed},
        {"unknown compression", With32(good, 30, 99), BmpStatus::Malformed},
        {"palette past the end", Cut(palette8, 14 + 40 + 8), BmpStatus::Malformed},
        {"colour count larger than the file", With32(Cut(palette8, 14 + 40 + 64), 46, 0x40000000), BmpStatus::Malformed},
    };
    for (const auto& c : cases) {
        BmpImage image;
        image.width = 99;  // must be cleared on every result but Decoded
        image.pixels.assign(3, 1u);
        EXPECT_EQ(DecodeBmp(c.file.data(), c.file.size(), image), c.expected) << c.name;
        if (c.expected != BmpStatus::Decoded) {
            EXPECT_EQ(image.width, 0) << c.name;
            EXPECT_TRUE(image.pixels.empty()) << c.name;
        }
    }
    BmpImage image;
    // The size claims 100 bytes, so the pointer itself has to be tested before the signature is
    // read.
    EXPECT_EQ(DecodeBmp(nullptr, 100, image), BmpStatus::NotBmp);
}

// Every shortened copy of a valid file, and every single-byte corruption of
// its headers, gives a result without reading past the data (the sanitizers
// of the native build watch the reads).
TEST(DecodeBmp, CutsAndCorruptHeadersNeverReadPastTheData)
{
    // One file each for a plain header, a palette with top-down rows, bit fields inside a long
    // header, and the core header with its 3-byte palette entries.
    const std::vector<std::vector<std::uint8_t>> files = {
        MakeBmp(BmpRecipe{}, 5, 3, BmpPattern),
        MakeBmp(BmpRecipe{40, 4, 0, true, {}, SixteenColours()}, 5, 3,
                [](int x, int y) { return static_cast<std::uint32_t>(x + y); }),
        MakeBmp(BmpRecipe{124, 32, 3, false, {0xFF0000, 0xFF00, 0xFF}}, 5, 3, BmpPattern),
        MakeBmp(BmpRecipe{12, 8, 0, false, {}, SixteenColours()}, 5, 3,
                [](int x, int) { return static_cast<std::uint32_t>(x); }),
    };
    for (const auto& file : files) {
        // Even the loss of one byte must be refused. In the first file a row of 5 pixels takes 15
        // bytes and is padded to 16, so the longest cut drops nothing but padding.
        for (std::size_t size = 0; size < file.size(); ++size) {
            // A heap copy of exactly `size` bytes, so a read past it is caught.
            std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
            BmpImage image;
            const BmpStatus status = DecodeBmp(cut.data(), cut.size(), image);
            EXPECT_NE(status, BmpStatus::Decoded) << "cut to " << size;
        }
        // 14 + 124 + 64 spans the file header, the longest info header and a palette of 16
        // four-byte entries. A shorter file is covered to its end, pixels included.
        const std::size_t headerEnd = std::min<std::size_t>(file.size(), 14 + 124 + 64);
        for (std::size_t at = 0; at < headerEnd; ++at) {
            // As the top byte of a 32-bit field these give a small value, a huge positive one and
            // two that are negative when read as signed.
            for (const std::uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
                std::vector<std::uint8_t> bad = file;
                bad[at] = value;
                BmpImage image;
                // Many corruptions still leave a readable file, for example one that hits a pixel
                // byte, so no status is demanded, just a pixel count that agrees with the reported
                // size.
                if (DecodeBmp(bad.data(), bad.size(), image) == BmpStatus::Decoded)
                    EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(image.width) * image.height);
            }
        }
    }
}

}  // namespace

// A complete 1-bit file of a few MB may ask for hundreds of MB once
// decoded: one pixel more than the limit is refused, the limit still decodes.
TEST(BmpDecode, PicturesOfMoreThanTheLimitAreRefusedHoweverSmallTheirFile)
{
    // At one bit per pixel a row of 4097 pixels takes 516 bytes, so 4096 rows make a file of about
    // 2 MB, while the decoded form needs 4 bytes for each of 16,781,312 pixels.
    const BmpRecipe mono(40, 1, 0, false, {}, {0x000000, 0xFFFFFF});
    const auto stripes = [](int x, int) { return static_cast<std::uint32_t>(x / 8 % 2); };
    const std::vector<std::uint8_t> tooLarge = MakeBmp(mono, 4097, 4096, stripes);
    BmpImage image;
    EXPECT_EQ(DecodeBmp(tooLarge.data(), tooLarge.size(), image), BmpStatus::Malformed);
    EXPECT_TRUE(image.pixels.empty());
    const std::vector<std::uint8_t> largest = MakeBmp(mono, 4096, 4096, stripes);
    ASSERT_EQ(DecodeBmp(largest.data(), largest.size(), image), BmpStatus::Decoded);
    // Also pins the constant itself: 4096 * 4096 is 16,777,216.
    EXPECT_EQ(image.pixels.size(), kBmpMaxPixels);
}
