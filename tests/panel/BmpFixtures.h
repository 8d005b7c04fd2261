// BMP files made in memory for the bitmap tests.
#pragma once

#include <cstdint>
#include <vector>

// The fields of a BMP file for encodeBmp, written as given and never checked, so tests can also
// build inconsistent files.
struct BmpSpec
{
    int width = 1;
    int height = 1; // negative: rows stored top-down
    int bpp = 24;
    uint32_t compression = 0;
    // In encodeBmp only 12 selects the short layout; any size above 40 writes four mask words and
    // zero-pads up to the size.
    uint32_t headerSize = 40;      // 12 = OS/2 core header, 40, 108, 124
    std::vector<uint32_t> palette; // 0x00RRGGBB
    uint32_t coloursUsed = 0;
    std::vector<uint32_t> masks; // red, green, blue[, alpha] for bit fields
    // Rows in file order, each already padded to four bytes.
    std::vector<uint8_t> pixelData;
};

// Little-endian: low byte first.
inline void put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

inline void put32(std::vector<uint8_t>& v, uint32_t x)
{
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

// Builds the info header and the palette first, because the 14-byte file header needs their length
// for the file size and the pixel offset.
inline std::vector<uint8_t> encodeBmp(const BmpSpec& s)
{
    std::vector<uint8_t> h;
    if (s.headerSize == 12)
    {
        put32(h, 12);
        // The short header stores width and height in 16 bits, so only the low 16 bits of each are
        // kept.
        put16(h, uint32_t(s.width));
        put16(h, uint32_t(s.height));
        put16(h, 1);
        put16(h, uint32_t(s.bpp));
    }
    else
    {
        put32(h, s.headerSize);
        put32(h, uint32_t(s.width));
        put32(h, uint32_t(s.height));
        put16(h, 1);
        put16(h, uint32_t(s.bpp));
        put32(h, s.compression);
        // The image size field is the pixel data length as given.
        put32(h, uint32_t(s.pixelData.size()));
        put32(h, 2835);
        put32(h, 2835);
        put32(h, s.coloursUsed);
        put32(h, 0);
        if (s.headerSize > 40)
        {
            for (size_t i = 0; i < 4; ++i)
                put32(h, i < s.masks.size() ? s.masks[i] : 0);
            while (h.size() < s.headerSize)
                h.push_back(0);
        }
        else
            for (uint32_t m : s.masks)
                put32(h, m);
    }
    for (uint32_t c : s.palette)
    {
        h.push_back(uint8_t(c));
        h.push_back(uint8_t(c >> 8));
        h.push_back(uint8_t(c >> 16));
        // The 12-byte layout uses three-byte palette entries; the others add a zero fourth byte.
        if (s.headerSize != 12)
            h.push_back(0);
    }
    std::vector<uint8_t> f = {'B', 'M'};
    put32(f, uint32_t(14 + h.size() + s.pixelData.size()));
    put32(f, 0);
    // Pixel offset: 14 plus the header and palette, e.g. 14 + 40 = 54 with no palette.
    put32(f, uint32_t(14 + h.size()));
    f.insert(f.end(), h.begin(), h.end());
    f.insert(f.end(), s.pixelData.begin(), s.pixelData.end());
    return f;
}
