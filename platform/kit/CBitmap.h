// Bitmaps of the panel kit: pixels with premultiplied alpha, drawn either
// with their alpha channel or with one colour keyed out.
#pragma once

#include "platform/kit/KitGeometry.h"

#include <cairo.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CDrawContext;

// A decoded image: width x height pixels, rows top to bottom, each pixel
// 0xAARRGGBB with the colour already multiplied by alpha.
struct KitImage
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// Images larger than this on either side are refused by the decoders, and so
// is a file larger than kMaxImageFileBytes: panel graphics are far smaller,
// and a damaged header must not make us allocate gigabytes.
constexpr int kMaxImageSide = 16384;
constexpr size_t kMaxImagePixels = size_t(1) << 26;
constexpr size_t kMaxImageFileBytes = size_t(256) << 20;

// Reads a whole file into the buffer ("rb"); false when it cannot be opened or
// read, or is larger than kMaxImageFileBytes.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& buffer);

// Decodes a PNG file held in memory. Palette, grey, grey + alpha, RGB and RGBA
// at every bit depth; a transparency chunk becomes alpha, otherwise pixels are
// opaque; 16-bit samples keep their high byte. Each colour is premultiplied as
// (colour x alpha) >> 8 (alpha 0 clears the pixel). False, with a reason, for
// anything damaged or too large; out is then empty.
bool decodePng(const uint8_t* data, size_t size, KitImage& out, std::string* error = nullptr);

class CBitmap
{
  public:
    CBitmap();
    // A blank (transparent black) bitmap of the size.
    CBitmap(int width, int height);
    virtual ~CBitmap();
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    // Reads a PNG file into the bitmap, replacing what it held, and clears the
    // opaque flag (drawn with its alpha channel). False when the file cannot
    // be read or decoded; the bitmap is then empty.
    virtual bool loadFromFile(const std::string& path);

    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }
    bool isLoaded() const { return mWidth > 0 && mHeight > 0; }

    // Replaces the pixels (premultiplied 0xAARRGGBB, rows top to bottom); a
    // vector of the wrong length empties the bitmap.
    void setPixels(int width, int height, std::vector<uint32_t> pixels);
    void setImage(KitImage image) { setPixels(image.width, image.height, std::move(image.pixels)); }
    const std::vector<uint32_t>& getPixels() const { return mPixels; }
    // One pixel (0 outside the bitmap).
    uint32_t getPixel(int x, int y) const;
    // Forgets the image (0 x 0).
    void clear();

    // Opaque: drawn with the transparent colour keyed out and alpha ignored
    // (the BMP graphics); not opaque: drawn with per-pixel alpha (PNG).
    void setOpaque(bool opaque) { mOpaque = opaque; }
    bool isOpaque() const { return mOpaque; }
    void setTransparentColor(CColor c);
    CColor getTransparentColor() const { return mTransparentColor; }

    // Draws the part of the bitmap that starts at offset into dest (clipped to
    // dest), every pixel as it is: the whole picture, keyed colour included.
    void draw(CDrawContext* context, const CRect& dest, CPoint offset = {});
    // The same with transparency: the transparent colour keyed out for an
    // opaque bitmap, per-pixel alpha otherwise.
    void drawTransparent(CDrawContext* context, const CRect& dest, CPoint offset = {});
    // With per-pixel alpha, and the whole picture faded to alpha / 255.
    void drawAlphaBlend(CDrawContext* context, const CRect& dest, CPoint offset, uint8_t alpha);

  private:
    void dropSurfaces();
    cairo_surface_t* plainSurface();
    cairo_surface_t* keyedSurface();
    void paint(CDrawContext* context, cairo_surface_t* s, const CRect& dest, CPoint offset, double alpha);

    int mWidth = 0;
    int mHeight = 0;
    std::vector<uint32_t> mPixels;
    bool mOpaque = false;
    CColor mTransparentColor = kBlackCColor;
    cairo_surface_t* mPlain = nullptr;
    cairo_surface_t* mKeyed = nullptr;
    std::vector<uint32_t> mKeyedPixels;
};
