// Draws the toolbar's pictures with cairo. Every picture is drawn on a
// 24-unit grid and scaled to its size, on a transparent ground, in the
// colours of the panel graphics (dark metal, lit blue and amber).
#include "ToolbarPictures.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

struct Rgb
{
    double r, g, b;
};

// Ink is the colour fillOutlined always outlines in; paper fills pages, sheets and the lines drawn
// on the dark pictures.
constexpr Rgb kInk{0.16, 0.18, 0.22};
constexpr Rgb kPaper{0.96, 0.96, 0.93};
constexpr Rgb kBlue{0.22, 0.48, 0.82};
constexpr Rgb kAmber{0.95, 0.66, 0.16};
constexpr Rgb kGreen{0.20, 0.66, 0.32};
constexpr Rgb kRed{0.82, 0.22, 0.20};
constexpr Rgb kMetal{0.36, 0.39, 0.45};

void colour(cairo_t* cr, Rgb c)
{
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

// Fills the current path with the colour and outlines it in ink.
void fillOutlined(cairo_t* cr, Rgb fill)
{
    colour(cr, fill);
    // fill_preserve keeps the path so that the stroke below outlines the same shape; the stroke
    // then clears it, so each caller starts its next shape from an empty path.
    cairo_fill_preserve(cr);
    colour(cr, kInk);
    // The width stays set after this call, so a later stroke in the caller uses 1.2 unless it sets
    // its own, as page's fold does.
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
}

// Adds a closed rectangle with corners of radius r as a sub-path, without filling or stroking it;
// new_sub_path keeps the first arc from being joined by a line to the current point. With r above
// half of w or h the corner arcs overlap.
void rounded(cairo_t* cr, double x, double y, double w, double h, double r)
{
    cairo_new_sub_path(cr);
    // In cairo's y-down space −π/2 points up, so each arc turns one quarter clockwise round its
    // corner, starting at the top right.
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// A sheet of paper with a folded corner.
void page(cairo_t* cr)
{
    // The outline leaves the top-right corner cut off from (15,2) to (20,7).
    cairo_move_to(cr, 5, 2);
    cairo_line_to(cr, 15, 2);
    cairo_line_to(cr, 20, 7);
    cairo_line_to(cr, 20, 22);
    cairo_line_to(cr, 5, 22);
    cairo_close_path(cr);
    fillOutlined(cr, kPaper);
    // The fold is two sides of a triangle, stroked in the ink and the 1.2 width that fillOutlined
    // left set.
    cairo_move_to(cr, 15, 2);
    cairo_line_to(cr, 15, 7);
    cairo_line_to(cr, 20, 7);
    cairo_stroke(cr);
}

// Strokes count horizontal lines from x0 to x1 in whatever source the caller has set, the first at
// y0 and each next one gap lower; lines(cr, 10, 18, 7, 4, 3.5) draws at y 7, 10.5, 14 and 17.5.
void lines(cairo_t* cr, double x0, double x1, double y0, int count, double gap)
{
    cairo_set_line_width(cr, 1.2);
    for (int i = 0; i < count; ++i)
    {
        cairo_move_to(cr, x0, y0 + i * gap);
        cairo_line_to(cr, x1, y0 + i * gap);
    }
    cairo_stroke(cr);
}

void drawNew(cairo_t* cr)
{
    page(cr);
    // A star: something new.
    colour(cr, kAmber);
    for (int i = 0; i < 10; ++i)
    {
        // Ten points π/5 apart alternate between radius 5 and 2.2, starting at −π/2 so one point
        // stands straight up; the star is centred at (17,17), over the page's lower right.
        const double a = i * kPi / 5 - kPi / 2;
        const double r = i % 2 ? 2.2 : 5.0;
        const double x = 17 + r * std::cos(a), y = 17 + r * std::sin(a);
        // The first point starts the path and every later one joins it.
        i ? cairo_line_to(cr, x, y) : cairo_move_to(cr, x, y);
    }
    cairo_close_path(cr);
    fillOutlined(cr, kAmber);
}

void drawOpen(cairo_t* cr)
{
    // The back of the folder, with its tab stepping from (9,6) to (11,8), is filled a darker brown
    // than the front.
    cairo_move_to(cr, 2, 6);
    cairo_line_to(cr, 9, 6);
    cairo_line_to(cr, 11, 8);
    cairo_line_to(cr, 20, 8);
    cairo_line_to(cr, 20, 20);
    cairo_line_to(cr, 2, 20);
    cairo_close_path(cr);
    fillOutlined(cr, {0.80, 0.62, 0.28});
    // The front's top edge runs from x 5 to 23 while its bottom runs from 2 to 20, so it leans out
    // like an opened flap.
    cairo_move_to(cr, 5, 11);
    cairo_line_to(cr, 23, 11);
    cairo_line_to(cr, 20, 20);
    cairo_line_to(cr, 2, 20);
    cairo_close_path(cr);
    fillOutlined(cr, kAmber);
}

void drawSave(cairo_t* cr)
{
    // A blue rounded body with a paper strip on its top edge and a metal block on its bottom edge.
    rounded(cr, 3, 3, 18, 18, 2);
    fillOutlined(cr, kBlue);
    cairo_rectangle(cr, 7, 3, 10, 7);
    fillOutlined(cr, kPaper);
    cairo_rectangle(cr, 6, 13, 12, 8);
    fillOutlined(cr, kMetal);
}

void drawLibrary(cairo_t* cr)
{
    const Rgb spines[] = {kBlue, kGreen, kRed, kAmber};
    for (int i = 0; i < 4; ++i)
    {
        // Four books 4 wide at a 4.5 pitch; odd ones start 2 lower and are 2 shorter, so every
        // book ends at y 21 on the shelf line drawn next. For i = 1: x 7.5, y 6, height 15.
        cairo_rectangle(cr, 3 + i * 4.5, 4 + (i % 2) * 2, 4, 17 - (i % 2) * 2);
        fillOutlined(cr, spines[i]);
    }
    cairo_move_to(cr, 2, 21.5);
    cairo_line_to(cr, 22, 21.5);
    colour(cr, kInk);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

void drawHelp(cairo_t* cr)
{
    // A blue disc, then a question mark in paper: a hook, a stem and a dot.
    cairo_arc(cr, 12, 12, 10, 0, 2 * kPi);
    fillOutlined(cr, kBlue);
    colour(cr, kPaper);
    cairo_set_line_width(cr, 2.4);
    // The arc starts at the left (−π), passes over the top and stops at π/2.5, from where the line
    // drops to (12,15).
    cairo_arc(cr, 12, 9.5, 3.5, -kPi, kPi / 2.5);
    cairo_line_to(cr, 12, 15);
    cairo_stroke(cr);
    cairo_arc(cr, 12, 18, 1.4, 0, 2 * kPi);
    cairo_fill(cr);
}

void drawPresets(cairo_t* cr)
{
    rounded(cr, 3, 3, 18, 18, 2);
    fillOutlined(cr, kPaper);
    for (int i = 0; i < 4; ++i)
    {
        // Four dots at the same 3.5 pitch as the lines beside them; the second is amber, the
        // others blue.
        cairo_arc(cr, 7, 7 + i * 3.5, 1.2, 0, 2 * kPi);
        colour(cr, i == 1 ? kAmber : kBlue);
        cairo_fill(cr);
    }
    colour(cr, kInk);
    lines(cr, 10, 18, 7, 4, 3.5);
}

void drawDescription(cairo_t* cr)
{
    page(cr);
    colour(cr, kMetal);
    lines(cr, 8, 17, 10, 4, 3);
    // A pencil across the page.
    cairo_move_to(cr, 13, 21);
    cairo_line_to(cr, 22, 12);
    cairo_line_to(cr, 23.5, 13.5);
    cairo_line_to(cr, 14.5, 22.5);
    cairo_close_path(cr);
    fillOutlined(cr, kAmber);
}

// Draws a metal knob with a pointer for a value from 0 to 1 over 270 degrees of travel.
void knobAt(cairo_t* cr, double x, double y, double r, double value)
{
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
    fillOutlined(cr, kMetal);
    // Value 0 points at 225° (down-left) and 1 at −45° (down-right); value 0.3 gives 225 − 81 =
    // 144°.
    const double a = (225.0 - 270.0 * value) * kPi / 180.0;
    cairo_move_to(cr, x, y);
    // The sine is subtracted because cairo's y grows downward.
    cairo_line_to(cr, x + r * std::cos(a), y - r * std::sin(a));
    colour(cr, kAmber);
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
}

void drawPlugin(cairo_t* cr)
{
    // A dark panel with two knobs, set at 0.3 and 0.75 of their travel.
    rounded(cr, 1.5, 4, 21, 16, 2);
    fillOutlined(cr, {0.24, 0.26, 0.30});
    knobAt(cr, 7.5, 12, 4, 0.3);
    knobAt(cr, 16.5, 12, 4, 0.75);
}

void drawLocked(cairo_t* cr)
{
    // The shackle arcs over the top from (7,9) through (12,4) to (17,9), and both legs reach down
    // to y 12.
    colour(cr, kInk);
    cairo_set_line_width(cr, 2.4);
    cairo_arc(cr, 12, 9, 5, kPi, 2 * kPi);
    cairo_line_to(cr, 17, 12);
    cairo_move_to(cr, 7, 12);
    cairo_line_to(cr, 7, 9);
    cairo_stroke(cr);
    // The body starts at y 11, so it covers the shackle's leg ends that were stroked before it.
    rounded(cr, 4, 11, 16, 11, 2);
    fillOutlined(cr, kAmber);
    // A keyhole: a round head and a slot below it, both in ink.
    cairo_arc(cr, 12, 15.5, 1.6, 0, 2 * kPi);
    colour(cr, kInk);
    cairo_fill(cr);
    cairo_rectangle(cr, 11.3, 16, 1.4, 3.5);
    cairo_fill(cr);
}

// Adds a sine path, without stroking it, from x0 to x1 in steps of 0.5, with cycles full periods
// over the width, rising first because the sine is subtracted. x1 must exceed x0, and x1 is
// reached only when the width is a multiple of 0.5.
void wave(cairo_t* cr, double x0, double x1, double mid, double amp, double cycles)
{
    for (double x = x0; x <= x1; x += 0.5)
    {
        const double y = mid - amp * std::sin((x - x0) / (x1 - x0) * cycles * 2 * kPi);
        x == x0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
    }
}

void drawAudio(cairo_t* cr)
{
    page(cr);
    // Two periods of amplitude 4 around y 14, kept inside the page's edges at 5 and 20.
    wave(cr, 6.5, 18.5, 14, 4, 2);
    colour(cr, kBlue);
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
}

void drawPlay(cairo_t* cr)
{
    cairo_move_to(cr, 6, 3);
    cairo_line_to(cr, 21, 12);
    cairo_line_to(cr, 6, 21);
    cairo_close_path(cr);
    fillOutlined(cr, kGreen);
}

void drawLive(cairo_t* cr)
{
    // A rounded capsule, a U-shaped holder, a stand, a base and a red dot at the top right.
    rounded(cr, 8.5, 2, 7, 12, 3.5);
    fillOutlined(cr, kMetal);
    colour(cr, kInk);
    cairo_set_line_width(cr, 1.6);
    // From 0 to π the arc sweeps through the bottom in y-down space, making the U under the
    // capsule.
    cairo_arc(cr, 12, 10, 6.5, 0, kPi);
    cairo_move_to(cr, 12, 16.5);
    cairo_line_to(cr, 12, 21);
    cairo_move_to(cr, 8, 21.5);
    cairo_line_to(cr, 16, 21.5);
    cairo_stroke(cr);
    cairo_arc(cr, 19.5, 4.5, 2.2, 0, 2 * kPi);
    colour(cr, kRed);
    cairo_fill(cr);
}

// A dark rounded screen with a half-transparent grid: vertical lines at x 7, 12 and 17, horizontal
// ones at y 7.5, 12 and 16.5. Drawn under the fft and scope pictures.
void screen(cairo_t* cr)
{
    rounded(cr, 1.5, 3, 21, 18, 2);
    fillOutlined(cr, {0.08, 0.12, 0.10});
    cairo_set_source_rgba(cr, 0.3, 0.6, 0.4, 0.5);
    cairo_set_line_width(cr, 0.6);
    for (int i = 1; i < 4; ++i)
    {
        cairo_move_to(cr, 2 + i * 5, 4);
        cairo_line_to(cr, 2 + i * 5, 20);
        cairo_move_to(cr, 2.5, 3 + i * 4.5);
        cairo_line_to(cr, 21.5, 3 + i * 4.5);
    }
    cairo_stroke(cr);
}

void drawFft(cairo_t* cr)
{
    screen(cr);
    // Bar heights in grid units; each bar stands on y 19, so its top is at 19 − height. The bars
    // are 1.9 wide at a 2.6 pitch; the first three are green and the rest amber.
    const double heights[] = {12, 9, 13, 7, 5, 8, 3};
    for (int i = 0; i < 7; ++i)
    {
        cairo_rectangle(cr, 3.5 + i * 2.6, 19 - heights[i], 1.9, heights[i]);
        colour(cr, i < 3 ? kGreen : kAmber);
        cairo_fill(cr);
    }
}

void drawScope(cairo_t* cr)
{
    screen(cr);
    // One and a half periods across the screen, amplitude 5.5 about the middle.
    wave(cr, 3, 21, 12, 5.5, 1.5);
    cairo_set_source_rgb(cr, 0.35, 0.95, 0.55);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

// A file-name stem and the function that draws the picture on the 24-unit grid.
struct Picture
{
    const char* name;
    std::function<void(cairo_t*)> draw;
};

// Renders one picture side pixels square on a transparent ARGB surface and writes it as
// <name>.png, or as <name>-s.png when small. Answers whether the PNG was written; a failure is
// also reported on stderr.
bool writePicture(const std::filesystem::path& folder, const Picture& picture, int side, bool small)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(surface);
    // Scaling by side/24 lets every draw function work in 24 units: at side 32 one unit is 1.33
    // pixels, at 24 exactly one.
    cairo_scale(cr, side / 24.0, side / 24.0);
    // Round joins and caps apply to every stroke that a draw function does not set for itself.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    picture.draw(cr);
    // The context is released before the surface is written out, and the flush makes sure all
    // drawing has reached the image data.
    cairo_destroy(cr);
    const std::filesystem::path file = folder / (std::string(picture.name) + (small ? "-s.png" : ".png"));
    cairo_surface_flush(surface);
    const bool ok = cairo_surface_write_to_png(surface, file.string().c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok)
        std::fprintf(stderr, "sdx_graphics_generator: cannot write %s\n", file.string().c_str());
    return ok;
}

} // namespace

// written is only incremented, never reset, so several generators can add to one total; it may be
// null.
bool drawToolbarPictures(const std::filesystem::path& graphicsFolder, int* written)
{
    const std::vector<Picture> pictures = {
        {"new", drawNew},
        {"open", drawOpen},
        {"save", drawSave},
        {"library", drawLibrary},
        {"help", drawHelp},
        {"presets", drawPresets},
        {"description", drawDescription},
        {"plugin", drawPlugin},
        {"locked", drawLocked},
        {"audio", drawAudio},
        {"play", drawPlay},
        {"live", drawLive},
        {"fft", drawFft},
        {"scope", drawScope},
    };
    const std::filesystem::path folder = graphicsFolder / "System" / "Toolbar";
    std::error_code ec;
    // A failed folder creation is kept in ok, but every picture is still tried.
    std::filesystem::create_directories(folder, ec);
    bool ok = !ec;
    // Each picture is written large (32) and then small (24), so 14 pictures give 28 files; a
    // failed file sets ok to false without stopping the rest.
    for (const Picture& picture : pictures)
        for (const bool small : {false, true})
            if (writePicture(folder, picture, small ? 24 : 32, small))
            {
                if (written)
                    ++*written;
            }
            else
                ok = false;
    return ok;
}
