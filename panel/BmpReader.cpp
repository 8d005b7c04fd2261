// BMP decoding. Every size and offset in the file is checked before use.
#include "panel/BmpReader.h"

#include <bit>
#include <cstring>

namespace
{
// Compression codes of the info header's field at offset 16. Only plain RGB and the two mask kinds
// are decoded; the two RLE codes get a refusal of their own.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;
// Header sizes in bytes: the file header, the OS/2 core header and the Windows 3 info header. The
// header kind is told apart by its size field alone, and any size from 40 up is read as an info
// header.
constexpr size_t kFileHeader = 14;
constexpr uint32_t kCoreHeader = 12;
constexpr uint32_t kInfoHeader = 40;

// Little-endian reads, as BMP stores every number: bytes 0x34 0x12 give 0x1234. The caller must
// first make sure the bytes lie inside the buffer.
uint16_t u16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t u32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// One colour channel described by a bit mask, scaled to 0..255.
struct Channel
{
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    // shift is the position of the mask's lowest set bit and max the largest value its field can
    // hold: mask 0x7C00 gives shift 10 and max 31. A zero mask leaves max at 0, and get then
    // returns 0 for every pixel.
    explicit Channel(uint32_t m = 0) : mask(m)
    {
        if (m)
        {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    uint32_t get(uint32_t v) const
    {
        if (!max)
            return 0;
        uint64_t c = (v & mask) >> shift;
        // Scales the field to 0..255, rounding to nearest, in 64 bits so a full 32-bit mask cannot
        // overflow. With max 31, field 31 gives (7905 + 15) / 31 = 255 and field 16 gives (4080 +
        // 15) / 31 = 132.
        return static_cast<uint32_t>((c * 255 + max / 2) / max);
    }
};

bool fail(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return false;
}
} // namespace

bool decodeBmp(const uint8_t* data, size_t size, KitImage& out, std::string* error)
{
    // Emptied first, so every failing return leaves out empty.
    out = KitImage{};
    // At least 26 bytes: the file header and the smallest header, so the reads at offsets 10 and
    // 14 stay inside the buffer.
    if (!data || size < kFileHeader + kCoreHeader || data[0] != 'B' || data[1] != 'M')
        return fail(error, "not a BMP file");
    uint32_t pixelOffset = u32(data + 10);
    uint32_t headerSize = u32(data + 14);
    // The header must fit in what follows the file header, which keeps the fixed fields read below
    // inside the buffer; size - kFileHeader cannot wrap because size is at least 26 here.
    if (headerSize < kCoreHeader || headerSize > size - kFileHeader)
        return fail(error, "damaged BMP header");
    const uint8_t* h = data + kFileHeader;

    int64_t width = 0, height = 0;
    uint32_t planes = 0, bpp = 0, compression = kBiRgb, colours = 0;
    size_t paletteEntry = 4;
    size_t paletteStart = kFileHeader + headerSize;
    uint32_t masks[3] = {0, 0, 0};
    // The core header holds 16-bit unsigned sides, so such a file is never top-down, and its
    // palette entries are three bytes instead of four.
    if (headerSize == kCoreHeader)
    {
        width = u16(h + 4);
        height = u16(h + 6);
        planes = u16(h + 8);
        bpp = u16(h + 10);
        paletteEntry = 3;
    }
    else if (headerSize >= kInfoHeader)
    {
        // Sides are signed 32-bit here, a negative height marking rows stored top-down. colours is
        // the palette length, 0 meaning the full 2^bpp entries.
        width = static_cast<int32_t>(u32(h + 4));
        height = static_cast<int32_t>(u32(h + 8));
        planes = u16(h + 12);
        bpp = u16(h + 14);
        compression = u32(h + 16);
        colours = u32(h + 32);
        if (compression == kBiBitfields || compression == kBiAlphaBitfields)
        {
            // The masks sit inside newer headers, or right after the plain one.
            const uint8_t* m = h + kInfoHeader;
            if (headerSize == kInfoHeader)
            {
                // After a 40-byte header the masks come first and push the palette start past
                // them: 12 bytes for red, green and blue, 16 when an alpha mask follows, which is
                // skipped. A larger header holds the masks itself and must be at least 52 bytes
                // long.
                size_t extra = compression == kBiAlphaBitfields ? 16 : 12;
                if (paletteStart + extra > size)
                    return fail(error, "damaged BMP header");
                paletteStart += extra;
            }
            else if (headerSize < kInfoHeader + 12)
                return fail(error, "damaged BMP header");
            for (int i = 0; i < 3; ++i)
                masks[i] = u32(m + 4 * i);
        }
    }
    else
        return fail(error, "unknown BMP header");

    if (compression == kBiRle8 || compression == kBiRle4)
        return fail(error, "compressed BMP files are not supported");
    bool bitfields = compression == kBiBitfields || compression == kBiAlphaBitfields;
    if (compression != kBiRgb && !(bitfields && (bpp == 16 || bpp == 32)))
        return fail(error, "unsupported BMP compression");
    if (planes != 1)
        return fail(error, "damaged BMP header");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return fail(error, "unsupported BMP pixel depth");

    bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
        static_cast<size_t>(width * height) > kMaxImagePixels)
        return fail(error, "BMP picture size out of range");

    // Palette.
    uint32_t palette[256] = {};
    if (bpp <= 8)
    {
        // With 4 bits and colours 0 the palette has 16 entries, 64 bytes with four-byte entries.
        // Over 256 entries is refused because the array holds no more.
        uint32_t count = colours ? colours : (1u << bpp);
        if (count > 256)
            return fail(error, "damaged BMP palette");
        // paletteStart > size is tested first so that size - paletteStart cannot wrap; the pixel
        // check below keeps the same order.
        if (paletteStart > size || count * paletteEntry > size - paletteStart)
            return fail(error, "damaged BMP palette");
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint8_t* e = data + paletteStart + i * paletteEntry;
            // Entries are stored blue, green, red and are packed here as 0x00RRGGBB.
            palette[i] = (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
        }
        // Indexes past the palette's end read black (the array starts zeroed).
    }

    // Rows are padded to whole four-byte words: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 =
    // 3 words, so a stride of 12 bytes.
    size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    if (pixelOffset > size || stride * static_cast<size_t>(height) > size - pixelOffset)
        return fail(error, "the BMP file ends too early");

    Channel red, green, blue;
    if (bpp == 16)
    {
        if (bitfields)
            red = Channel(masks[0]), green = Channel(masks[1]), blue = Channel(masks[2]);
        else
            red = Channel(0x7C00), green = Channel(0x03E0), blue = Channel(0x001F);
    }
    else if (bpp == 32)
    {
        if (bitfields)
            red = Channel(masks[0]), green = Channel(masks[1]), blue = Channel(masks[2]);
        else
            red = Channel(0x00FF0000), green = Channel(0x0000FF00), blue = Channel(0x000000FF);
    }

    int w = static_cast<int>(width);
    int hgt = static_cast<int>(height);
    out.width = w;
    out.height = hgt;
    out.pixels.assign(static_cast<size_t>(w) * hgt, 0);
    for (int y = 0; y < hgt; ++y)
    {
        // File rows run bottom-up unless the height was negative, while out's rows always run
        // top-down: with 3 rows, out row 0 comes from file row 2.
        int fileRow = topDown ? y : hgt - 1 - y;
        const uint8_t* row = data + pixelOffset + stride * static_cast<size_t>(fileRow);
        uint32_t* dst = out.pixels.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x)
        {
            uint32_t rgb = 0;
            switch (bpp)
            {
            case 1:
                // The leftmost pixel sits in the most significant bit (the high nibble at 4 bits):
                // x = 10 reads byte 1, bit 5. An 8-bit index reaches at most 255, inside the
                // 256-entry palette.
                rgb = palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
                break;
            case 4:
                rgb = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
                break;
            case 8:
                rgb = palette[row[x]];
                break;
            case 16:
            {
                uint32_t v = u16(row + 2 * x);
                rgb = (red.get(v) << 16) | (green.get(v) << 8) | blue.get(v);
                break;
            }
            case 24:
                rgb = (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
                break;
            default:
            {
                uint32_t v = u32(row + 4 * x);
                rgb = (red.get(v) << 16) | (green.get(v) << 8) | blue.get(v);
                break;
            }
            }
            // Alpha is forced to 0xFF, so every pixel is opaque whatever a fourth byte held.
            dst[x] = 0xFF000000u | rgb;
        }
    }
    return true;
}
