// Draws the panel graphics of the installation with cairo.
//
//   sdx_graphics_generator <Graphics folder>
//
// Filmstrips hold their frames side by side and carry the frame count in the
// name ("knob-060.bmp": 60 frames). BMP graphics are drawn on pure black,
// which the panel keys out; nothing inside a control is ever pure black.
// PNG graphics carry their own alpha channel. Two-state system buttons
// (bypass, help, preset menu) hold their two pictures stacked: off on top,
// on below.
#include "CanvasPictures.h"
#include "LibraryTreeIcons.h"
#include "ToolbarPictures.h"
#include "WindowIcon.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Knob pointers start at the lower left and turn 270 degrees clockwise.
constexpr double kKnobStartDeg = 225.0;
// knobAngle maps 0..1 onto this sweep, so v = 0.5 lands 135 degrees after the start, pointing
// straight up.
constexpr double kKnobRangeDeg = 270.0;

struct Rgb
{
    double r, g, b;
};

// The Graphics folder from the command line. target resolves every picture name below it.
fs::path gOut;
// Updated only through report, and handed by reference or pointer to the other generators, so the
// final count covers them too.
int gWritten = 0;
bool gFailed = false;

// Alpha defaults to opaque, which is what every BMP picture needs.
void setRgb(cairo_t* cr, Rgb c, double a = 1.0)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
}

// A picture to draw: w x h, transparent (PNG) or on black (BMP).
struct Canvas
{
    cairo_surface_t* surface;
    cairo_t* cr;
    int w, h;

    // Image surfaces start fully transparent, which is what PNG pictures want. onBlack paints the
    // whole canvas opaque black, giving BMP pictures the black that the panel keys out.
    Canvas(int width, int height, bool onBlack) : w(width), h(height)
    {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cr = cairo_create(surface);
        if (onBlack)
        {
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_paint(cr);
        }
    }
    // The context is released before the surface it draws on.
    ~Canvas()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // Copies would destroy the same cairo handles twice, so copying is disabled.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
};

// Little-endian, low byte first, as the BMP headers require. put32 writes its low half first for
// the same reason.
void put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

void put32(std::vector<uint8_t>& v, uint32_t x)
{
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

// Creates the folders of names such as "Knobs/..." before writing. This overload has no
// error_code, so a folder that cannot be created throws instead of reaching report.
fs::path target(const std::string& name)
{
    fs::path p = gOut / name;
    fs::create_directories(p.parent_path());
    return p;
}

// A failure is logged and marks the whole run as failed but does not stop it. Only successes are
// counted.
void report(const fs::path& p, bool ok)
{
    if (!ok)
    {
        std::fprintf(stderr, "sdx_graphics_generator: cannot write %s\n", p.string().c_str());
        gFailed = true;
    }
    else
        ++gWritten;
}

// A 24-bit, bottom-up, uncompressed BMP of the picture (alpha dropped; BMP
// graphics are drawn on opaque black).
void writeBmp(Canvas& c, const std::string& name)
{
    // Flushing makes pending drawing visible in the raw pixel data read below.
    cairo_surface_flush(c.surface);
    const unsigned char* data = cairo_image_surface_get_data(c.surface);
    int stride = cairo_image_surface_get_stride(c.surface);
    // Rows are padded to a multiple of 4 bytes. For example, w = 14 gives ((336 + 31) / 32) * 4 =
    // 44 bytes for 42 bytes of pixels.
    size_t rowBytes = ((size_t(c.w) * 24 + 31) / 32) * 4;
    std::vector<uint8_t> f = {'B', 'M'};
    // The file size is the 14-byte file header plus the 40-byte info header (54) plus the pixel
    // rows. The following fields are: reserved, pixel offset 54, info header size 40, width, and a
    // positive height, which marks the rows as stored bottom-up.
    put32(f, uint32_t(54 + rowBytes * c.h));
    put32(f, 0);
    put32(f, 54);
    put32(f, 40);
    put32(f, uint32_t(c.w));
    put32(f, uint32_t(c.h));
    // One plane, 24 bits per pixel, no compression, the image byte count, the horizontal and
    // vertical resolution in pixels per metre, and no palette.
    put16(f, 1);
    put16(f, 24);
    put32(f, 0);
    put32(f, uint32_t(rowBytes * c.h));
    put32(f, 2835);
    put32(f, 2835);
    put32(f, 0);
    put32(f, 0);
    // Because the height is positive, the file's first row is the picture's bottom row.
    for (int y = c.h - 1; y >= 0; --y)
    {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        size_t start = f.size();
        for (int x = 0; x < c.w; ++x)
        {
            // ARGB32 pixels are native-endian words with blue in the low byte, so the first three
            // bytes pushed are B, G, R, in BMP order. Every caller paints its canvas opaque, so
            // premultiplied alpha leaves the colours unchanged.
            uint32_t p = row[x];
            f.push_back(uint8_t(p));
            f.push_back(uint8_t(p >> 8));
            f.push_back(uint8_t(p >> 16));
        }
        // Zero bytes fill each row up to rowBytes.
        while (f.size() - start < rowBytes)
            f.push_back(0);
    }
    fs::path p = target(name);
    std::FILE* out = std::fopen(p.string().c_str(), "wb");
    // A file that fails to open, a short write and a failed close all count as failures.
    bool ok = out && std::fwrite(f.data(), 1, f.size(), out) == f.size();
    if (out && std::fclose(out) != 0)
        ok = false;
    report(p, ok);
}

// Unlike BMP, the PNG keeps cairo's alpha channel.
void writePng(Canvas& c, const std::string& name)
{
    fs::path p = target(name);
    cairo_surface_flush(c.surface);
    report(p, cairo_surface_write_to_png(c.surface, p.string().c_str()) == CAIRO_STATUS_SUCCESS);
}

void text(cairo_t* cr, const std::string& s, double cx, double cy, double size, Rgb colour, bool bold = true)
{
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t te;
    cairo_text_extents(cr, s.c_str(), &te);
    // Centres the ink box, not the advance box, on (cx, cy). x_bearing and y_bearing shift the
    // origin so that the visible glyphs straddle the point.
    cairo_move_to(cr, cx - te.width / 2 - te.x_bearing, cy - te.height / 2 - te.y_bearing);
    setRgb(cr, colour);
    cairo_show_text(cr, s.c_str());
    // Clears the current point left by show_text, so the next path doesn't start with a line from
    // the text's end.
    cairo_new_path(cr);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // A new sub-path avoids a connecting line from any current point. The corners run clockwise
    // from the top right, and r must not exceed half of w or h.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// The angle (cairo's: radians clockwise from 3 o'clock) of a knob position.
double knobAngle(double v)
{
    // v = 0 gives -225 degrees, the lower left in cairo's y-down frame. v = 1 gives 45 degrees,
    // the lower right. v = 0.5 gives -90 degrees, straight up.
    return -(kKnobStartDeg - v * kKnobRangeDeg) * kPi / 180.0;
}

// One filmstrip: frames pictures of w x h side by side, each drawn by draw(cr, v)
// with v from 0 to 1, the cairo origin at the frame's top-left corner.
void filmstrip(const std::string& name, int frames, int w, int h, bool png,
               const std::function<void(cairo_t*, double)>& draw)
{
    // All frames share one canvas w * frames wide. It is painted black only for BMP output.
    Canvas c(w * frames, h, !png);
    for (int i = 0; i < frames; ++i)
    {
        cairo_save(c.cr);
        // The clip keeps a frame's drawing out of its neighbours. The translation lets draw work
        // in frame coordinates, and save/restore undoes both for the next frame.
        cairo_rectangle(c.cr, i * w, 0, w, h);
        cairo_clip(c.cr);
        cairo_translate(c.cr, i * w, 0);
        // Frames spread v evenly, with both ends included. With 60 frames, frame 30 gets 30/59 ≈
        // 0.508 and frame 59 gets exactly 1. A single frame gets 0, avoiding a division by zero.
        draw(c.cr, frames > 1 ? double(i) / (frames - 1) : 0.0);
        cairo_restore(c.cr);
    }
    if (png)
        writePng(c, name);
    else
        writeBmp(c, name);
}

// ---------------------------------------------------------------------------
// Knobs
// ---------------------------------------------------------------------------

struct KnobStyle
{
    Rgb body; // cap colour
    Rgb arc;  // value ring colour
    Rgb pointer;
};

// A round knob with a scale of ticks, a value ring and a pointer line.
void drawKnob(cairo_t* cr, double v, int size, const KnobStyle& s)
{
    // For size 40: centre 20, rOuter 19, rRing 17.5, rCap about 12.9.
    double c = size / 2.0;
    double rOuter = size / 2.0 - 1.0;
    double rRing = rOuter - 1.5;
    double rCap = rOuter * 0.68;

    // Shadow and ring track.
    cairo_arc(cr, c, c, rOuter, 0, 2 * kPi);
    setRgb(cr, {0.09, 0.09, 0.10});
    cairo_fill(cr);
    // Thickness grows with the knob but never goes below 2 pixels. Size 40 gives about 2.86.
    cairo_set_line_width(cr, std::max(2.0, size / 14.0));
    cairo_arc(cr, c, c, rRing - 1, knobAngle(0), knobAngle(1) + 2 * kPi);
    setRgb(cr, {0.22, 0.22, 0.24});
    cairo_stroke(cr);
    // Skips the value ring at v = 0, where the arc would have zero length. With 60 frames, only
    // frame 0 falls below the threshold.
    if (v > 0.002)
    {
        cairo_arc(cr, c, c, rRing - 1, knobAngle(0), knobAngle(v));
        setRgb(cr, s.arc);
        cairo_stroke(cr);
    }
    // Scale ticks.
    cairo_set_line_width(cr, 1.0);
    // Eleven ticks, 27 degrees apart, between the cap and the ring. They are dropped when the gap
    // closes. Size 28 gives r1 ≈ 10.3 and r2 = 8.5, so the small knob has no ticks. Size 56 gives
    // 19.9 to 22.5.
    for (int t = 0; t <= 10; ++t)
    {
        double a = knobAngle(t / 10.0);
        double r1 = rCap + 1.5, r2 = rRing - 3;
        if (r2 <= r1)
            break;
        cairo_move_to(cr, c + std::cos(a) * r1, c + std::sin(a) * r1);
        cairo_line_to(cr, c + std::cos(a) * r2, c + std::sin(a) * r2);
        setRgb(cr, {0.45, 0.45, 0.48});
        cairo_stroke(cr);
    }
    // Cap: lit from the upper left.
    cairo_pattern_t* g = cairo_pattern_create_linear(c - rCap, c - rCap, c + rCap, c + rCap);
    // The lit end is 1.9 times the body colour, clamped to 1. The shadow end is 0.55 times it.
    cairo_pattern_add_color_stop_rgb(g, 0, std::min(1.0, s.body.r * 1.9), std::min(1.0, s.body.g * 1.9),
                                     std::min(1.0, s.body.b * 1.9));
    cairo_pattern_add_color_stop_rgb(g, 1, s.body.r * 0.55, s.body.g * 0.55, s.body.b * 0.55);
    cairo_arc(cr, c, c, rCap, 0, 2 * kPi);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    cairo_set_line_width(cr, 1.0);
    setRgb(cr, {0.05, 0.05, 0.06});
    cairo_stroke(cr);
    // Pointer.
    double a = knobAngle(v);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, std::max(1.5, size / 16.0));
    // The pointer runs from a quarter to 92% of the cap radius along the value's angle, with round
    // ends.
    cairo_move_to(cr, c + std::cos(a) * rCap * 0.25, c + std::sin(a) * rCap * 0.25);
    cairo_line_to(cr, c + std::cos(a) * rCap * 0.92, c + std::sin(a) * rCap * 0.92);
    setRgb(cr, s.pointer);
    cairo_stroke(cr);
}

void knobs()
{
    // Each style is a cap, ring and pointer colour, used by the filmstrips below. Every strip has
    // 60 frames.
    const KnobStyle standard{{0.30, 0.31, 0.34}, {0.98, 0.62, 0.16}, {0.97, 0.97, 0.95}};
    const KnobStyle blue{{0.20, 0.27, 0.40}, {0.30, 0.75, 1.00}, {0.95, 0.97, 1.00}};
    const KnobStyle green{{0.24, 0.30, 0.25}, {0.40, 0.90, 0.45}, {0.95, 1.00, 0.95}};
    // The default control graphic of every parameter that is not a meter.
    filmstrip("knob-060.bmp", 60, 40, 40, false,
              [&](cairo_t* cr, double v) { drawKnob(cr, v, 40, standard); });
    filmstrip("Knobs/m-knob-small-060.bmp", 60, 28, 28, false,
              [&](cairo_t* cr, double v) { drawKnob(cr, v, 28, standard); });
    filmstrip("Knobs/m-knob-big-060.bmp", 60, 56, 56, false,
              [&](cairo_t* cr, double v) { drawKnob(cr, v, 56, standard); });
    filmstrip("Knobs/m-knob-blue-060.bmp", 60, 40, 40, false,
              [&](cairo_t* cr, double v) { drawKnob(cr, v, 40, blue); });
    // The green knob is written as PNG, so it is drawn on transparency rather than on black.
    filmstrip("Knobs/m-knob-green-060.png", 60, 40, 40, true,
              [&](cairo_t* cr, double v) { drawKnob(cr, v, 40, green); });
    // The oscilloscope window's knobs.
    filmstrip("System/Scope-Knob-060.png", 60, 40, 40, true,
              [&](cairo_t* cr, double v) {
                  drawKnob(cr, v, 40, {{0.26, 0.30, 0.28}, {0.35, 0.95, 0.55}, {0.9, 1, 0.9}});
              });
}

// ---------------------------------------------------------------------------
// Sliders
// ---------------------------------------------------------------------------

// A fader: a slotted track with a ribbed cap; vertical moves bottom to top.
void drawSlider(cairo_t* cr, double v, int w, int h, bool vertical)
{
    // For a 100-pixel track: the cap is round(16) = 16 long, and travel = 100 - 16 - 4 = 80.
    double len = vertical ? h : w;
    double thick = vertical ? w : h;
    double capLen = std::round(len * 0.16);
    double travel = len - capLen - 4;
    // Vertical: v = 0 puts the cap at 82, at the bottom, ending at 98; v = 1 puts it at 2.
    // Horizontal runs the other way, from 2 to 82.
    double pos = vertical ? 2 + (1 - v) * travel : 2 + v * travel; // cap's start along the track
    // Takes rectangles in track coordinates (along, across) and swaps the axes for vertical
    // sliders, so one set of geometry serves both orientations.
    auto box = [&](double along, double across, double l, double t)
    {
        if (vertical)
            cairo_rectangle(cr, across, along, t, l);
        else
            cairo_rectangle(cr, along, across, l, t);
    };
    // Slot, and the lit part of it below / left of the cap.
    box(2, thick / 2 - 2, len - 4, 4);
    setRgb(cr, {0.10, 0.10, 0.11});
    cairo_fill(cr);
    // The lit stripe runs from the cap's centre to the track's low end: downward for vertical
    // sliders, leftward for horizontal ones.
    if (vertical)
        box(pos + capLen / 2, thick / 2 - 1, len - 2 - (pos + capLen / 2), 2);
    else
        box(2, thick / 2 - 1, pos + capLen / 2 - 2, 2);
    setRgb(cr, {0.98, 0.62, 0.16});
    cairo_fill(cr);
    // Cap.
    if (vertical)
        roundedRect(cr, 1, pos, thick - 2, capLen, 2);
    else
        roundedRect(cr, pos, 1, capLen, thick - 2, 2);
    cairo_pattern_t* g = vertical ? cairo_pattern_create_linear(0, pos, 0, pos + capLen)
                                  : cairo_pattern_create_linear(pos, 0, pos + capLen, 0);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.78, 0.78, 0.80);
    cairo_pattern_add_color_stop_rgb(g, 0.5, 0.55, 0.55, 0.58);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.35, 0.35, 0.38);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // Centre line of the cap.
    cairo_set_line_width(cr, 1);
    // The half-pixel offset puts the 1-pixel line on a single pixel row or column.
    if (vertical)
    {
        cairo_move_to(cr, 2, pos + capLen / 2 + 0.5);
        cairo_line_to(cr, thick - 2, pos + capLen / 2 + 0.5);
    }
    else
    {
        cairo_move_to(cr, pos + capLen / 2 + 0.5, 2);
        cairo_line_to(cr, pos + capLen / 2 + 0.5, thick - 2);
    }
    setRgb(cr, {0.98, 0.98, 0.98});
    cairo_stroke(cr);
}

void sliders()
{
    // 61 frames give 60 steps, so the cap moves 80 / 60 ≈ 1.33 pixels per frame.
    filmstrip("Sliders/m-sliderv-061.bmp", 61, 20, 100, false,
              [](cairo_t* cr, double v) { drawSlider(cr, v, 20, 100, true); });
    filmstrip("Sliders/m-sliderh-061.bmp", 61, 100, 20, false,
              [](cairo_t* cr, double v) { drawSlider(cr, v, 100, 20, false); });
}

// ---------------------------------------------------------------------------
// Switches and buttons
// ---------------------------------------------------------------------------

// A horizontal selector of n positions: a slot with the lever in position k.
void drawSelector(cairo_t* cr, int k, int n, int w, int h)
{
    roundedRect(cr, 1, 1, w - 2, h - 2, h / 2.0 - 1);
    setRgb(cr, {0.13, 0.13, 0.15});
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    setRgb(cr, {0.40, 0.40, 0.44});
    cairo_stroke(cr);
    // Each position gets an equal cell of the inner width. For 48 pixels and 3 positions, cell =
    // 44 / 3 ≈ 14.67, and a dot marks each cell's centre.
    double cell = double(w - 4) / n;
    for (int i = 0; i < n; ++i)
    {
        cairo_arc(cr, 2 + cell * (i + 0.5), h / 2.0, 1.5, 0, 2 * kPi);
        setRgb(cr, {0.45, 0.45, 0.48});
        cairo_fill(cr);
    }
    // The lever fills cell k, less one pixel at each side.
    double x = 2 + cell * k + 1;
    roundedRect(cr, x, 3, cell - 2, h - 6, 3);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 3, 0, h - 3);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.98, 0.72, 0.30);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.80, 0.45, 0.08);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

// A toggle switch: the lever down (off) or up (on), with a small lamp.
void drawToggle(cairo_t* cr, bool on, int w, int h)
{
    roundedRect(cr, 2, 2, w - 4, h - 4, 4);
    setRgb(cr, {0.18, 0.18, 0.20});
    cairo_fill(cr);
    double cx = w / 2.0;
    // The lever sits high when on (0.22h) and low when off (0.58h). The lamp is at the opposite
    // end: bright at the bottom when on, dim at the top when off.
    double leverY = on ? h * 0.22 : h * 0.58;
    roundedRect(cr, cx - 4, leverY, 8, h * 0.22, 3);
    setRgb(cr, {0.80, 0.80, 0.83});
    cairo_fill(cr);
    cairo_arc(cr, cx, on ? h - 6.0 : 6.0, 2.0, 0, 2 * kPi);
    setRgb(cr, on ? Rgb{0.30, 1.0, 0.40} : Rgb{0.12, 0.25, 0.14});
    cairo_fill(cr);
}

// A push button face: dark, or lit in its colour.
void drawButtonFace(cairo_t* cr, bool on, double x, double y, double w, double h, Rgb lit, double radius = 3)
{
    roundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, radius);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, y, 0, y + h);
    // The off face is a dimmed version of the lit colour. The +0.05 and +0.02 terms keep every
    // gradient channel above zero. Red (1.0, 0.25, 0.20) gives an off top of (0.35, 0.125, 0.11).
    Rgb top = on ? lit : Rgb{lit.r * 0.30 + 0.05, lit.g * 0.30 + 0.05, lit.b * 0.30 + 0.05};
    cairo_pattern_add_color_stop_rgb(g, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(g, 1, top.r * 0.6 + 0.02, top.g * 0.6 + 0.02, top.b * 0.6 + 0.02);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    cairo_set_line_width(cr, 1);
    setRgb(cr, on ? Rgb{0.95, 0.95, 0.95} : Rgb{0.40, 0.40, 0.43});
    cairo_stroke(cr);
}

void switches()
{
    // The three-way selector of the analyser windows (and of panel selectors).
    filmstrip("Switches/m-selectorh-3way-003.bmp", 3, 48, 16, false,
              [](cairo_t* cr, double v) { drawSelector(cr, int(std::lround(v * 2)), 3, 48, 16); });
    // v steps through 0, 1/3, 2/3 and 1, so v * 3 rounds to positions 0 to 3.
    filmstrip("Switches/m-selectorh-4way-004.bmp", 4, 64, 16, false,
              [](cairo_t* cr, double v) { drawSelector(cr, int(std::lround(v * 3)), 4, 64, 16); });
    filmstrip("Switches/m-toggle-002.bmp", 2, 24, 36, false,
              [](cairo_t* cr, double v) { drawToggle(cr, v > 0.5, 24, 36); });
    // The latching button of the analyser windows.
    filmstrip("Buttons/m-butt1cya-002.bmp", 2, 28, 16, false,
              [](cairo_t* cr, double v) {
                  drawButtonFace(cr, v > 0.5, 0, 0, 28, 16, {0.20, 0.90, 0.95});
              });
    filmstrip("Buttons/m-butt1red-002.bmp", 2, 28, 16, false,
              [](cairo_t* cr, double v) {
                  drawButtonFace(cr, v > 0.5, 0, 0, 28, 16, {1.0, 0.25, 0.20});
              });
    filmstrip("Buttons/m-pushbutton-002.bmp", 2, 24, 24, false,
              [](cairo_t* cr, double v) {
                  drawButtonFace(cr, v > 0.5, 1, 1, 22, 22, {0.98, 0.70, 0.20}, 11);
              });
}

// ---------------------------------------------------------------------------
// Meters
// ---------------------------------------------------------------------------

Rgb ledColour(double height)
{
    // Chosen by a segment's centre height. With 18 segments, 0-11 are green, 12-15 yellow and
    // 16-17 red. Segment 12 centres at 12.5/18 ≈ 0.69.
    if (height > 0.85)
        return {1.0, 0.22, 0.15};
    if (height > 0.65)
        return {1.0, 0.85, 0.15};
    return {0.25, 0.95, 0.30};
}

// A column of LED segments, lit up to the level (36 steps of half a segment).
void drawLedMeter(cairo_t* cr, double level, int w, int h)
{
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 2);
    setRgb(cr, {0.08, 0.08, 0.09});
    cairo_fill(cr);
    // For h = 76, each segment is (76 - 4) / 18 = 4 pixels tall.
    const int segments = 18;
    double segH = (h - 4.0) / segments;
    // With 37 frames, v = i/36, so lit = i/2: frame 7 lights three full segments and half of the
    // fourth.
    double lit = level * segments;
    for (int s = 0; s < segments; ++s)
    {
        double y = h - 2 - (s + 1) * segH;
        Rgb c = ledColour((s + 0.5) / segments);
        double fill = std::clamp(lit - s, 0.0, 1.0); // 0, 0.5 or 1
        cairo_rectangle(cr, 2, y + 0.5, w - 4, segH - 1);
        setRgb(cr, {c.r * 0.18 + 0.02, c.g * 0.18 + 0.02, c.b * 0.18 + 0.02});
        cairo_fill(cr);
        if (fill > 0)
        {
            // A partial fill lights the bottom of the segment, keeping the column rising from
            // below.
            cairo_rectangle(cr, 2, y + 0.5 + (segH - 1) * (1 - fill), w - 4, (segH - 1) * fill);
            setRgb(cr, c);
            cairo_fill(cr);
        }
    }
}

// A bar meter of two frames: 0 the empty track, 1 the full bar (the panel
// shows as much of frame 1 as the level asks).
void drawBarFrame(cairo_t* cr, bool full, int w, int h, Rgb lit)
{
    cairo_rectangle(cr, 0, 0, w, h);
    setRgb(cr, {0.07, 0.07, 0.08});
    cairo_fill(cr);
    if (!full)
    {
        // The empty frame shows dim 2-pixel stripes every 4 pixels. For h = 80 that is 20 stripes,
        // at y = 2 to 78.
        for (int y = 2; y < h; y += 4)
        {
            cairo_rectangle(cr, 1, y, w - 2, 2);
            setRgb(cr, {lit.r * 0.15 + 0.03, lit.g * 0.15 + 0.03, lit.b * 0.15 + 0.03});
            cairo_fill(cr);
        }
        return;
    }
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(g, 0, 1.0, 0.25, 0.15);
    cairo_pattern_add_color_stop_rgb(g, 0.2, 1.0, 0.85, 0.20);
    cairo_pattern_add_color_stop_rgb(g, 0.45, lit.r, lit.g, lit.b);
    cairo_pattern_add_color_stop_rgb(g, 1, lit.r * 0.7, lit.g * 0.7, lit.b * 0.7);
    // All stripes form one path filled once, so the gradient spans the whole height: red at the
    // top, yellow at 20%, the skin colour from 45% down.
    for (int y = 2; y < h; y += 4)
        cairo_rectangle(cr, 1, y, w - 2, 2);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

void meters()
{
    // The default graphic of a meter parameter.
    filmstrip("m-meterLED1-037.bmp", 37, 14, 76, false,
              [](cairo_t* cr, double v) { drawLedMeter(cr, v, 14, 76); });
    filmstrip("Meters/m-meterbar-002.bmp", 2, 10, 80, false,
              [](cairo_t* cr, double v) {
                  drawBarFrame(cr, v > 0.5, 10, 80, {0.25, 0.95, 0.30});
              });
    // The spectrum analyser's three skins.
    const Rgb skins[3] = {{0.25, 0.95, 0.35}, {0.25, 0.80, 1.00}, {1.00, 0.70, 0.20}};
    // The lambda captures k by reference. That works because filmstrip calls it before the loop
    // advances.
    for (int k = 0; k < 3; ++k)
        filmstrip("System/FFTMeter-" + std::to_string(k + 1) + "-002.png", 2, 8, 150, true,
                  [&](cairo_t* cr, double v) { drawBarFrame(cr, v > 0.5, 8, 150, skins[k]); });
}

// ---------------------------------------------------------------------------
// Backgrounds and system pictures
// ---------------------------------------------------------------------------

// Brushed dark metal with a fine grain (deterministic) and a darker frame.
void drawMetal(cairo_t* cr, int w, int h, Rgb base)
{
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(g, 0, base.r * 1.25, base.g * 1.25, base.b * 1.25);
    cairo_pattern_add_color_stop_rgb(g, 1, base.r * 0.75, base.g * 0.75, base.b * 0.75);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // A fixed seed and a linear congruential step give every row the same grain on each run.
    uint32_t state = 1;
    cairo_set_line_width(cr, 1);
    for (int y = 0; y < h; ++y)
    {
        state = state * 214013u + 2531011u;
        // Takes 15 bits of the state as a shade in [0, 1], so each row gets white at an alpha of
        // at most 0.035.
        double shade = ((state >> 16) & 0x7FFF) / 32767.0;
        cairo_move_to(cr, 0, y + 0.5);
        cairo_line_to(cr, w, y + 0.5);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.035 * shade);
        cairo_stroke(cr);
    }
    // The frame is stroked at half-pixel offsets, with the line width of 1 set above, so it covers
    // the outermost pixel ring.
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    setRgb(cr, {base.r * 0.45, base.g * 0.45, base.b * 0.45});
    cairo_stroke(cr);
}

void backgrounds()
{
    {
        // The default panel background: larger than any panel is likely to be,
        // since a panel window can grow up to its background's size.
        Canvas c(1024, 768, false);
        // drawMetal covers the whole canvas opaquely, so the BMP needs no black paint first. Each
        // block frees its 1024 x 768 surface before the next one is made.
        drawMetal(c.cr, c.w, c.h, {0.20, 0.21, 0.24});
        writeBmp(c, "backgrounds/bg-standard-v2.bmp");
    }
    {
        Canvas c(1024, 768, false);
        drawMetal(c.cr, c.w, c.h, {0.14, 0.18, 0.27});
        writeBmp(c, "backgrounds/bg-blue.bmp");
    }
}

// Two pictures of w x h stacked: off on top, on below.
void stacked(const std::string& name, int w, int h, const std::function<void(cairo_t*, bool)>& draw)
{
    // The canvas is twice the height. Frame 0 (off) is drawn at y = 0 and frame 1 (on) at y = h,
    // each clipped and translated like a filmstrip frame.
    Canvas c(w, h * 2, true);
    for (int i = 0; i < 2; ++i)
    {
        cairo_save(c.cr);
        cairo_rectangle(c.cr, 0, i * h, w, h);
        cairo_clip(c.cr);
        cairo_translate(c.cr, 0, i * h);
        draw(c.cr, i == 1);
        cairo_restore(c.cr);
    }
    writeBmp(c, name);
}

void systemButtons()
{
    stacked("System/bypass.bmp", 64, 18,
            [](cairo_t* cr, bool on)
            {
                drawButtonFace(cr, on, 0, 0, 64, 18, {0.95, 0.22, 0.15});
                text(cr, "BYPASS", 32, 9, 9, on ? Rgb{1, 1, 1} : Rgb{0.75, 0.75, 0.78});
            });
    stacked("System/help.bmp", 18, 18,
            [](cairo_t* cr, bool on)
            {
                drawButtonFace(cr, on, 0, 0, 18, 18, {0.30, 0.60, 1.0}, 9);
                text(cr, "?", 9, 9, 11, on ? Rgb{1, 1, 1} : Rgb{0.80, 0.80, 0.85});
            });
    // The preset menu's face: the chosen preset's name is drawn over it.
    stacked("System/preset.bmp", 120, 18,
            [](cairo_t* cr, bool)
            {
                // Ignores the state, so the off and on halves come out the same.
                roundedRect(cr, 0.5, 0.5, 119, 17, 3);
                setRgb(cr, {0.10, 0.10, 0.12});
                cairo_fill_preserve(cr);
                cairo_set_line_width(cr, 1);
                setRgb(cr, {0.45, 0.45, 0.50});
                cairo_stroke(cr);
                // A downward-pointing triangle at the right end, 8 wide and 5 tall.
                cairo_move_to(cr, 108, 7);
                cairo_line_to(cr, 116, 7);
                cairo_line_to(cr, 112, 12);
                cairo_close_path(cr);
                setRgb(cr, {0.98, 0.62, 0.16});
                cairo_fill(cr);
            });
    {
        // The MIDI learn notice shown over the panel until a controller moves.
        Canvas c(220, 64, true);
        // Drawn on black and written as BMP, so the corners outside the rounded frame are keyed
        // out.
        roundedRect(c.cr, 1, 1, 218, 62, 6);
        setRgb(c.cr, {0.12, 0.12, 0.16});
        cairo_fill_preserve(c.cr);
        cairo_set_line_width(c.cr, 2);
        setRgb(c.cr, {0.98, 0.62, 0.16});
        cairo_stroke(c.cr);
        text(c.cr, "MIDI Learn", 110, 22, 15, {0.98, 0.62, 0.16});
        text(c.cr, "Move a controller now - click to cancel", 110, 45, 9, {0.85, 0.85, 0.88}, false);
        writeBmp(c, "System/learn.bmp");
    }
}

void scopeWindow()
{
    {
        Canvas c(300, 244, false);
        // The metal fills the transparent canvas, so the PNG is opaque. Labels are centred on the
        // given points by text.
        drawMetal(c.cr, c.w, c.h, {0.18, 0.20, 0.19});
        text(c.cr, "OSCILLOSCOPE", 132, 13, 9, {0.75, 0.80, 0.77});
        const Rgb label{0.80, 0.85, 0.82};
        text(c.cr, "TIME", 269, 16, 8, label);
        text(c.cr, "LEVEL", 269, 82, 8, label);
        text(c.cr, "OFFSET", 269, 147, 8, label);
        text(c.cr, "L", 43, 212, 8, label);
        text(c.cr, "L+R", 59, 212, 8, label);
        text(c.cr, "R", 75, 212, 8, label);
        text(c.cr, "STORE", 136, 212, 8, label);
        text(c.cr, "CLEAR", 171, 212, 8, label);
        writePng(c, "System/ScopeBackground.png");
    }
    {
        // The screen: 10 divisions across and 8 down inside a 3-pixel rim.
        Canvas c(216, 166, false);
        roundedRect(c.cr, 0.5, 0.5, 215, 165, 4);
        setRgb(c.cr, {0.05, 0.07, 0.06});
        cairo_fill(c.cr);
        // A 210 x 160 screen inside a 3-pixel rim gives 21-pixel columns and 20-pixel rows.
        double x0 = 3, y0 = 3, iw = 210, ih = 160;
        cairo_rectangle(c.cr, x0, y0, iw, ih);
        setRgb(c.cr, {0.03, 0.12, 0.08});
        cairo_fill(c.cr);
        cairo_set_line_width(c.cr, 1);
        for (int i = 0; i <= 10; ++i)
        {
            // Lines snap to pixel centres. Verticals fall at x = 3.5, 24.5, … 213.5, and
            // horizontals at y = 3.5 to 163.5.
            double x = std::floor(x0 + iw * i / 10.0) + 0.5;
            cairo_move_to(c.cr, x, y0);
            cairo_line_to(c.cr, x, y0 + ih);
        }
        for (int i = 0; i <= 8; ++i)
        {
            double y = std::floor(y0 + ih * i / 8.0) + 0.5;
            cairo_move_to(c.cr, x0, y);
            cairo_line_to(c.cr, x0 + iw, y);
        }
        // All grid lines are stroked as one path, so crossings are covered once and don't build up
        // extra alpha.
        cairo_set_source_rgba(c.cr, 0.3, 0.7, 0.45, 0.35);
        cairo_stroke(c.cr);
        writePng(c, "System/ScopeDisplay.png");
    }
}

// Bands of the spectrum analyser, for the frequency legend under the meters.
void fftWindow()
{
    // Bands sit 9 pixels apart (8 wide plus a 1-pixel gap), starting at x = 47. The meters span y
    // = 77 to 227.
    const int bandX0 = 47, bandW = 8, meterY = 77, meterH = 150;
    const int ranges[3][2] = {{-72, 24}, {-48, 12}, {-24, 6}};
    const Rgb skinColours[3] = {{0.25, 0.95, 0.35}, {0.25, 0.80, 1.00}, {1.00, 0.70, 0.20}};
    for (int k = 0; k < 3; ++k)
    {
        Canvas c(360, 256, false);
        drawMetal(c.cr, c.w, c.h, {0.17, 0.18, 0.21});
        const Rgb label{0.80, 0.82, 0.86};
        text(c.cr, "SPECTRUM ANALYSER", 180, 12, 9, {0.72, 0.74, 0.80});
        text(c.cr, "L", 58, 48, 8, label);
        text(c.cr, "ST", 74, 48, 8, label);
        text(c.cr, "R", 90, 48, 8, label);
        text(c.cr, "RELATIVE", 149, 48, 8, label);
        text(c.cr, "ZOOM", 224, 48, 8, label);
        // Meter well and the dB scale of this zoom range.
        cairo_rectangle(c.cr, bandX0 - 3, meterY - 3, 31 * (bandW + 1) + 5, meterH + 6);
        setRgb(c.cr, {0.06, 0.06, 0.07});
        cairo_fill(c.cr);
        int lo = ranges[k][0], hi = ranges[k][1];
        // For -72..24 the step is 96 / 8 = 12, giving nine marks from -72 to +24.
        int step = (hi - lo) / 8;
        cairo_set_line_width(c.cr, 1);
        for (int db = lo; db <= hi; db += step)
        {
            // hi maps to the top of the meter and lo to its bottom. For -72..24, 0 dB lands at
            // floor(77 + 150 * 24 / 96) + 0.5 = 114.5.
            double y = std::floor(meterY + meterH * double(hi - db) / (hi - lo)) + 0.5;
            cairo_move_to(c.cr, bandX0 - 6, y);
            cairo_line_to(c.cr, bandX0 - 3, y);
            setRgb(c.cr, skinColours[k]);
            cairo_stroke(c.cr);
            // to_string already supplies the minus sign. Only positive values get a "+", and 0
            // gets none.
            text(c.cr, (db > 0 ? "+" : "") + std::to_string(db), 24, y, 8, label, false);
        }
        text(c.cr, "dB", 24, meterY - 12, 8, label);
        // Frequencies under bands 1, 7, 13, 19, 25 and 31.
        const char* freqs[] = {"20", "80", "320", "1.3k", "5k", "20k"};
        for (int i = 0; i < 6; ++i)
        {
            // Zero-based bands 0, 6, … 30, each labelled at its centre. Band 30 centres at 47 +
            // 270 + 4 = 321.
            int band = i * 6;
            text(c.cr, freqs[i], bandX0 + band * (bandW + 1) + bandW / 2.0, meterY + meterH + 12, 8, label,
                 false);
        }
        writePng(c, "System/FFTBackground-" + std::to_string(k + 1) + ".png");
    }
}
} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 means bad usage, and 1 means something could not be written.
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: sdx_graphics_generator <Graphics folder>\n");
        return 2;
    }
    gOut = argv[1];
    std::error_code ec;
    // The error_code form reports failure without throwing, so the program can stop with a message
    // before drawing anything.
    fs::create_directories(gOut, ec);
    if (ec)
    {
        std::fprintf(stderr, "sdx_graphics_generator: cannot create %s\n", gOut.string().c_str());
        return 1;
    }
    backgrounds();
    systemButtons();
    sliders();
    switches();
    meters();
    scopeWindow();
    fftWindow();
    // Each call sits to the left of ||, so it runs even after an earlier failure.
    gFailed = !drawCanvasPictures(gOut, gWritten) || gFailed;
    // Only a negative result counts as failure. The icons are not added to gWritten.
    gFailed |= drawLibraryTreeIcons(gOut.string()) < 0;
    gFailed = !drawToolbarPictures(gOut, &gWritten) || gFailed;
    gFailed = !drawWindowIcon(gOut, &gWritten) || gFailed;
    // The default knob last: its presence tells the build the set is complete.
    knobs();
    // Frees cairo's internal caches. This has to come after every surface and context is
    // destroyed, which holds here because each is released inside the function that made it.
    cairo_debug_reset_static_data();
    std::printf("sdx_graphics_generator: %d pictures in %s\n", gWritten, gOut.string().c_str());
    // Exits with 0 only when no picture failed.
    return gFailed ? 1 : 0;
}
