// Damaged pictures never crash the decoders: thousands of seeded mutations of
// valid PNG and BMP files, each either refused or decoded to a whole picture.
#include "kit/PngFixtures.h"
#include "panel/BmpFixtures.h"
#include "panel/BmpReader.h"
#include "platform/kit/CBitmap.h"

#include <functional>
#include <gtest/gtest.h>

namespace
{
// The system's own generator, so a failing case can be replayed from its seed.
struct Random
{
    // The generator's whole state; starting from the same value replays the same sequence of
    // edits.
    uint32_t state;
    int next()
    {
        // Linear congruential step; unsigned arithmetic wraps modulo 2^32, so the seed alone fixes
        // every later value.
        state = state * 214013u + 2531011u;
        // Keeps bits 16 to 30, so each result lies in 0..32767.
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
    // Returns 0 for n of zero or less, which keeps the modulo away from zero; results never exceed
    // 32767 whatever n is.
    int below(int n) { return n > 0 ? next() % n : 0; }
};

// Takes the file by value, so every case starts again from the untouched seed file; applies one to
// four edits and stops early once cuts leave the file empty.
std::vector<uint8_t> mutate(std::vector<uint8_t> f, Random& r)
{
    int edits = 1 + r.below(4);
    for (int e = 0; e < edits && !f.empty(); ++e)
    {
        // A valid index of the current size, since the loop ends as soon as the file is empty.
        size_t at = static_cast<size_t>(r.below(static_cast<int>(f.size())));
        switch (r.below(6))
        {
        case 0: // flip a bit
            // 1u << below(8) picks one of the byte's eight bits.
            f[at] ^= static_cast<uint8_t>(1u << r.below(8));
            break;
        case 1: // a random byte
            f[at] = static_cast<uint8_t>(r.below(256));
            break;
        case 2: // an extreme 32-bit number
        {
            // Values at the edges of 32-bit and 16-bit ranges, written little-endian so that they
            // can land on header fields such as widths, sizes and offsets.
            static const uint32_t extremes[] = {0u,          1u,      0x7FFFFFFFu, 0x80000000u,
                                                0xFFFFFFFFu, 0xFFFFu, 65536u};
            uint32_t v = extremes[r.below(7)];
            // Writes at most four bytes and stops at the end of the file rather than growing it.
            for (int i = 0; i < 4 && at + i < f.size(); ++i)
                f[at + i] = static_cast<uint8_t>(v >> (8 * i));
            break;
        }
        case 3: // cut the file
            // Keeps bytes [0, at); with at 0 the file becomes empty.
            f.resize(at);
            break;
        case 4: // drop a run of bytes
            // Removes 1 to 16 bytes from at, clamped to the end of the file.
            f.erase(f.begin() + static_cast<long>(at),
                    f.begin() + static_cast<long>(std::min(f.size(), at + 1 + r.below(16))));
            break;
        default: // insert garbage
            // Inserts 1 to 8 random bytes, each one placed before the one inserted before it.
            for (int i = r.below(8); i >= 0; --i)
                f.insert(f.begin() + static_cast<long>(at), static_cast<uint8_t>(r.below(256)));
            break;
        }
    }
    return f;
}

// Pixel data is sized as width x height x bytes per pixel: 5 x 3 RGB at 8 bits is 45 bytes, and 9
// one-bit grey pixels take 2 bytes per row, so 4 bytes.
std::vector<std::vector<uint8_t>> pngSeeds()
{
    std::vector<std::vector<uint8_t>> s;
    s.push_back(encodePng(PngSpec(5, 3, PNG_COLOR_TYPE_RGB, 8, false, std::vector<uint8_t>(45, 200))));
    s.push_back(encodePng(PngSpec(4, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, std::vector<uint8_t>(64, 90))));
    s.push_back(encodePng(PngSpec(9, 2, PNG_COLOR_TYPE_GRAY, 1, false, std::vector<uint8_t>(4, 0x5A))));
    PngSpec pal(6, 2, PNG_COLOR_TYPE_PALETTE, 4, false, std::vector<uint8_t>(6, 0x12));
    pal.palette = {png_color{1, 2, 3}, png_color{4, 5, 6}, png_color{7, 8, 9}};
    // One alpha value for each of the three palette colours.
    pal.trnsAlpha = {0, 255, 128};
    s.push_back(encodePng(pal));
    s.push_back(encodePng(PngSpec(3, 3, PNG_COLOR_TYPE_RGB, 16, false, std::vector<uint8_t>(54, 33))));
    return s;
}

std::vector<std::vector<uint8_t>> bmpSeeds()
{
    std::vector<std::vector<uint8_t>> s;
    BmpSpec a;
    // 5 pixels x 3 bytes = 15, padded to 16 per row, times 3 rows gives 48.
    a.width = 5, a.height = 3, a.bpp = 24, a.pixelData.assign(48, 7);
    s.push_back(encodeBmp(a));
    BmpSpec b;
    b.width = 7, b.height = -2, b.bpp = 4, b.palette = std::vector<uint32_t>(16, 0x808080);
    // 7 pixels at 4 bits fill 4 bytes per row, and two rows make 8.
    b.pixelData.assign(8, 0x3C);
    s.push_back(encodeBmp(b));
    BmpSpec c;
    c.width = 3, c.height = 2, c.bpp = 16, c.compression = 3, c.masks = {0xF800, 0x07E0, 0x001F};
    c.pixelData.assign(16, 0xAB);
    s.push_back(encodeBmp(c));
    BmpSpec d;
    d.width = 2, d.height = 2, d.bpp = 32, d.compression = 3, d.headerSize = 124;
    d.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    d.pixelData.assign(16, 0x44);
    s.push_back(encodeBmp(d));
    BmpSpec e;
    e.width = 3, e.height = 1, e.bpp = 8, e.headerSize = 12, e.palette = std::vector<uint32_t>(256, 1);
    // Three one-byte indices plus one padding byte to reach four.
    e.pixelData = {0, 1, 2, 0};
    s.push_back(encodeBmp(e));
    return s;
}

using Decoder = std::function<bool(const std::vector<uint8_t>&, KitImage&)>;

// For each seed, first checks that the untouched file decodes, then decodes casesPerSeed mutations
// of it; each must either give a whole picture or fail with no pixels left. The same image is
// reused across cases, so a failed decode must clear what an earlier success stored.
void fuzz(const std::vector<std::vector<uint8_t>>& seeds, const Decoder& decode, int casesPerSeed)
{
    for (size_t s = 0; s < seeds.size(); ++s)
    {
        KitImage image;
        ASSERT_TRUE(decode(seeds[s], image)) << "seed file " << s;
        // A fixed seed per file index, so the seed and case numbers in a failure message are
        // enough to replay it.
        Random r{static_cast<uint32_t>(1 + s)};
        int accepted = 0;
        for (int i = 0; i < casesPerSeed; ++i)
        {
            std::vector<uint8_t> bytes = mutate(seeds[s], r);
            if (decode(bytes, image))
            {
                ++accepted;
                ASSERT_GT(image.width, 0) << "seed " << s << " case " << i;
                // The pixel count must match exactly; for example, a 5 x 3 picture needs 15
                // pixels.
                ASSERT_EQ(image.pixels.size(), static_cast<size_t>(image.width) * image.height);
            }
            else
                ASSERT_TRUE(image.pixels.empty()) << "seed " << s << " case " << i;
        }
        ::testing::Test::RecordProperty("accepted-" + std::to_string(s), accepted);
    }
}
} // namespace

TEST(BitmapFuzz, MutatedPngFilesNeverCrashTheDecoder)
{
    fuzz(
        pngSeeds(),
        [](const std::vector<uint8_t>& b, KitImage& img) { return decodePng(b.data(), b.size(), img); },
        1000);
}

TEST(BitmapFuzz, MutatedBmpFilesNeverCrashTheDecoder)
{
    fuzz(
        bmpSeeds(),
        [](const std::vector<uint8_t>& b, KitImage& img) { return decodeBmp(b.data(), b.size(), img); },
        1000);
}
