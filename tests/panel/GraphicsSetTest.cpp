// The installation's panel graphics, as the build drew them: every picture
// the panel and the analyser windows ask for is there, with the frame count
// its name promises and the geometry their layouts rely on.
#include "panel/PanelBitmaps.h"
#include "services/Installation.h"
#include "services/Preferences.h"
#include "support/RecordingMessages.h"

#include <gtest/gtest.h>

namespace
{
struct StagedInstall
{
    StagedInstall()
    {
        old = gInstallDir;
        gInstallDir = SDX_DATA_STAGE_DIR;
    }
    ~StagedInstall() { gInstallDir = old; }
    std::string old;
};

std::shared_ptr<CBitmapEx> loadPlain(const std::string& name)
{
    auto b = std::make_shared<CBitmapEx>();
    std::string path = findGraphicFile(name);
    if (path.empty() || !b->loadFromFile(path))
        return nullptr;
    return b;
}
} // namespace

TEST(GraphicsSet, EveryFilmstripIsThereWithItsFrameCount)
{
    StagedInstall install;
    RecordingMessages messages;
    for (const char* name :
         {"knob-060.bmp", "m-meterLED1-037.bmp", "Scope-Knob-060.png", "m-selectorh-3way-003.bmp",
          "m-butt1cya-002.bmp", "FFTMeter-1-002.png", "FFTMeter-2-002.png", "FFTMeter-3-002.png",
          "m-sliderv-061.bmp", "m-sliderh-061.bmp", "m-toggle-002.bmp", "m-pushbutton-002.bmp",
          "m-meterbar-002.bmp", "m-knob-small-060.bmp", "m-knob-big-060.bmp", "m-knob-green-060.png"})
    {
        SCOPED_TRACE(name);
        int frames = 0, frameWidth = 0, height = 0;
        auto bmp = getFilmstripBitmap(name, frames, frameWidth, height);
        ASSERT_TRUE(bmp);
        EXPECT_EQ(frames, filmstripFrameCount(name));
        EXPECT_EQ(bmp->getWidth(), frames * frameWidth); // no leftover columns
        EXPECT_GT(height, 0);
        // The first and last frames differ: the control visibly moves.
        bool differs = false;
        for (int y = 0; y < height && !differs; ++y)
            for (int x = 0; x < frameWidth && !differs; ++x)
                differs = bmp->getPixel(x, y) != bmp->getPixel((frames - 1) * frameWidth + x, y);
        EXPECT_TRUE(differs);
    }
    EXPECT_TRUE(messages.requests.empty());
}

TEST(GraphicsSet, BmpControlsStandOnTheKeyedBlack)
{
    StagedInstall install;
    int frames = 0, frameWidth = 0, height = 0;
    auto knob = getFilmstripBitmap("knob-060.bmp", frames, frameWidth, height);
    ASSERT_TRUE(knob);
    EXPECT_TRUE(knob->isOpaque());
    EXPECT_EQ(knob->getPixel(0, 0), 0xFF000000u); // corner: keyed out
    EXPECT_NE(knob->getPixel(frameWidth / 2, height / 2) & 0xFFFFFF,
              0u); // the knob itself is never key black
}

TEST(GraphicsSet, SystemPicturesFitTheLayoutsThatUseThem)
{
    StagedInstall install;
    auto background = loadPlain("backgrounds/bg-standard-v2.bmp");
    ASSERT_TRUE(background);
    EXPECT_GE(background->getWidth(), 500); // a new effect's panel is 500 x 200
    EXPECT_GE(background->getHeight(), 200);
    for (const char* stacked : {"System/bypass.bmp", "System/preset.bmp", "System/help.bmp"})
    {
        auto b = loadPlain(stacked);
        ASSERT_TRUE(b) << stacked;
        EXPECT_EQ(b->getHeight() % 2, 0) << stacked; // two pictures stacked
    }
    ASSERT_TRUE(loadPlain("System/learn.bmp"));

    // The scope display's inner rows 30 and 190 when placed at (24, 27).
    auto display = loadPlain("System/ScopeDisplay.png");
    ASSERT_TRUE(display);
    EXPECT_EQ(27 + display->getHeight() - 3, 190);
    auto scope = loadPlain("System/ScopeBackground.png");
    ASSERT_TRUE(scope);
    EXPECT_GE(scope->getWidth(), 249 + 40);
    EXPECT_GE(scope->getHeight(), 220 + 16);
    EXPECT_LE(24 + display->getWidth(), 249);

    // 31 meters side by side from x = 47 with one pixel between them.
    int frames = 0, meterW = 0, meterH = 0;
    ASSERT_TRUE(getFilmstripBitmap("System/FFTMeter-1-002.png", frames, meterW, meterH));
    for (const char* name :
         {"System/FFTBackground-1.png", "System/FFTBackground-2.png", "System/FFTBackground-3.png"})
    {
        auto b = loadPlain(name);
        ASSERT_TRUE(b) << name;
        EXPECT_GE(b->getWidth(), 47 + 31 * (meterW + 1)) << name;
        EXPECT_GE(b->getHeight(), 77 + meterH) << name;
    }
}

// The library tree's and the plug-in manager's icons: each drawn 16 x 16 (the
// trees' image lists are that size), and a published effect looks unlike one
// that is not.
TEST(GraphicsSet, TreeIconsAreThereAndTellEffectsApart)
{
    StagedInstall install;
    for (const char* icon : {"System/tree-folder.png", "System/tree-module-m.png", "System/tree-module-s.png",
                             "System/tree-effect.png", "System/tree-notinstalled.png"})
    {
        auto b = loadPlain(icon);
        ASSERT_TRUE(b) << icon;
        EXPECT_EQ(b->getWidth(), 16) << icon;
        EXPECT_EQ(b->getHeight(), 16) << icon;
    }
    auto installed = loadPlain("System/tree-effect.png");
    auto notInstalled = loadPlain("System/tree-notinstalled.png");
    ASSERT_TRUE(installed && notInstalled);
    EXPECT_NE(installed->getPixels(), notInstalled->getPixels());
}
