// The canvas's small pictures: the nested-effect icon (plain and selected)
// and the module bypass button (off and on). PNG with their own alpha.
#include "CanvasPictures.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace
{

constexpr double kPi = 3.14159265358979323846;

// Draws one picture on a transparent w x h ARGB surface and writes it as a PNG to folder/name. An
// error creating the directory is ignored here. It shows up instead as a failed PNG write, which
// is logged to stderr and returned as false.
bool writePicture(const std::filesystem::path& folder, const std::string& name, int w, int h,
                  const std::function<void(cairo_t*)>& draw)
{
    const std::filesystem::path path = folder / name;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    // The context is destroyed and the surface flushed before writing, so all drawing has reached
    // the pixels that the PNG encoder reads.
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const bool ok = cairo_surface_write_to_png(surface, path.string().c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok)
        std::fprintf(stderr, "sdx_graphics_generator: cannot write %s\n", path.string().c_str());
    return ok;
}

// Three stacked bars on a rounded tile: "this module holds an effect of its own".
void nestedIcon(cairo_t* cr, bool selected)
{
    // The 14 x 12 tile is inset by half a pixel so that its 1-pixel outline lands on whole pixels.
    // The four corner arcs run clockwise from the top right.
    const double w = 14, h = 12, r = 2.5;
    cairo_new_sub_path(cr);
    cairo_arc(cr, w - r - 0.5, r + 0.5, r, -kPi / 2, 0);
    cairo_arc(cr, w - r - 0.5, h - r - 0.5, r, 0, kPi / 2);
    cairo_arc(cr, r + 0.5, h - r - 0.5, r, kPi / 2, kPi);
    cairo_arc(cr, r + 0.5, r + 0.5, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
    if (selected)
        cairo_set_source_rgb(cr, 0.95, 0.62, 0.16);
    else
        cairo_set_source_rgb(cr, 0.55, 0.55, 0.62);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.27, 0.27, 0.27);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    for (int i = 0; i < 3; ++i)
    {
        // Bars start at y = 2.5, 5.5 and 8.5, each 8 wide and 1.5 tall, and are centred across the
        // 14-pixel tile (3 + 8 + 3).
        cairo_rectangle(cr, 3, 2.5 + 3 * i, 8, 1.5);
        cairo_fill(cr);
    }
}

// A round push button: grey when off, lit red when the module is bypassed.
void bypassButton(cairo_t* cr, bool on)
{
    const double c = 5, r = 4.2;
    cairo_arc(cr, c, c, r, 0, 2 * kPi);
    // The gradient's inner circle sits 1.5 pixels up and left of the centre, at (3.5, 3.5), so the
    // face reads as lit from the upper left.
    cairo_pattern_t* face = cairo_pattern_create_radial(c - 1.5, c - 1.5, 0.5, c, c, r);
    if (on)
    {
        cairo_pattern_add_color_stop_rgb(face, 0, 1.0, 0.65, 0.55);
        cairo_pattern_add_color_stop_rgb(face, 1, 0.85, 0.12, 0.08);
    }
    else
    {
        cairo_pattern_add_color_stop_rgb(face, 0, 0.92, 0.92, 0.94);
        cairo_pattern_add_color_stop_rgb(face, 1, 0.55, 0.55, 0.60);
    }
    cairo_set_source(cr, face);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(face);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.27, 0.27, 0.27);
    cairo_stroke(cr);
}

} // namespace

bool drawCanvasPictures(const std::filesystem::path& folder, int& written)
{
    struct Picture
    {
        const char* name;
        int w, h;
        std::function<void(cairo_t*)> draw;
    };
    const Picture pictures[] = {
        {"System/menu.png", 14, 12, [](cairo_t* cr) { nestedIcon(cr, false); }},
        {"System/menuSel.png", 14, 12, [](cairo_t* cr) { nestedIcon(cr, true); }},
        {"System/modBypassOff.png", 10, 10, [](cairo_t* cr) { bypassButton(cr, false); }},
        {"System/modBypassOn.png", 10, 10, [](cairo_t* cr) { bypassButton(cr, true); }},
    };
    bool ok = true;
    // Every picture is attempted even after an earlier one fails. written grows only for pictures
    // that were written, and any single failure makes the result false.
    for (const Picture& p : pictures)
    {
        if (writePicture(folder, p.name, p.w, p.h, p.draw))
            ++written;
        else
            ok = false;
    }
    return ok;
}
