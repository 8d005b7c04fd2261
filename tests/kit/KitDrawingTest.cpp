// Drawing through the kit's draw context and bitmaps, read back from an
// offscreen image.
#include "platform/kit/CBitmap.h"
#include "platform/kit/CDrawContext.h"
#include "platform/kit/CFrame.h"
#include "platform/kit/ScriptedKitHost.h"

#include <gtest/gtest.h>

namespace
{
// Opaque 0xAARRGGBB values, as read back from the offscreen image after drawing with the matching
// colours.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;

// The pixels are split into rows of pixels.size() / height each, for example 16 pixels at height 4
// make a 4x4 bitmap.
std::shared_ptr<CBitmap> strip(std::vector<uint32_t> pixels, int height = 1)
{
    auto b = std::make_shared<CBitmap>();
    int w = static_cast<int>(pixels.size()) / height;
    b->setPixels(w, height, std::move(pixels));
    return b;
}
} // namespace

// The rectangles' right and bottom edges are exclusive. The frame of (2, 2, 6, 6) inks columns and
// rows 2 to 5 around an untouched inside, and the fill of (7, 7, 9, 10) covers x 7 to 8 and y 7 to
// 9. A line inks both its end points and leaves the pen at the last one.
TEST(KitDrawing, RectanglesAndLinesCoverExactlyTheirPixels)
{
    COffscreenContext c(10, 10);
    c.setFrameColor(kRedCColor);
    c.drawRect(CRect(2, 2, 6, 6));
    struct Probe
    {
        int x, y;
        uint32_t expected;
    };
    for (Probe p : {Probe{2, 2, kRed}, Probe{5, 2, kRed}, Probe{2, 5, kRed}, Probe{5, 5, kRed},
                    Probe{6, 2, 0}, Probe{2, 6, 0}, Probe{3, 3, 0}, Probe{1, 1, 0}})
        EXPECT_EQ(c.getPixel(p.x, p.y), p.expected) << p.x << "," << p.y;

    c.setFillColor(kBlueCColor);
    c.fillRect(CRect(7, 7, 9, 10));
    EXPECT_EQ(c.getPixel(7, 7), kBlue);
    EXPECT_EQ(c.getPixel(8, 9), kBlue);
    EXPECT_EQ(c.getPixel(9, 9), 0u);
    EXPECT_EQ(c.getPixel(7, 6), 0u);

    c.setFrameColor(kGreenCColor);
    c.moveTo({0, 8});
    c.lineTo({4, 8});
    for (int x = 0; x <= 4; ++x)
        EXPECT_EQ(c.getPixel(x, 8), kGreen) << x;
    EXPECT_EQ(c.getPixel(5, 8), 0u);
    EXPECT_EQ(c.getPenPosition(), CPoint(4, 8));
}

// The measured width must grow with the text's length, and every inked pixel of the drawn string
// must lie inside its rectangle.
TEST(KitDrawing, TextIsDrawnInsideItsRectangleAndMeasured)
{
    COffscreenContext c(80, 20);
    c.setFont(kNormalFontVerySmall);
    c.setFontColor(kWhiteCColor);
    EXPECT_GT(c.getStringWidth("abc"), 0);
    EXPECT_LT(c.getStringWidth("abc"), c.getStringWidth("abcdef"));
    c.drawString("Gain", CRect(10, 2, 60, 16));
    int inked = 0, outside = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x)
            if (c.getPixel(x, y) != 0)
                (CRect(10, 2, 60, 16).pointInside({x, y}) ? inked : outside)++;
    EXPECT_GT(inked, 10);
    EXPECT_EQ(outside, 0);
}

// A text that is not UTF-8 (a name from an effect file written in another
// encoding), or holds a noncharacter, is measured and drawn with those bytes
// written out, and the context draws on: cairo refuses such text by stopping
// every drawing after it.
TEST(KitDrawing, TextThatIsNotUtf8IsDrawnWrittenOutAndWhatFollowsStillDraws)
{
    // Each text is drawn raw on one context and its written-out form on another. The two must
    // match in measured width and in every pixel. A valid byte such as \x01 stays as it is, as in
    // the binary-junk case.
    struct Case
    {
        const char* what;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"a Latin-1 name", "Tim\xE9", "Tim\\xE9"},
        {"a character cut short", "Gr\xC3", "Gr\\xC3"},
        {"a stray continuation byte", "a\x80z", "a\\x80z"},
        {"binary junk", "\xFF\xFE\x01", "\\xFF\\xFE\x01"},
        // Well-formed UTF-8, but noncharacters: refused all the same.
        {"U+FFFE", "Tim\xEF\xBF\xBE", "Tim\\xEF\\xBF\\xBE"},
        {"U+FDD0",
         "\xEF\xB7\x90"
         "Bass",
         "\\xEF\\xB7\\x90"
         "Bass"},
        {"U+10FFFF", "x\xF4\x8F\xBF\xBF", "x\\xF4\\x8F\\xBF\\xBF"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        COffscreenContext drawn(120, 40), expected(120, 40);
        for (COffscreenContext* context : {&drawn, &expected})
        {
            context->setFont(kNormalFontVerySmall);
            context->setFontColor(kWhiteCColor);
        }
        EXPECT_EQ(drawn.getStringWidth(c.text), expected.getStringWidth(c.shown));
        drawn.drawString(c.text, CRect(2, 2, 110, 16), kLeftText);
        expected.drawString(c.shown, CRect(2, 2, 110, 16), kLeftText);
        // What is drawn afterwards shows.
        for (COffscreenContext* context : {&drawn, &expected})
        {
            context->setFillColor(kBlueCColor);
            context->fillRect(CRect(100, 30, 110, 38));
            context->drawString("Mix", CRect(2, 22, 60, 38), kLeftText);
        }
        EXPECT_EQ(cairo_status(drawn.getCairo()), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(drawn.getPixel(105, 34), kBlue);
        int inked = 0, differing = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x)
            {
                inked += drawn.getPixel(x, y) != 0;
                differing += drawn.getPixel(x, y) != expected.getPixel(x, y);
            }
        EXPECT_GT(inked, 80);
        EXPECT_EQ(differing, 0);
    }
}

// The source is a 4x1 strip. Offset (2, 0) reads its last two pixels, the half-transparent red and
// the green.
TEST(KitDrawing, BitmapsDrawFromTheirOffsetWithKeyOrAlpha)
{
    struct Case
    {
        const char* name;
        bool opaque;
        int mode; // 0 draw, 1 drawTransparent, 2 drawAlphaBlend 50%
        CPoint offset;
        std::vector<uint32_t> expected; // the 2 destination pixels
    };
    // Source: black, red | half-transparent red (premultiplied), green.
    std::vector<uint32_t> src = {0xFF000000, kRed, 0x80800000, kGreen};
    const uint32_t blueBack = kBlue;
    std::vector<Case> cases = {
        {"plain copy of frame 0", true, 0, {0, 0}, {0xFF000000, kRed}},
        {"colour key hides black", true, 1, {0, 0}, {blueBack, kRed}},
        {"frame 1 by offset", true, 1, {2, 0}, {0xFF800000 /* alpha ignored when keyed */, kGreen}},
        {"alpha blends", false, 1, {2, 0}, {0xFF80007F, kGreen}},
        {"black is not keyed with alpha", false, 1, {0, 0}, {0xFF000000, kRed}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        auto bmp = strip(src);
        bmp->setOpaque(k.opaque);
        COffscreenContext c(2, 1);
        c.setFillColor(kBlueCColor);
        c.fillRect(CRect(0, 0, 2, 1));
        if (k.mode == 0)
            bmp->draw(&c, CRect(0, 0, 2, 1), k.offset);
        else
            bmp->drawTransparent(&c, CRect(0, 0, 2, 1), k.offset);
        EXPECT_EQ(c.getPixel(0, 0), k.expected[0]);
        EXPECT_EQ(c.getPixel(1, 0), k.expected[1]);
    }
}

// The 4x4 bitmap is cut to the 2x2 destination, so only (1, 1) to (2, 2) are painted.
TEST(KitDrawing, DrawingStaysInsideTheDestination)
{
    auto bmp = strip(std::vector<uint32_t>(16, kRed), 4);
    COffscreenContext c(6, 6);
    bmp->draw(&c, CRect(1, 1, 3, 3));
    EXPECT_EQ(c.getPixel(1, 1), kRed);
    EXPECT_EQ(c.getPixel(2, 2), kRed);
    EXPECT_EQ(c.getPixel(3, 3), 0u);
    EXPECT_EQ(c.getPixel(0, 0), 0u);
}

TEST(KitDrawing, ContainersDrawChildrenRelativeToThemAndShiftTheirBackground)
{
    ScriptedKitHost host;
    CFrame frame(CRect(0, 0, 40, 40), &host);
    frame.setBackgroundColor(kBlackCColor);
    auto surface = std::make_unique<CViewContainer>(CRect(10, 10, 30, 30), &frame,
                                                    strip(std::vector<uint32_t>(400, kGreen), 20));
    surface->setBackgroundColor(kBlueCColor);
    // With the offset -18, the surface's top row shows picture row 18. Only rows 18 and 19 of the
    // 20-row picture fall inside the surface, and the blue background shows below them.
    surface->setBackgroundOffset({0, -18}); // the picture drawn 18 pixels higher
    auto* s = frame.add(std::move(surface));
    // The child's rectangle is relative to the surface, so (5, 5) lands at (15, 15) in the frame
    // and covers two pixels each way.
    auto child = std::make_unique<CView>(CRect(5, 5, 7, 7));
    child->setBackground(strip(std::vector<uint32_t>(4, kRed), 2));
    s->addView(std::move(child));

    auto img = ScriptedKitHost::render(frame);
    EXPECT_EQ(img->getPixel(0, 0), 0xFF000000u); // frame background
    EXPECT_EQ(img->getPixel(10, 10), kGreen);    // picture row 18
    EXPECT_EQ(img->getPixel(10, 11), kGreen);    // picture row 19, its last
    EXPECT_EQ(img->getPixel(10, 12), kBlue);     // below the shifted picture
    EXPECT_EQ(img->getPixel(15, 15), kRed);      // child at (5, 5) inside the surface
    EXPECT_EQ(img->getPixel(16, 16), kRed);
    EXPECT_EQ(img->getPixel(17, 17), kBlue);
    // (30, 30) lies just past the surface's exclusive right and bottom edges.
    EXPECT_EQ(img->getPixel(30, 30), 0xFF000000u); // outside the surface
}
