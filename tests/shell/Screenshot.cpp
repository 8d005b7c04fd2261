// The Xvfb screen as a PNG (kept apart: the X11 headers' macros clash with the test framework's).
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <string>

namespace shelltest
{

bool saveScreenshot(const std::string& path)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const int screen = DefaultScreen(display);
    cairo_surface_t* surface =
        cairo_xlib_surface_create(display, RootWindow(display, screen), DefaultVisual(display, screen),
                                  DisplayWidth(display, screen), DisplayHeight(display, screen));
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    XCloseDisplay(display);
    return ok;
}

} // namespace shelltest
