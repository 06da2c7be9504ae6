/*
 * Decodes an uncompressed BMP held in memory into 0x00RRGGBB pixels, top row first. DecodeBmp
 * checks the signature, has ReadLayout turn the header variants into one Layout, then checks the
 * sides, the colour table and the pixel area against the data size before it allocates and
 * converts. Channel does the conversion for 16 and 32 bits, where masks say which bits hold a
 * colour. The order matters: later steps read without further checks because earlier ones proved
 * the bytes are there.
 */
#include "skin/bmp_decode.h"

namespace {

// Header sizes and compression codes of the BMP format (BITMAPCOREHEADER,
// BITMAPINFOHEADER and its 52/56-byte extensions, BITMAPV4HEADER,
// BITMAPV5HEADER; BI_* values).
constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kCoreHeaderBytes = 12;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4, kBiPng = 5,
                        kBiAlphaBitfields = 6;

// Puts the value together byte by byte, low byte first, so the data needs no alignment and the
// host's byte order does not matter.
std::uint32_t Read16(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t Read32(const std::uint8_t* p)
{
    return Read16(p) | Read16(p + 2) << 16;
}

bool KnownInfoHeaderSize(std::uint32_t size)
{
    return size == kInfoHeaderBytes || size == 52 || size == 56 || size == 108 || size == 124;
}

// One colour channel given by a bit mask, widened to 8 bits the way GDI
// widens 5- and 6-bit channels: the value's bits repeated below themselves.
class Channel {
public:
    explicit Channel(std::uint32_t mask) : m_mask(mask)
    {
        // An empty mask must leave here: the search below would find no set bit and shift past 31.
        // The channel then has zero bits and reads as 0.
        if (mask == 0)
            return;
        // For mask 0x03E0 the shift ends at 5 and the width at 5 bits.
        while (!((mask >> m_shift) & 1u))
            ++m_shift;
        // The test against 32 comes first, as shifting a 32-bit value by 32 is undefined; a mask
        // that reaches bit 31 depends on it.
        while (m_shift + m_bits < 32 && ((mask >> (m_shift + m_bits)) & 1u))
            ++m_bits;
    }
    std::uint32_t Of(std::uint32_t pixel) const
    {
        if (m_bits == 0)
            return 0;
        std::uint32_t value = (pixel & m_mask) >> m_shift;
        // Wider channels keep their top 8 bits: 1023 in 10 bits gives 255.
        if (m_bits >= 8)
            return (value >> (m_bits - 8)) & 0xFFu;
        // The 5-bit value 16 becomes 0x80, then 0x80 | 0x04 = 0x84, and 31 becomes 0xFF, so full
        // intensity stays full. Narrow channels need more rounds: a single set bit takes seven to
        // fill the byte.
        std::uint32_t widened = value << (8 - m_bits);
        for (int filled = m_bits; filled < 8; filled += m_bits)
            widened |= widened >> m_bits;
        return widened & 0xFFu;
    }

private:
    std::uint32_t m_mask;
    int m_shift = 0;
    int m_bits = 0;
};

// Header fields in one form for the different header kinds. The defaults count: a core header has
// no compression or colour count, so it keeps kBiRgb and 0, which means a full colour table.
struct Layout {
    std::uint32_t headerBytes = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // negative: rows top-down
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t coloursUsed = 0;
    std::uint32_t masks[3] = {};  // red, green, blue
};

// Needs at least 18 bytes of data, which DecodeBmp checks; with less, the header size could not be
// read and the subtraction below could wrap. Decoded here means just that the layout was read.
BmpStatus ReadLayout(const std::uint8_t* data, std::size_t size, Layout& layout)
{
    const std::uint8_t* header = data + kFileHeaderBytes;
    layout.headerBytes = Read32(header);
    // Once the whole header is known to lie inside the data, its fields can be read without
    // separate checks.
    if (layout.headerBytes < kCoreHeaderBytes || layout.headerBytes > size - kFileHeaderBytes)
        return BmpStatus::Malformed;
    if (layout.headerBytes == kCoreHeaderBytes) {
        layout.width = Read16(header + 4);
        layout.height = Read16(header + 6);
        layout.bitsPerPixel = Read16(header + 10);
        return BmpStatus::Decoded;
    }
    // Sizes between 12 and 40 match no header and are malformed; unlisted sizes above 40 count as
    // unsupported.
    if (!KnownInfoHeaderSize(layout.headerBytes))
        return layout.headerBytes < kInfoHeaderBytes ? BmpStatus::Malformed : BmpStatus::Unsupported;
    // The cast to a signed 32-bit value keeps a negative height negative when it is widened to 64
    // bits.
    layout.width = static_cast<std::int32_t>(Read32(header + 4));
    layout.height = static_cast<std::int32_t>(Read32(header + 8));
    layout.bitsPerPixel = Read16(header + 14);
    layout.compression = Read32(header + 16);
    layout.coloursUsed = Read32(header + 32);
    switch (layout.compression) {
    case kBiRgb:
        if (layout.bitsPerPixel == 16) {
            layout.masks[0] = 0x7C00, layout.masks[1] = 0x03E0, layout.masks[2] = 0x001F;
        } else if (layout.bitsPerPixel == 32) {
            layout.masks[0] = 0xFF0000, layout.masks[1] = 0x00FF00, layout.masks[2] = 0x0000FF;
        }
        return BmpStatus::Decoded;
    case kBiBitfields:
    case kBiAlphaBitfields: {
        if (layout.bitsPerPixel != 16 && layout.bitsPerPixel != 32)
            return BmpStatus::Malformed;
        // A plain info header is followed by its masks; the longer headers
        // hold them at the same place inside.
        const std::size_t masksAt = kFileHeaderBytes + kInfoHeaderBytes;
        // With a 40-byte header the masks lie beyond the part already checked, so the data must
        // hold 14 + 40 + 12 = 66 bytes.
        if (masksAt + 12 > size)
            return BmpStatus::Malformed;
        for (int i = 0; i < 3; ++i)
            layout.masks[i] = Read32(data + masksAt + 4 * i);
        return BmpStatus::Decoded;
    }
    case kBiRle8:
    case kBiRle4:
    case kBiJpeg:
    case kBiPng:
        return BmpStatus::Unsupported;
    default:
        return BmpStatus::Malformed;
    }
}

}  // namespace

BmpStatus DecodeBmp(const std::uint8_t* data, std::size_t size, BmpImage& image)
{
    // Resetting first means that a failed call leaves no pixels of an earlier picture behind.
    image = BmpImage();
    if (data == nullptr || size < 2 || data[0] != 'B' || data[1] != 'M')
        return BmpStatus::NotBmp;
    if (size < kFileHeaderBytes + 4)
        return BmpStatus::Malformed;
    Layout layout;
    const BmpStatus read = ReadLayout(data, size, layout);
    if (read != BmpStatus::Decoded)
        return read;

    const std::uint32_t bpp = layout.bitsPerPixel;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return BmpStatus::Malformed;
    const bool topDown = layout.height < 0;
    const std::int64_t width = layout.width;
    // Negated in 64 bits, because the smallest 32-bit height has no positive counterpart in 32
    // bits.
    const std::int64_t height = topDown ? -layout.height : layout.height;
    if (width <= 0 || height <= 0 || width > kBmpMaxSide || height > kBmpMaxSide ||
        static_cast<std::uint64_t>(width * height) > kBmpMaxPixels)
        return BmpStatus::Malformed;

    // Colour table, right after the header (and the masks of a plain info
    // header, which only 16 and 32 bits have): 3-byte entries after a core
    // header, 4-byte ones otherwise.
    std::uint32_t table[256] = {};
    if (bpp <= 8) {
        const std::uint32_t most = 1u << bpp;
        // A colour count of 0 or above the depth's limit means the full table, so 300 at 8 bits
        // gives 256 and cannot overrun the array. With a smaller count the remaining entries stay
        // 0, so a pixel that uses one comes out black.
        const std::uint32_t count =
            layout.coloursUsed == 0 || layout.coloursUsed > most ? most : layout.coloursUsed;
        const std::size_t entryBytes = layout.headerBytes == kCoreHeaderBytes ? 3 : 4;
        const std::size_t tableAt = kFileHeaderBytes + layout.headerBytes;
        if (tableAt + count * entryBytes > size)
            return BmpStatus::Malformed;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* entry = data + tableAt + i * entryBytes;  // blue, green, red
            table[i] = static_cast<std::uint32_t>(entry[2]) << 16 | static_cast<std::uint32_t>(entry[1]) << 8 | entry[0];
        }
    }

    // The pixels start where the file header says; rows are padded to 4 bytes.
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bpp + 31) / 32 * 4;
    const std::uint64_t pixelsAt = Read32(data + 10);
    // The offset is compared with the size before the subtraction, which would wrap otherwise.
    // Padding counts too: 5 pixels at 24 bits are 15 bytes but need 16 in each row, the last
    // included.
    if (pixelsAt < kFileHeaderBytes + layout.headerBytes || pixelsAt > size ||
        rowBytes * static_cast<std::uint64_t>(height) > size - pixelsAt)
        return BmpStatus::Malformed;

    const Channel red(layout.masks[0]), green(layout.masks[1]), blue(layout.masks[2]);
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    // Allocated after the size check, so a short file that claims large sides costs no memory.
    image.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        // Rows are stored bottom-up unless the height was negative: with 3 rows, output row 0
        // comes from stored row 2.
        const std::uint8_t* row = data + pixelsAt + rowBytes * static_cast<std::uint64_t>(topDown ? y : h - 1 - y);
        std::uint32_t* out = &image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w)];
        switch (bpp) {
        case 1:
        case 4:
        case 8: {
            const std::uint32_t perByte = 8 / bpp;
            const std::uint32_t valueMask = (1u << bpp) - 1;
            for (int x = 0; x < w; ++x) {
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0. The mask keeps the index below 2^bpp, within the table.
                const std::uint32_t shift = 8 - bpp * (static_cast<std::uint32_t>(x) % perByte + 1);
                out[x] = table[(row[static_cast<std::uint32_t>(x) / perByte] >> shift) & valueMask];
            }
            break;
        }
        case 16:
        case 32:
            for (int x = 0; x < w; ++x) {
                const std::uint32_t pixel = bpp == 16 ? Read16(row + 2 * x) : Read32(row + 4 * x);
                // Bits outside the three masks, such as alpha, are dropped, so the top byte of the
                // result is 0.
                out[x] = red.Of(pixel) << 16 | green.Of(pixel) << 8 | blue.Of(pixel);
            }
            break;
        default:  // 24: blue, green, red
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = row + 3 * x;
                out[x] = static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
            }
            break;
        }
    }
    image.width = w;
    image.height = h;
    return BmpStatus::Decoded;
}
