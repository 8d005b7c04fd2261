// Panel bitmaps: BMP reading, the panel bitmap class, frame counts from file
// names and the process-wide filmstrip cache.
#include "panel/PanelBitmaps.h"
#include "kit/PngFixtures.h"
#include "panel/BmpFixtures.h"
#include "panel/BmpReader.h"
#include "platform/kit/CDrawContext.h"
#include "services/Preferences.h"
#include "support/RecordingMessages.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// One decode case: a name for the trace, the file to encode and the pixels expected.
struct BmpCase
{
    const char* name;
    BmpSpec spec;
    std::vector<uint32_t> expected; // 0xAARRGGBB, rows top to bottom
};

// A 256-entry palette in which entry i is grey level i in all three channels.
std::vector<uint32_t> greys()
{
    std::vector<uint32_t> p;
    for (uint32_t i = 0; i < 256; ++i)
        p.push_back((i << 16) | (i << 8) | i);
    return p;
}

// Covers each depth, both row orders, header sizes 12, 40 and 124, bit-field masks and palettes;
// every expected pixel has alpha FF.
std::vector<BmpCase> bmpCases()
{
    // Red, green, blue, white, listed top row first and left to right; shared by both 24-bit
    // cases.
    const std::vector<uint32_t> rgbw = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    std::vector<BmpCase> c;
    {
        BmpSpec s;
        s.width = 2, s.height = 2, s.bpp = 24;
        // Bottom row first: blue, white; then the top row: red, green. Rows padded to 8 bytes.
        s.pixelData = {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0};
        c.push_back({"24-bit bottom-up", s, rgbw});
    }
    {
        BmpSpec s;
        s.width = 2, s.height = -2, s.bpp = 24;
        // Top-down: the first row in the file is the top row, red then green, each stored as blue,
        // green, red bytes.
        s.pixelData = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0};
        c.push_back({"24-bit top-down", s, rgbw});
    }
    {
        BmpSpec s;
        s.width = 2, s.height = 1, s.bpp = 32;
        s.pixelData = {10, 20, 30, 0, 40, 50, 60, 99};
        // Bytes run blue, green, red, so 10, 20, 30 give 0xFF1E140A; the fourth bytes 0 and 99 do
        // not become alpha.
        c.push_back({"32-bit, fourth byte unused", s, {0xFF1E140A, 0xFF3C3228}});
    }
    {
        BmpSpec s;
        s.width = 2, s.height = 1, s.bpp = 32, s.compression = 3, s.headerSize = 124;
        s.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        s.pixelData = {10, 20, 30, 0, 40, 50, 60, 99};
        // Even with an alpha mask, the expected pixels stay fully opaque despite alpha bytes 0 and
        // 99.
        c.push_back({"32-bit masks in a version 5 header", s, {0xFF1E140A, 0xFF3C3228}});
    }
    {
        BmpSpec s;
        s.width = 1, s.height = 1, s.bpp = 16;
        // Little-endian 0x7C1F splits 5-5-5 into red 31, green 0, blue 31, each widened to 0xFF,
        // giving magenta.
        s.pixelData = {0x1F, 0x7C, 0, 0};
        c.push_back({"16-bit 5-5-5", s, {0xFFFF00FF}});
    }
    {
        BmpSpec s;
        s.width = 1, s.height = 1, s.bpp = 16, s.compression = 3;
        s.masks = {0xF800, 0x07E0, 0x001F};
        s.pixelData = {0x00, 0xFC, 0, 0}; // red 31, green 32 of 63
        // Green 32 of 63 becomes 0x82: 32 x 255 / 63 = 129.5, rounded to 130.
        c.push_back({"16-bit 5-6-5 masks after the header", s, {0xFFFF8200}});
    }
    {
        BmpSpec s;
        s.width = 3, s.height = 1, s.bpp = 8, s.palette = {0xFF0000, 0x00FF00, 0x0000FF};
        s.coloursUsed = 3;
        // Indices 2, 1, 0 pick blue, green, red; the fourth byte pads the row.
        s.pixelData = {2, 1, 0, 0};
        c.push_back({"8-bit palette", s, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000}});
    }
    {
        BmpSpec s;
        s.width = 3, s.height = 1, s.bpp = 8, s.palette = greys();
        s.pixelData = {0, 128, 255, 0};
        c.push_back({"8-bit grey", s, {0xFF000000, 0xFF808080, 0xFFFFFFFF}});
    }
    {
        BmpSpec s;
        s.width = 3, s.height = 1, s.bpp = 4;
        s.palette = std::vector<uint32_t>(16, 0x123456);
        s.palette[1] = 0xFF0000, s.palette[15] = 0x00FF00, s.palette[2] = 0x0000FF;
        // High nibble first: 0x1F gives indices 1 and 15, 0x20 gives 2, and its low nibble lies
        // past the width of 3.
        s.pixelData = {0x1F, 0x20, 0, 0};
        c.push_back({"4-bit palette", s, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}});
    }
    {
        BmpSpec s;
        s.width = 10, s.height = 1, s.bpp = 1, s.palette = {0x000000, 0xFFFFFF}, s.coloursUsed = 2;
        // Most significant bit first: 0xA0 sets pixels 0 and 2, and 0x40 sets the second pixel of
        // the second byte, pixel 9.
        s.pixelData = {0xA0, 0x40, 0, 0};
        std::vector<uint32_t> e(10, 0xFF000000);
        e[0] = e[2] = e[9] = 0xFFFFFFFF;
        c.push_back({"1-bit palette", s, e});
    }
    {
        BmpSpec s;
        s.width = 1, s.height = 1, s.bpp = 24, s.headerSize = 12;
        // The bytes 1, 2, 3 are blue, green, red, giving 0xFF030201.
        s.pixelData = {1, 2, 3, 0};
        c.push_back({"OS/2 header, 24-bit", s, {0xFF030201}});
    }
    {
        BmpSpec s;
        s.width = 2, s.height = 1, s.bpp = 8, s.headerSize = 12;
        s.palette = std::vector<uint32_t>(256, 0);
        s.palette[7] = 0xABCDEF;
        // Index 7 picks the only non-black entry; the second pixel is index 0.
        s.pixelData = {7, 0, 0, 0};
        c.push_back({"OS/2 header, palette of three-byte entries", s, {0xFFABCDEF, 0xFF000000}});
    }
    {
        BmpSpec s;
        s.width = 1, s.height = 1, s.bpp = 8, s.palette = {0xFF0000, 0x00FF00}, s.coloursUsed = 2;
        // Index 5 lies past a two-entry palette and is expected to decode as black, not be
        // refused.
        s.pixelData = {5, 0, 0, 0};
        c.push_back({"index past the palette reads black", s, {0xFF000000}});
    }
    return c;
}

// The valid 2 x 2 file of the first case, the base for every damage patch.
std::vector<uint8_t> goodBmp()
{
    return encodeBmp(bmpCases()[0].spec);
}

// A fresh installation folder with a Graphics folder, for the cache tests.
class GraphicsFolder
{
  public:
    // Named after the process id and cleared first, so no leftovers from an earlier run remain;
    // gInstallDir points here until destruction, which restores the old value.
    GraphicsFolder()
    {
        root = fs::temp_directory_path() / ("sdx-panel-bitmaps-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "Graphics" / "Buttons");
        mOldInstall = gInstallDir;
        gInstallDir = root.string();
    }
    ~GraphicsFolder()
    {
        gInstallDir = mOldInstall;
        fs::remove_all(root);
    }
    // A BMP picture of width x height, every pixel of the colour.
    void writeBmp(const std::string& name, int width, int height, uint32_t rgb = 0x336699)
    {
        BmpSpec s;
        s.width = width, s.height = height, s.bpp = 24;
        // Row bytes rounded up to a multiple of four: width 5 is 15 bytes, padded to 16.
        size_t stride = ((size_t(width) * 24 + 31) / 32) * 4;
        s.pixelData.assign(stride * height, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Blue, green, red byte order; row order does not matter, since every pixel has
                // the same colour.
                uint8_t* p = s.pixelData.data() + y * stride + 3 * x;
                p[0] = uint8_t(rgb), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb >> 16);
            }
        write(name, encodeBmp(s));
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // Relative to the Graphics folder; any sub-folders in the name are created.
        fs::path p = root / "Graphics" / name;
        fs::create_directories(p.parent_path());
        std::FILE* f = std::fopen(p.string().c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    fs::path root;

  private:
    std::string mOldInstall;
};
} // namespace

// Each case goes through encodeBmp and then decodeBmp; a negative height is expected back as its
// absolute value.
TEST(BmpReader, DecodesEveryLayoutToOpaquePixels)
{
    for (const BmpCase& c : bmpCases())
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = encodeBmp(c.spec);
        KitImage image;
        std::string error;
        ASSERT_TRUE(decodeBmp(file.data(), file.size(), image, &error)) << error;
        EXPECT_EQ(image.width, c.spec.width);
        EXPECT_EQ(image.height, std::abs(c.spec.height));
        EXPECT_EQ(image.pixels, c.expected);
    }
}

TEST(BmpReader, DamagedOrUnsupportedFilesAreRefused)
{
    const std::vector<uint8_t> good = goodBmp();
    // Copies the good file and overwrites bytes from at; the offsets below follow encodeBmp's
    // layout: 10 pixel offset, 14 header size, 18 width, 22 height, 26 planes, 28 bits per pixel,
    // 30 compression.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes)
    {
        std::vector<uint8_t> f = good;
        for (size_t i = 0; i < bytes.size(); ++i)
            f[at + i] = bytes[i];
        return f;
    };
    struct Damage
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The 1000-colour entry writes 8 bits per pixel, zeroes compression, image size and both
    // resolutions, and sets the colours-used field at 46 to 0x3E8 = 1000.
    std::vector<Damage> damages = {
        {"empty", {}},
        {"not a BMP", patched(0, {'P', 'K'})},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
        {"pixels cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"pixel offset past the end", patched(10, {0xFF, 0xFF, 0, 0})},
        {"header size past the end", patched(14, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"header size 20", patched(14, {20, 0, 0, 0})},
        {"width 0", patched(18, {0, 0, 0, 0})},
        {"negative width", patched(18, {0xFE, 0xFF, 0xFF, 0xFF})},
        {"height 0", patched(22, {0, 0, 0, 0})},
        {"most negative height", patched(22, {0, 0, 0, 0x80})},
        {"huge width", patched(18, {0, 0, 0, 0x10})},
        {"two planes", patched(26, {2, 0})},
        {"7 bits per pixel", patched(28, {7, 0})},
        {"run-length compressed", patched(28, {8, 0, 1, 0, 0, 0})},
        {"unknown compression", patched(30, {9, 0, 0, 0})},
        {"bit fields on 24 bits", patched(30, {3, 0, 0, 0})},
        {"palette of 1000 colours",
         patched(28, {8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE8, 3, 0, 0})},
    };
    for (const Damage& d : damages)
    {
        SCOPED_TRACE(d.name);
        KitImage image;
        // Set beforehand so the test can see a failed decode reset the width to 0.
        image.width = 5;
        std::string error;
        EXPECT_FALSE(decodeBmp(d.bytes.data(), d.bytes.size(), image, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(image.width, 0);
        EXPECT_TRUE(image.pixels.empty());
    }
}

// Expected counts per name, with 0 for a name that gives no count; knob-6x0 expects 6, so the
// count ends at the first character that is not a digit.
TEST(PanelBitmaps, FrameCountsComeFromTheName)
{
    struct Case
    {
        const char* name;
        int frames;
    };
    for (Case c : {Case{"knob-060.bmp", 60}, Case{"m-meterLED1-037.bmp", 37}, Case{"switch-002.png", 2},
                   Case{"Knobs/big-128.bmp", 128}, Case{"knob-6x0.bmp", 6}, Case{"knob- 12.bmp", 12},
                   Case{"knob-abc.bmp", 0}, Case{"knob-000.bmp", 0}, Case{"knob--12.bmp", 0},
                   Case{"k-1.bmp", 0}, Case{"-1.bmp", 0}, Case{"a.bmp", 0}, Case{"", 0}})
        EXPECT_EQ(filmstripFrameCount(c.name), c.frames) << c.name;
}

TEST(PanelBitmaps, BitmapExReadsBmpAsKeyedAndPngWithAlpha)
{
    GraphicsFolder g;
    // Black pixels, so the keyed drawing below has something to key out.
    g.writeBmp("plain-001.bmp", 2, 1, 0x000000);
    PngSpec png(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {255, 0, 0, 128});
    g.write("alpha.png.bmp", encodePng(png)); // ".png" anywhere in the path means PNG
    // A BMP signature with no header behind it, to check that a failed load leaves the bitmap
    // unloaded.
    g.write("broken-002.bmp", {'B', 'M', 1, 2, 3});

    CBitmapEx bmp;
    ASSERT_TRUE(bmp.loadFromFile((g.root / "Graphics/plain-001.bmp").string()));
    EXPECT_TRUE(bmp.loadedFromFile);
    EXPECT_TRUE(bmp.isOpaque());
    // BMP pictures load as opaque, with black as their transparent colour.
    EXPECT_EQ(bmp.getTransparentColor(), kBlackCColor);
    EXPECT_EQ(bmp.frames, 1);

    // Black is keyed out when drawn with transparency.
    COffscreenContext c(2, 1);
    c.setFillColor(kBlueCColor);
    c.fillRect(CRect(0, 0, 2, 1));
    bmp.drawTransparent(&c, CRect(0, 0, 2, 1));
    // The blue fill shows through where the black bitmap is keyed out: 0xFF0000FF is opaque blue.
    EXPECT_EQ(c.getPixel(0, 0), 0xFF0000FFu);

    CBitmapEx png2;
    ASSERT_TRUE(png2.loadFromFile((g.root / "Graphics/alpha.png.bmp").string()));
    EXPECT_FALSE(png2.isOpaque());
    // Only the BMP load above sets loadedFromFile; the PNG load leaves it false.
    EXPECT_FALSE(png2.loadedFromFile);
    // The expected pixel has alpha 0x80 and red 0x7F, not the file's 0xFF, so the stored red
    // depends on alpha.
    EXPECT_EQ(png2.getPixel(0, 0), 0x807F0000u);

    CBitmapEx broken;
    EXPECT_FALSE(broken.loadFromFile((g.root / "Graphics/broken-002.bmp").string()));
    EXPECT_FALSE(broken.loadedFromFile);
    EXPECT_FALSE(broken.isLoaded());
    EXPECT_FALSE(broken.loadFromFile((g.root / "Graphics/none.bmp").string()));
}

// The cache outlives each test, which is why the removed file below still comes back from it.
TEST(PanelBitmaps, TheCacheKeepsOneBitmapPerNameForTheWholeProcess)
{
    GraphicsFolder g;
    RecordingMessages messages;
    g.writeBmp("cache-060.bmp", 2400, 40);
    g.writeBmp("Buttons/cache-002.bmp", 40, 10);
    g.writeBmp("cache-003.bmp", 100, 8);
    PngSpec png(60, 4, PNG_COLOR_TYPE_GRAY, 8, false, std::vector<uint8_t>(240, 9));
    g.write("cache-060.png", encodePng(png));

    int frames = 0, frameWidth = 0, height = 0;
    auto knob = getFilmstripBitmap("cache-060.bmp", frames, frameWidth, height);
    ASSERT_TRUE(knob);
    EXPECT_EQ(frames, 60);
    // 2400 pixels across 60 frames give 40 per frame; the height is the picture's own.
    EXPECT_EQ(frameWidth, 40);
    EXPECT_EQ(height, 40);
    EXPECT_EQ(knob->frames, 60);

    // Found in a sub-folder; integer frame widths.
    auto button = getFilmstripBitmap("cache-002.bmp", frames, frameWidth, height);
    ASSERT_TRUE(button);
    // 40 / 2 = 20; the file sits in Buttons but is asked for by its bare name.
    EXPECT_EQ(frameWidth, 20);
    ASSERT_TRUE(getFilmstripBitmap("cache-003.bmp", frames, frameWidth, height));
    // 100 / 3 = 33, and the remainder is dropped.
    EXPECT_EQ(frameWidth, 33);

    // Same name: same object, even after the file is gone.
    fs::remove(g.root / "Graphics/cache-060.bmp");
    // Zeroed so the next call must refill them from the cached entry.
    frames = frameWidth = height = 0;
    EXPECT_EQ(getFilmstripBitmap("cache-060.bmp", frames, frameWidth, height), knob);
    EXPECT_EQ(frames, 60);
    EXPECT_EQ(frameWidth, 40);

    // Another extension is another entry.
    auto pngKnob = getFilmstripBitmap("cache-060.png", frames, frameWidth, height);
    ASSERT_TRUE(pngKnob);
    EXPECT_NE(pngKnob, knob);
    // The PNG is 60 pixels wide and has 60 frames, so each frame is 1 pixel.
    EXPECT_EQ(frameWidth, 1);
    EXPECT_TRUE(messages.requests.empty());
}

// A name with no usable count gives one modeless error notice per call and adds no cache entry;
// missing, outside or damaged files fail silently and leave the outputs untouched.
TEST(PanelBitmaps, BadNamesGiveTheNoticeAndMissingFilesGiveNothing)
{
    GraphicsFolder g;
    RecordingMessages messages;
    g.writeBmp("knob-abc.bmp", 10, 10);
    // Taken first, to show that no failed lookup added an entry.
    size_t before = filmstripCacheSize();
    int frames = -5, frameWidth = -5, height = -5;
    EXPECT_FALSE(getFilmstripBitmap("knob-abc.bmp", frames, frameWidth, height));
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].kind, MessageKind::Modeless);
    EXPECT_EQ(messages.requests[0].title, "Error");
    EXPECT_EQ(messages.requests[0].text,
              "Could not extract image count from graphics file\n[knob-abc.bmp]\n"
              "Please refer to the Sonadrix user manual for correct naming convention.");
    for (const char* name : {"k.bmp", "knob-000.bmp"})
        EXPECT_FALSE(getFilmstripBitmap(name, frames, frameWidth, height)) << name;
    // One more notice for each of the two names, three in all.
    EXPECT_EQ(messages.requests.size(), 3u);

    messages.clear();
    EXPECT_FALSE(getFilmstripBitmap("missing-060.bmp", frames, frameWidth, height));
    // A name that climbs out of the Graphics folder fails without a notice, like a missing file.
    EXPECT_FALSE(getFilmstripBitmap("../outside-060.bmp", frames, frameWidth, height));
    g.write("damaged-060.bmp", {'B', 'M', 0, 0});
    EXPECT_FALSE(getFilmstripBitmap("damaged-060.bmp", frames, frameWidth, height));
    EXPECT_TRUE(messages.requests.empty()); // the caller reports these
    EXPECT_EQ(filmstripCacheSize(), before);
    // The outputs, set to -5 above, are untouched by every failure.
    EXPECT_EQ(frames, -5);
}
