// The one drawing surface of the panel kit: colours, lines, rectangles, text
// and clipping on a cairo context. Views draw in the coordinates of the
// container they sit in; containers move the origin for their children.
//
// Lines and shapes are drawn without anti-aliasing, on whole pixels, so that
// a panel looks the same on every host and tests can check pixels exactly.
#pragma once

#include "platform/kit/KitGeometry.h"

#include <cairo.h>
#include <memory>
#include <string>

enum CDrawStyle
{
    kDrawStroked = 0,
    kDrawFilled,
    kDrawFilledAndStroked,
};

enum CHoriTxtAlign
{
    kLeftText = 0,
    kCenterText,
    kRightText,
};

// The kit's font list, biggest to smallest; the index is what controls store.
enum CFont
{
    kSystemFont = 0,
    kNormalFontVeryBig,
    kNormalFontBig,
    kNormalFont,
    kNormalFontSmall,
    kNormalFontSmaller,
    kNormalFontVerySmall,
    kSymbolFont,
    kNumStandardFonts,
};

// Pixel size of a font of the list (an index out of the list gives kNormalFont's).
int kitFontSize(int font);

class CDrawContext
{
  public:
    // Draws on a cairo context owned by the caller (a window's paint, an image).
    explicit CDrawContext(cairo_t* cr);
    virtual ~CDrawContext();
    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    cairo_t* getCairo() const { return mCr; }

    void setFrameColor(CColor c) { mFrameColor = c; }
    CColor getFrameColor() const { return mFrameColor; }
    void setFillColor(CColor c) { mFillColor = c; }
    CColor getFillColor() const { return mFillColor; }
    void setFontColor(CColor c) { mFontColor = c; }
    CColor getFontColor() const { return mFontColor; }
    void setLineWidth(int w) { mLineWidth = w < 1 ? 1 : w; }
    int getLineWidth() const { return mLineWidth; }
    // A font of the kit's list; size 0 takes the list's size for it.
    void setFont(int font, int size = 0);
    int getFont() const { return mFont; }
    int getFontSize() const { return mFontSize; }

    // Lines in the frame colour, from pixel to pixel (both ends drawn).
    void moveTo(CPoint p) { mPen = p; }
    void lineTo(CPoint p);
    void drawLine(CPoint from, CPoint to);
    CPoint getPenPosition() const { return mPen; }

    // Stroked: a one-line frame on the rectangle's outermost pixels (its right
    // and bottom edges are the last pixels inside). Filled: every pixel inside.
    void drawRect(const CRect& r, CDrawStyle style = kDrawStroked);
    void fillRect(const CRect& r) { drawRect(r, kDrawFilled); }
    void drawEllipse(const CRect& r, CDrawStyle style = kDrawStroked);

    // Text in the font colour, vertically centred in the rectangle. A text
    // that is not UTF-8 is drawn and measured with its other bytes written
    // out ("Tim\xE9"), and leaves the context drawing as before.
    void drawString(const std::string& text, const CRect& r, CHoriTxtAlign align = kCenterText);
    // Width in pixels of the text in the current font.
    int getStringWidth(const std::string& text);

    // Clipping, in the current coordinates; states nest.
    void saveState();
    void restoreState();
    void clipRect(const CRect& r);
    CRect getClipRect() const;
    // Moves the origin (a container's children draw relative to it).
    void translate(int dx, int dy);

  protected:
    void applyColor(CColor c);
    void applyFont();

    cairo_t* mCr;
    CColor mFrameColor = kBlackCColor;
    CColor mFillColor = kWhiteCColor;
    CColor mFontColor = kBlackCColor;
    int mLineWidth = 1;
    int mFont = kNormalFont;
    int mFontSize = 12;
    CPoint mPen;
};

// A draw context on an image of its own: for drawing without a display and
// for reading back what was drawn. Starts transparent black.
class COffscreenContext : public CDrawContext
{
  public:
    COffscreenContext(int width, int height);
    ~COffscreenContext() override;

    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }
    // The pixel as premultiplied 0xAARRGGBB (0 outside the image).
    uint32_t getPixel(int x, int y);
    // The pixel's colour (premultiplied values, as stored).
    CColor getColor(int x, int y);
    cairo_surface_t* getSurface() const { return mSurface; }
    bool writePng(const std::string& path);

  private:
    static cairo_t* makeContext(cairo_surface_t* s);
    int mWidth;
    int mHeight;
    cairo_surface_t* mSurface;
};
