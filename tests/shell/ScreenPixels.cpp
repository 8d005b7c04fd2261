// Pixels of the X screen (kept apart: the X11 headers' macros clash with the test framework's).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <vector>

namespace shelltest
{

// Copies a width-by-height rectangle of the root window, starting at (x, y), into rgb as three
// bytes per pixel, row by row. Returns false when no display opens or XGetImage fails; rgb is then
// left as it was.
bool screenPixels(int x, int y, int width, int height, std::vector<unsigned char>& rgb)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // Flushes pending requests first, so the grab sees drawing that was already sent.
    XSync(display, False);
    XImage* image = XGetImage(display, RootWindow(display, DefaultScreen(display)), x, y, unsigned(width),
                              unsigned(height), AllPlanes, ZPixmap);
    if (image)
    {
        rgb.resize(size_t(width) * size_t(height) * 3);
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col)
            {
                const unsigned long p = XGetPixel(image, col, row);
                unsigned char* out = &rgb[(size_t(row) * size_t(width) + size_t(col)) * 3];
                // With masks 0xff0000, 0xff00 and 0xff, the pixel 0x336699 gives the bytes 0x33,
                // 0x66 and 0x99.
                out[0] = static_cast<unsigned char>((p & image->red_mask) >> 16);
                out[1] = static_cast<unsigned char>((p & image->green_mask) >> 8);
                out[2] = static_cast<unsigned char>(p & image->blue_mask);
            }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return image != nullptr;
}

} // namespace shelltest
