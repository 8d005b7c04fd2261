// PNG reading: every colour type and depth comes out as premultiplied BGRA,
// and damaged files are refused without harm.
#include "kit/PngFixtures.h"
#include "platform/kit/CBitmap.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace
{
// Each case pairs a spec for the encoder with the pixels the decoder must return for it.
struct PngCase
{
    const char* name;
    PngSpec spec;
    std::vector<uint32_t> expected; // premultiplied 0xAARRGGBB, rows top to bottom
};

// A two-entry palette: index 0 is red, index 1 is blue.
std::vector<png_color> redBlue()
{
    return {png_color{255, 0, 0}, png_color{0, 0, 255}};
}

std::vector<PngCase> pngCases()
{
    std::vector<PngCase> cases;
    // Opaque colours lose one step at full brightness: (c x 255) >> 8.
    cases.push_back(
        {"rgb8", {2, 1, PNG_COLOR_TYPE_RGB, 8, false, {255, 0, 0, 0, 128, 255}}, {0xFFFE0000, 0xFF007FFE}});
    cases.push_back({"rgba8",
                     {2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {255, 255, 255, 128, 10, 20, 30, 0}},
                     {0x807F7F7F, 0x00000000}});
    // Grey 200 gives (200 x 255) >> 8 = 199, which is 0xC7.
    cases.push_back({"grey8", {2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {200, 0}}, {0xFFC7C7C7, 0xFF000000}});
    // At one bit per pixel, 0x80 holds the samples 1 and 0, which scale to 255 (then 0xFE) and 0.
    cases.push_back({"grey1", {2, 1, PNG_COLOR_TYPE_GRAY, 1, false, {0x80}}, {0xFFFEFEFE, 0xFF000000}});
    // The nibbles 8 and F scale to 136 and 255, which come out as 0x87 and 0xFE.
    cases.push_back({"grey4", {2, 1, PNG_COLOR_TYPE_GRAY, 4, false, {0x8F}}, {0xFF878787, 0xFFFEFEFE}});
    cases.push_back({"greyAlpha8",
                     {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {100, 255, 100, 0}},
                     {0xFF636363, 0x00000000}});
    {
        PngCase c{"palette8", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {0, 1}}, {0xFFFE0000, 0xFF0000FE}};
        c.spec.palette = redBlue();
        cases.push_back(c);
    }
    {
        // At two bits per pixel, 0x14 holds the indices 0, 1 and 1: red, blue, blue.
        PngCase c{"palette2",
                  {3, 1, PNG_COLOR_TYPE_PALETTE, 2, false, {0x14}},
                  {0xFFFE0000, 0xFF0000FE, 0xFF0000FE}};
        c.spec.palette = redBlue();
        cases.push_back(c);
    }
    {
        // Alpha 0 makes the red entry all zero. Blue at alpha 128 premultiplies to (255 x 128) >>
        // 8 = 0x7F.
        PngCase c{"paletteTrns", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {0, 1}}, {0x00000000, 0x8000007F}};
        c.spec.palette = redBlue();
        c.spec.trnsAlpha = {0, 128};
        cases.push_back(c);
    }
    // From each 16-bit sample only the high byte counts. 0x12 gives (18 x 255) >> 8 = 17, which is
    // 0x11.
    cases.push_back(
        {"rgb16", {1, 1, PNG_COLOR_TYPE_RGB, 16, false, {0xFF, 0x00, 0x12, 0x34, 0x00, 0xFF}}, {0xFFFE1100}});
    {
        // The grey that matches the transparent colour, 50, comes out fully transparent. 60 gives
        // 59, which is 0x3B.
        PngCase c{"greyTrns", {2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {50, 60}}, {0x00000000, 0xFF3B3B3B}};
        c.spec.hasTrnsColor = true;
        c.spec.trnsColor.gray = 50;
        cases.push_back(c);
    }
    {
        // The pixel (1, 2, 3) matches the transparent colour. (4, 5, 6) scales to (3, 4, 5).
        PngCase c{
            "rgbTrns", {2, 1, PNG_COLOR_TYPE_RGB, 8, false, {1, 2, 3, 4, 5, 6}}, {0x00000000, 0xFF030405}};
        c.spec.hasTrnsColor = true;
        c.spec.trnsColor.red = 1;
        c.spec.trnsColor.green = 2;
        c.spec.trnsColor.blue = 3;
        cases.push_back(c);
    }
    {
        // Interlaced, 3 x 3 grey ramp, rows top to bottom.
        PngCase c{
            "interlaced", {3, 3, PNG_COLOR_TYPE_GRAY, 8, true, {0, 10, 20, 30, 40, 50, 60, 70, 80}}, {}};
        for (int v : {0, 10, 20, 30, 40, 50, 60, 70, 80})
        {
            // The expected ramp is built with the same (v x 255) >> 8 rule as the other cases.
            uint32_t g = (uint32_t(v) * 255) >> 8;
            c.expected.push_back(0xFF000000u | (g << 16) | (g << 8) | g);
        }
        cases.push_back(c);
    }
    return cases;
}
} // namespace

TEST(KitPng, DecodesEveryColourTypeToPremultipliedPixels)
{
    for (const PngCase& c : pngCases())
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = encodePng(c.spec);
        ASSERT_FALSE(file.empty());
        KitImage image;
        std::string error;
        ASSERT_TRUE(decodePng(file.data(), file.size(), image, &error)) << error;
        EXPECT_EQ(image.width, c.spec.width);
        EXPECT_EQ(image.height, c.spec.height);
        EXPECT_EQ(image.pixels, c.expected);
    }
}

// Every damaged file must fail with a message. The image must come back reset, so the width placed
// in advance (9) must read 0 and no pixels remain.
TEST(KitPng, DamagedFilesAreRefusedAndLeaveNothing)
{
    PngSpec spec{4, 4, PNG_COLOR_TYPE_RGB, 8, false, std::vector<uint8_t>(48, 77)};
    std::vector<uint8_t> good = encodePng(spec);
    ASSERT_GT(good.size(), 60u);

    struct Damage
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Damage> damages;
    damages.push_back({"empty", {}});
    // The first 8 bytes of a PNG are its signature, so this file has nothing after it.
    damages.push_back({"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8)});
    damages.push_back({"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 20)});
    damages.push_back(
        {"cut in the pixels", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2 + 10)});
    {
        std::vector<uint8_t> b = good;
        b[0] = 'X';
        damages.push_back({"not a PNG", b});
    }
    {
        // Width 100000 (the header's CRC is wrong too; both are refusals).
        std::vector<uint8_t> b = good;
        // Bytes 16 to 19 are the header's big-endian width.
        b[16] = 0x00, b[17] = 0x01, b[18] = 0x86, b[19] = 0xA0;
        damages.push_back({"huge width", b});
    }
    {
        std::vector<uint8_t> b = good;
        // The last 12 bytes are the end chunk and the 4 before them are the pixel chunk's CRC, so
        // 20 from the end lands in the compressed data.
        b[b.size() - 20] ^= 0xFF; // inside the pixel data
        damages.push_back({"flipped pixel byte", b});
    }
    for (const Damage& d : damages)
    {
        SCOPED_TRACE(d.name);
        KitImage image;
        image.width = 9;
        std::string error;
        EXPECT_FALSE(decodePng(d.bytes.data(), d.bytes.size(), image, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(image.width, 0);
        EXPECT_TRUE(image.pixels.empty());
    }
}

TEST(KitPng, MissingEndChunkStillGivesThePicture)
{
    PngSpec spec{2, 2, PNG_COLOR_TYPE_GRAY, 8, false, {1, 2, 3, 4}};
    std::vector<uint8_t> file = encodePng(spec);
    // The end chunk has no data, so it is exactly 12 bytes: length, type and CRC.
    file.resize(file.size() - 12); // drop IEND
    KitImage image;
    ASSERT_TRUE(decodePng(file.data(), file.size(), image));
    EXPECT_EQ(image.width, 2);
}

TEST(KitPng, BitmapLoadsFromFileAndRefusesWhatItCannotRead)
{
    // The directory is named by the process id, so test runs going on at the same time do not
    // share files.
    auto dir = std::filesystem::temp_directory_path() / ("kitpng-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    PngSpec spec{2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {255, 0, 0, 255, 0, 0, 0, 0}};
    std::vector<uint8_t> bytes = encodePng(spec);
    std::string good = (dir / "good.png").string();
    std::string bad = (dir / "bad.png").string();
    {
        std::FILE* f = std::fopen(good.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        // The bad file holds only the first 30 bytes, which cut off the header.
        f = std::fopen(bad.c_str(), "wb");
        std::fwrite(bytes.data(), 1, 30, f);
        std::fclose(f);
    }
    CBitmap bmp;
    // setOpaque(true) is set before loading to show that loading a PNG with an alpha channel
    // clears it.
    bmp.setOpaque(true);
    ASSERT_TRUE(bmp.loadFromFile(good));
    EXPECT_FALSE(bmp.isOpaque()); // drawn with its alpha channel
    EXPECT_EQ(bmp.getWidth(), 2);
    EXPECT_EQ(bmp.getPixel(0, 0), 0xFFFE0000u);

    // A failed load, whether from a cut file or a missing one, leaves the bitmap unloaded, even
    // after an earlier load succeeded.
    EXPECT_FALSE(bmp.loadFromFile(bad));
    EXPECT_FALSE(bmp.isLoaded());
    EXPECT_FALSE(bmp.loadFromFile((dir / "missing.png").string()));
    EXPECT_FALSE(bmp.isLoaded());
    std::filesystem::remove_all(dir);
}
