// Drawing on cairo for the panel kit.
#include "platform/kit/CDrawContext.h"

#include "services/VisibleText.h"

#include <algorithm>
#include <cmath>

namespace
{
// Pixel sizes of the kit's font list, biggest to smallest.
constexpr int kFontSizes[kNumStandardFonts] = {12, 18, 14, 12, 11, 10, 9, 12};

// The text as cairo may be given it. cairo takes UTF-8 only: any other text
// (a name from an effect file written in another encoding) puts the context
// into an error state for good, and nothing drawn on it afterwards shows, so
// such text is drawn with its other bytes written out ("Tim\xE9"), as the
// messages show it.
const std::string& drawable(const std::string& text, std::string& scratch)
{
    // Text that passes is returned as is, with no copy. Otherwise the converted copy lives in the
    // caller's scratch, so the returned reference is valid only while that scratch lives.
    if (isVisibleUtf8(text))
        return text;
    scratch = visibleUtf8(text);
    return scratch;
}
} // namespace

int kitFontSize(int font)
{
    // An index out of the list gives kNormalFont's size. For example, kitFontSize(8) is 12 and
    // kitFontSize(1) is 18.
    if (font < 0 || font >= kNumStandardFonts)
        return kFontSizes[kNormalFont];
    return kFontSizes[font];
}

CDrawContext::CDrawContext(cairo_t* cr) : mCr(cr)
{
    // Shapes stay unsmoothed for the context's whole life. drawString switches smoothing back on
    // only inside its own save and restore.
    cairo_set_antialias(mCr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_cap(mCr, CAIRO_LINE_CAP_SQUARE);
    setFont(kNormalFont);
}

CDrawContext::~CDrawContext() = default;

void CDrawContext::setFont(int font, int size)
{
    // An unknown font falls back to kNormalFont, and a size of 0 or less takes the list's size. So
    // setFont(kSystemFont) gives 12 pixels, drawn bold by applyFont.
    mFont = (font >= 0 && font < kNumStandardFonts) ? font : kNormalFont;
    mFontSize = size > 0 ? size : kitFontSize(mFont);
}

void CDrawContext::applyColor(CColor c)
{
    cairo_set_source_rgba(mCr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

void CDrawContext::applyFont()
{
    // The font is chosen on cairo only when text is measured or drawn, so setFont never touches
    // the cairo context. kSystemFont is the only font drawn bold.
    cairo_select_font_face(mCr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           mFont == kSystemFont ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(mCr, mFontSize);
}

void CDrawContext::lineTo(CPoint p)
{
    drawLine(mPen, p);
    // The pen moves to the end point, so chained lineTo calls join up, and the shared end pixel is
    // drawn by both segments.
    mPen = p;
}

void CDrawContext::drawLine(CPoint from, CPoint to)
{
    applyColor(mFrameColor);
    cairo_set_line_width(mCr, mLineWidth);
    // Pixel centres, square caps: both end pixels are covered.
    cairo_move_to(mCr, from.x + 0.5, from.y + 0.5);
    cairo_line_to(mCr, to.x + 0.5, to.y + 0.5);
    cairo_stroke(mCr);
}

void CDrawContext::drawRect(const CRect& r0, CDrawStyle style)
{
    CRect r = r0;
    r.normalize();
    if (r.isEmpty())
        return;
    if (style != kDrawStroked)
    {
        applyColor(mFillColor);
        cairo_rectangle(mCr, r.left, r.top, r.width(), r.height());
        cairo_fill(mCr);
    }
    if (style != kDrawFilled)
    {
        applyColor(mFrameColor);
        cairo_set_line_width(mCr, 1);
        cairo_save(mCr);
        cairo_set_line_cap(mCr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(mCr, CAIRO_LINE_JOIN_MITER);
        // A one-pixel line centred half a pixel inside the rectangle covers exactly its outer ring
        // of pixels. For (0,0,10,10), the path runs from 0.5 to 9.5 and the stroke fills pixels 0
        // to 9. Butt caps and mitred corners in the save block keep the corners from overshooting.
        cairo_rectangle(mCr, r.left + 0.5, r.top + 0.5, std::max(0, r.width() - 1),
                        std::max(0, r.height() - 1));
        cairo_stroke(mCr);
        cairo_restore(mCr);
    }
}

void CDrawContext::drawEllipse(const CRect& r0, CDrawStyle style)
{
    CRect r = r0;
    r.normalize();
    if (r.isEmpty())
        return;
    // The unit circle is scaled into the ellipse, and the transform is restored before filling or
    // stroking. Because of that, the line width is not stretched by the radii.
    cairo_save(mCr);
    cairo_translate(mCr, r.left + r.width() / 2.0, r.top + r.height() / 2.0);
    cairo_scale(mCr, r.width() / 2.0, r.height() / 2.0);
    cairo_arc(mCr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(mCr);
    if (style != kDrawStroked)
    {
        applyColor(mFillColor);
        // fill_preserve keeps the path so that the stroke below can outline the same shape.
        if (style == kDrawFilledAndStroked)
            cairo_fill_preserve(mCr);
        else
            cairo_fill(mCr);
    }
    if (style != kDrawFilled)
    {
        applyColor(mFrameColor);
        cairo_set_line_width(mCr, mLineWidth);
        cairo_stroke(mCr);
    }
}

void CDrawContext::drawString(const std::string& given, const CRect& r, CHoriTxtAlign align)
{
    if (given.empty())
        return;
    std::string scratch;
    const std::string& text = drawable(given, scratch);
    applyFont();
    cairo_font_extents_t fe;
    cairo_font_extents(mCr, &fe);
    cairo_text_extents_t te;
    cairo_text_extents(mCr, text.c_str(), &te);
    double x = r.left;
    // Alignment uses the text's advance. For example, a 100-pixel-wide rectangle and an advance of
    // 40 give x = left + 30 when centred.
    if (align == kCenterText)
        x = r.left + (r.width() - te.x_advance) / 2.0;
    else if (align == kRightText)
        x = r.right - te.x_advance;
    // The baseline centres the ascent-to-descent box. For example, a height of 20, ascent 11 and
    // descent 3 give y = top + 14.
    double y = r.top + (r.height() + fe.ascent - fe.descent) / 2.0;
    cairo_save(mCr);
    // Smoothing for text is set inside the save, so the restore below returns the context to
    // unsmoothed shapes.
    cairo_set_antialias(mCr, CAIRO_ANTIALIAS_DEFAULT);
    applyColor(mFontColor);
    cairo_move_to(mCr, std::round(x), std::round(y));
    cairo_show_text(mCr, text.c_str());
    // Clears the current point that show_text leaves behind, so the next path does not start from
    // the end of the text.
    cairo_new_path(mCr);
    cairo_restore(mCr);
}

int CDrawContext::getStringWidth(const std::string& given)
{
    if (given.empty())
        return 0;
    std::string scratch;
    const std::string& text = drawable(given, scratch);
    applyFont();
    cairo_text_extents_t te;
    cairo_text_extents(mCr, text.c_str(), &te);
    return static_cast<int>(std::lround(te.x_advance));
}

void CDrawContext::saveState()
{
    cairo_save(mCr);
}

void CDrawContext::restoreState()
{
    cairo_restore(mCr);
}

void CDrawContext::clipRect(const CRect& r0)
{
    CRect r = r0;
    r.normalize();
    cairo_rectangle(mCr, r.left, r.top, r.width(), r.height());
    cairo_clip(mCr);
}

CRect CDrawContext::getClipRect() const
{
    double x1, y1, x2, y2;
    cairo_clip_extents(mCr, &x1, &y1, &x2, &y2);
    // floor and ceil widen the clip extents, so the rectangle covers every pixel the clip touches
    // even partly.
    return {static_cast<int>(std::floor(x1)), static_cast<int>(std::floor(y1)),
            static_cast<int>(std::ceil(x2)), static_cast<int>(std::ceil(y2))};
}

void CDrawContext::translate(int dx, int dy)
{
    cairo_translate(mCr, dx, dy);
}

// --- COffscreenContext ---

cairo_t* COffscreenContext::makeContext(cairo_surface_t* s)
{
    return cairo_create(s);
}

COffscreenContext::COffscreenContext(int width, int height)
    : CDrawContext(makeContext(
          cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, width), std::max(1, height)))),
      mWidth(std::max(1, width)), mHeight(std::max(1, height)), mSurface(cairo_get_target(mCr))
{
}

COffscreenContext::~COffscreenContext()
{
    // The context goes first. Then the reference that cairo_image_surface_create gave is dropped.
    cairo_destroy(mCr);
    cairo_surface_destroy(mSurface);
}

uint32_t COffscreenContext::getPixel(int x, int y)
{
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        return 0;
    // Flushing makes pending drawing reach the image memory before it is read.
    cairo_surface_flush(mSurface);
    const unsigned char* data = cairo_image_surface_get_data(mSurface);
    if (!data)
        return 0;
    int stride = cairo_image_surface_get_stride(mSurface);
    // Rows lie stride bytes apart, with 4 bytes per ARGB32 pixel, read as one native 32-bit word.
    return *reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride +
                                              static_cast<size_t>(x) * 4);
}

CColor COffscreenContext::getColor(int x, int y)
{
    uint32_t p = getPixel(x, y);
    // Alpha is the top byte, then red, green and blue. For example, 0x80FF0000 gives red 255 and
    // alpha 128.
    return {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p),
            static_cast<uint8_t>(p >> 24)};
}

bool COffscreenContext::writePng(const std::string& path)
{
    cairo_surface_flush(mSurface);
    return cairo_surface_write_to_png(mSurface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}
