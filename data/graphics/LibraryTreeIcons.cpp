/*
 * Draws five 16 x 16 transparent PNG icons for the library tree into the System folder under the
 * given Graphics directory. outline closes, fills and strokes a polygon. drawModule, drawFolder
 * and drawPage build icons from it, and writeIcon runs one drawing function on a fresh surface and
 * writes the result. drawLibraryTreeIcons chains the writes with &&, so the first failure skips
 * the rest, and it returns 5 or -1. The caller tests only the sign.
 */
#include "LibraryTreeIcons.h"

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <utility>

namespace
{

constexpr int kSide = 16;
constexpr double kPi = 3.14159265358979323846;

struct Rgb
{
    double r, g, b;
};

void setColour(cairo_t* cr, Rgb c)
{
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

// A closed outline through the points, filled and then stroked.
void outline(cairo_t* cr, std::initializer_list<std::pair<double, double>> points, Rgb fill, Rgb line)
{
    // The first point starts the path and each later one extends it. close_path joins the last
    // point back to the first.
    bool first = true;
    for (const auto& [x, y] : points)
    {
        if (first)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
        first = false;
    }
    cairo_close_path(cr);
    setColour(cr, fill);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    setColour(cr, line);
    cairo_stroke(cr);
}

// A module: a block with its pins, one a side for mono, two for stereo.
void drawModule(cairo_t* cr, int pins, Rgb body)
{
    outline(cr, {{3.5, 2.5}, {12.5, 2.5}, {12.5, 13.5}, {3.5, 13.5}}, body,
            {body.r * 0.5, body.g * 0.5, body.b * 0.5});
    for (int i = 0; i < pins; ++i)
    {
        // Pins appear on both sides at the same heights. A single pin at y = 7 centres its 2
        // pixels on the 16-pixel icon, and two pins sit at y = 5 and 9.
        const double y = pins == 1 ? 7.0 : 5.0 + i * 4.0;
        cairo_rectangle(cr, 0.5, y, 3, 2);
        cairo_rectangle(cr, 12.5, y, 3, 2);
    }
    setColour(cr, {0.25, 0.25, 0.28});
    cairo_fill(cr);
}

void drawFolder(cairo_t* cr)
{
    outline(cr, {{1.5, 3.5}, {6.0, 3.5}, {7.5, 5.0}, {14.5, 5.0}, {14.5, 13.5}, {1.5, 13.5}},
            {0.98, 0.80, 0.35}, {0.70, 0.50, 0.10});
    cairo_move_to(cr, 1.5, 6.5);
    cairo_line_to(cr, 14.5, 6.5);
    cairo_stroke(cr);
}

// An effect file: a page with a folded corner and a small waveform.
void drawPage(cairo_t* cr, Rgb paper, Rgb edge, Rgb wave)
{
    outline(cr, {{3.5, 1.5}, {10.0, 1.5}, {12.5, 4.0}, {12.5, 14.5}, {3.5, 14.5}}, paper, edge);
    cairo_move_to(cr, 4.5, 9.0);
    // One sine period spans x = 4.5 to 11.5 with amplitude 3 around y = 9. For example, x = 2
    // gives 9 - 3 sin(2π / 3.5) ≈ 6.1.
    for (int x = 0; x <= 7; ++x)
        cairo_line_to(cr, 4.5 + x, 9.0 - 3.0 * std::sin(x * kPi / 3.5));
    setColour(cr, wave);
    cairo_stroke(cr);
}

void drawEffect(cairo_t* cr)
{
    drawPage(cr, {1, 1, 1}, {0.35, 0.40, 0.50}, {0.15, 0.55, 0.85});
}

// An effect not published as a plug-in: the same page faded to greys, as the
// plug-in manager greys the name of one just taken out.
void drawNotInstalled(cairo_t* cr)
{
    drawPage(cr, {0.86, 0.86, 0.86}, {0.55, 0.55, 0.55}, {0.62, 0.62, 0.62});
}

bool writeIcon(const std::filesystem::path& file, const std::function<void(cairo_t*)>& draw)
{
    std::error_code ec;
    // An error creating the directory is ignored here. It shows up as the PNG write failing.
    std::filesystem::create_directories(file.parent_path(), ec);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_t* cr = cairo_create(s);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const bool ok = cairo_surface_write_to_png(s, file.string().c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

} // namespace

int drawLibraryTreeIcons(const std::string& graphicsDir)
{
    const std::filesystem::path system = std::filesystem::path(graphicsDir) / "System";
    const bool ok = writeIcon(system / "tree-folder.png", drawFolder) &&
                    writeIcon(system / "tree-module-m.png",
                              [](cairo_t* cr) {
                                  drawModule(cr, 1, {0.55, 0.80, 0.55});
                              }) &&
                    writeIcon(system / "tree-module-s.png",
                              [](cairo_t* cr) {
                                  drawModule(cr, 2, {0.55, 0.70, 0.95});
                              }) &&
                    writeIcon(system / "tree-effect.png", drawEffect) &&
                    writeIcon(system / "tree-notinstalled.png", drawNotInstalled);
    return ok ? 5 : -1;
}
