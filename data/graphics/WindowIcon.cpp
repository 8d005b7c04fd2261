// Draws the window icon with cairo on a 64-unit grid scaled to each size:
// a dark metal tile with a lit blue wave running into an amber knob.
#include "WindowIcon.h"

#include <cairo.h>

#include <cmath>
#include <string>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// A rounded square from 2 to 62 with corner radius 12, filled with a vertical gradient from light
// metal at the top to dark at the bottom and outlined in near-black.
void tile(cairo_t* cr)
{
    constexpr double r = 12;
    cairo_new_sub_path(cr);
    cairo_arc(cr, 62 - r, 2 + r, r, -kPi / 2, 0);
    cairo_arc(cr, 62 - r, 62 - r, r, 0, kPi / 2);
    cairo_arc(cr, 2 + r, 62 - r, r, kPi / 2, kPi);
    cairo_arc(cr, 2 + r, 2 + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
    cairo_pattern_t* metal = cairo_pattern_create_linear(0, 2, 0, 62);
    cairo_pattern_add_color_stop_rgb(metal, 0, 0.36, 0.39, 0.45);
    cairo_pattern_add_color_stop_rgb(metal, 1, 0.13, 0.15, 0.19);
    cairo_set_source(cr, metal);
    cairo_fill_preserve(cr);
    // The context holds its own reference to the source pattern, so releasing it here leaves the
    // fill and later use intact.
    cairo_pattern_destroy(metal);
    cairo_set_source_rgb(cr, 0.08, 0.09, 0.11);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
}

void wave(cairo_t* cr)
{
    cairo_move_to(cr, 8, 32);
    // One full sine period over 28 units, from x 8 to 36, amplitude 14 about y 32, sampled once
    // per unit; its end at (36,32) lies about 11.7 from the knob's centre, inside the radius 12
    // knob drawn over it.
    for (int x = 8; x <= 36; ++x)
        cairo_line_to(cr, x, 32 - 14 * std::sin((x - 8) * 2 * kPi / 28.0));
    cairo_set_source_rgb(cr, 0.30, 0.62, 0.98);
    cairo_set_line_width(cr, 5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

void knob(cairo_t* cr)
{
    cairo_arc(cr, 46, 38, 12, 0, 2 * kPi);
    cairo_set_source_rgb(cr, 0.95, 0.66, 0.16);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.08, 0.09, 0.11);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // The pointer, a little past the middle of its travel.
    cairo_move_to(cr, 46, 38);
    // −π/3 points up and to the right in cairo's y-down space; the pointer, 9 long, stays inside
    // the radius-12 knob.
    cairo_line_to(cr, 46 + 9 * std::cos(-kPi / 3), 38 + 9 * std::sin(-kPi / 3));
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
}

bool writeSize(const std::filesystem::path& folder, int size)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    // The 64-unit drawing is scaled to the target size: at 16 pixels one unit is a quarter of a
    // pixel.
    cairo_scale(cr, size / 64.0, size / 64.0);
    tile(cr);
    wave(cr);
    knob(cr);
    cairo_destroy(cr);
    const std::string file = (folder / ("windowSDXIcon-" + std::to_string(size) + ".png")).string();
    const bool ok = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

} // namespace

bool drawWindowIcon(const std::filesystem::path& graphicsFolder, int* written)
{
    const std::filesystem::path folder = graphicsFolder / "System";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    bool ok = !ec;
    // Each size is tried even after a failure; ok ends false if the folder or any size failed, and
    // written, which may be null, grows by one for each file written.
    for (const int size : {16, 32, 48, 64})
        if (writeSize(folder, size))
        {
            if (written)
                ++*written;
        }
        else
            ok = false;
    return ok;
}
