// Kit bitmaps: PNG reading through libpng, and drawing through cairo.
#include "platform/kit/CBitmap.h"

#include "platform/kit/CDrawContext.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

// Works out the size by seeking to the end and reading the position back. Any failure empties the
// buffer. An empty file succeeds with an empty buffer, which decodePng then refuses as shorter
// than a PNG signature.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& buffer)
{
    buffer.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bool ok = false;
    if (std::fseek(f, 0, SEEK_END) == 0)
    {
        long size = std::ftell(f);
        // ftell gives -1 on failure, which the size >= 0 test catches. The file must be rewound
        // before the read.
        if (size >= 0 && static_cast<size_t>(size) <= kMaxImageFileBytes && std::fseek(f, 0, SEEK_SET) == 0)
        {
            buffer.resize(static_cast<size_t>(size));
            // A zero-byte file skips fread entirely.
            ok = size == 0 || std::fread(buffer.data(), 1, buffer.size(), f) == buffer.size();
        }
    }
    std::fclose(f);
    // A short read must not leave a half-filled buffer behind.
    if (!ok)
        buffer.clear();
    return ok;
}

// ---------------------------------------------------------------------------
// PNG decoding
// ---------------------------------------------------------------------------

namespace
{
// The memory the decoder reads from.
struct PngSource
{
    const uint8_t* data;
    // The read cursor; pngRead keeps it at or below size.
    size_t pos;
    size_t size;
};

void pngRead(png_structp png, png_bytep out, png_size_t n)
{
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    // A request past the end is a truncated file: stop decoding rather than
    // hand the decoder bytes that were never read.
    if (n > src->size - src->pos)
        png_error(png, "the file ends too early");
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
}

// The message goes into the std::string that decodePngRaw passed as libpng's error pointer.
// png_longjmp then jumps back to its setjmp, so this never returns.
void pngError(png_structp png, png_const_charp msg)
{
    if (auto* err = static_cast<std::string*>(png_get_error_ptr(png)))
        err->assign(msg ? msg : "damaged PNG file");
    png_longjmp(png, 1);
}

// Warnings are dropped; decoding goes on.
void pngWarning(png_structp, png_const_charp) {}

// Premultiplies every pixel: alpha 0 clears it, otherwise each colour byte
// becomes (byte x alpha) >> 8, as the panel graphics were always drawn.
void premultiply(std::vector<uint32_t>& pixels)
{
    for (uint32_t& p : pixels)
    {
        // Example: 0x80FF4020 has a = 128, so r = (255 x 128) >> 8 = 127, g = 32 and b = 16,
        // giving 0x807F2010.
        uint32_t a = p >> 24;
        if (a == 0)
        {
            p = 0;
            continue;
        }
        uint32_t r = (((p >> 16) & 0xFF) * a) >> 8;
        uint32_t g = (((p >> 8) & 0xFF) * a) >> 8;
        uint32_t b = ((p & 0xFF) * a) >> 8;
        p = (a << 24) | (r << 16) | (g << 8) | b;
    }
}

// The libpng part. Nothing with a destructor lives in this frame after
// setjmp; the pixels are reached through out, which outlives the jump.
bool decodePngRaw(const uint8_t* data, size_t size, KitImage* out, std::string* err)
{
    PngSource src{data, 0, size};
    // err becomes the error pointer that pngError writes its message into.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, err, pngError, pngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // It is volatile so that its value survives the longjmp back into this frame.
    volatile bool rowsRead = false;
    // setjmp returns nonzero only when pngError jumps here. It is the single cleanup path for
    // every libpng failure after this point.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        // A complaint after the last row (a missing end chunk) keeps the picture.
        if (rowsRead)
            return true;
        // A failed decode must not leave rows from before the error.
        out->pixels.clear();
        out->width = out->height = 0;
        return false;
    }
    // libpng reads from the memory buffer through pngRead instead of from a FILE.
    png_set_read_fn(png, &src, pngRead);
    // A header wider or taller than kMaxImageSide makes png_read_info raise an error.
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    // Any single chunk allocation is capped at 8 MiB (8 << 20).
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);

    png_uint_32 w = 0, h = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    // The product is taken in size_t so it cannot wrap. Example: 16384 x 16384 = 268,435,456
    // pixels is refused against the 67,108,864 limit (1 << 26), even though each side passes the
    // side limit.
    if (w == 0 || h == 0 || static_cast<size_t>(w) * h > kMaxImagePixels)
        png_error(png, "image too large");

    // Everything becomes 8-bit BGRA, the order of the kit's pixels.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    else
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Only the high byte of each 16-bit sample is kept.
    if (bitDepth == 16)
        png_set_strip_16(png);
    // Palette images expand to RGB like true-colour ones, so they are swapped
    // too (left unswapped, red and blue would trade places).
    png_set_bgr(png);
    // This is 7 for an Adam7-interlaced image and 1 otherwise. On every pass each row is read into
    // the same buffer, where libpng merges that pass's pixels into what is already there.
    int passes = png_set_interlace_handling(png);
    // The transforms only take effect in the row size after this update.
    png_read_update_info(png, info);
    // Each row must be exactly w x 4 bytes to fill one row of uint32_t pixels. The bytes are
    // stored B, G, R, A, which a little-endian uint32_t reads as 0xAARRGGBB.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4)
        png_error(png, "unexpected pixel layout");

    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
    out->pixels.assign(static_cast<size_t>(w) * h, 0);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < h; ++y)
            png_read_row(png, reinterpret_cast<png_bytep>(out->pixels.data() + static_cast<size_t>(y) * w),
                         nullptr);
    // This is set only after the last row. An error raised by png_read_end (for example a missing
    // end chunk) then keeps the picture.
    rowsRead = true;
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}
} // namespace

bool decodePng(const uint8_t* data, size_t size, KitImage& out, std::string* error)
{
    // out is reset first, so every failure path leaves it empty.
    out = KitImage{};
    std::string err;
    // png_sig_cmp needs the full 8-byte signature, so shorter input is refused before libpng is
    // set up.
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0)
    {
        if (error)
            *error = "not a PNG file";
        return false;
    }
    if (!decodePngRaw(data, size, &out, &err))
    {
        out = KitImage{};
        if (error)
            *error = err.empty() ? "damaged PNG file" : err;
        return false;
    }
    // Only a successful decode is premultiplied.
    premultiply(out.pixels);
    return true;
}

// ---------------------------------------------------------------------------
// CBitmap
// ---------------------------------------------------------------------------

CBitmap::CBitmap() = default;

CBitmap::CBitmap(int width, int height)
{
    // A size outside 1..kMaxImageSide leaves the bitmap empty (0 x 0). The zeroed pixels are
    // transparent black.
    if (width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide)
        setPixels(width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, 0));
}

CBitmap::~CBitmap()
{
    // The cairo surfaces point into the pixel vectors, so they are destroyed here, before the
    // vectors are freed.
    dropSurfaces();
}

bool CBitmap::loadFromFile(const std::string& path)
{
    // The bitmap is emptied first, so a failed read or decode leaves it empty. mOpaque is reset
    // only on the success path below.
    clear();
    std::vector<uint8_t> buffer;
    if (!readWholeFile(path, buffer))
        return false;
    KitImage image;
    if (!decodePng(buffer.data(), buffer.size(), image))
        return false;
    setImage(std::move(image));
    mOpaque = false;
    return true;
}

void CBitmap::setPixels(int width, int height, std::vector<uint32_t> pixels)
{
    // Both surfaces wrap the current pixel buffers, and the move below replaces mPixels' buffer.
    // They must therefore go first.
    dropSurfaces();
    // Example: width 4 and height 3 need exactly 12 pixels; any other count empties the bitmap.
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height)
    {
        mWidth = mHeight = 0;
        mPixels.clear();
        return;
    }
    mWidth = width;
    mHeight = height;
    mPixels = std::move(pixels);
}

uint32_t CBitmap::getPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        return 0;
    // The index is computed in size_t, so y x mWidth cannot overflow int.
    return mPixels[static_cast<size_t>(y) * mWidth + x];
}

void CBitmap::clear()
{
    setPixels(0, 0, {});
}

void CBitmap::setTransparentColor(CColor c)
{
    // Only the keyed surface depends on the key colour. It is dropped when the colour actually
    // changes, and keyedSurface rebuilds it lazily. The plain surface stays.
    if (!(c == mTransparentColor) && mKeyed)
    {
        cairo_surface_destroy(mKeyed);
        mKeyed = nullptr;
    }
    mTransparentColor = c;
}

void CBitmap::dropSurfaces()
{
    if (mPlain)
        cairo_surface_destroy(mPlain);
    if (mKeyed)
        cairo_surface_destroy(mKeyed);
    mPlain = mKeyed = nullptr;
}

cairo_surface_t* CBitmap::plainSurface()
{
    if (!isLoaded())
        return nullptr;
    // Built once and cached. It wraps mPixels without copying, with a stride of mWidth x 4 bytes.
    // Cairo's ARGB32 is premultiplied native 32-bit pixels, the same form setPixels stores.
    if (!mPlain)
        mPlain = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(mPixels.data()),
                                                     CAIRO_FORMAT_ARGB32, mWidth, mHeight, mWidth * 4);
    return mPlain;
}

cairo_surface_t* CBitmap::keyedSurface()
{
    if (!isLoaded())
        return nullptr;
    if (!mKeyed)
    {
        // Keyed drawing ignores alpha: every pixel but the key colour is solid.
        uint32_t key = (uint32_t(mTransparentColor.red) << 16) | (uint32_t(mTransparentColor.green) << 8) |
                       mTransparentColor.blue;
        // This resize runs only while no keyed surface exists, so the buffer never moves under a
        // live surface.
        mKeyedPixels.resize(mPixels.size());
        for (size_t i = 0; i < mPixels.size(); ++i)
        {
            uint32_t rgb = mPixels[i] & 0xFFFFFF;
            // Example: with a black key, 0x00000000 stays 0 (clear) and 0x80102030 becomes
            // 0xFF102030 (solid).
            mKeyedPixels[i] = rgb == key ? 0 : (0xFF000000u | rgb);
        }
        mKeyed = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(mKeyedPixels.data()),
                                                     CAIRO_FORMAT_ARGB32, mWidth, mHeight, mWidth * 4);
    }
    return mKeyed;
}

void CBitmap::paint(CDrawContext* context, cairo_surface_t* s, const CRect& dest, CPoint offset, double alpha)
{
    if (!context || !s || dest.isEmpty())
        return;
    cairo_t* cr = context->getCairo();
    // save/restore keeps the clip from leaking into the caller's later drawing.
    cairo_save(cr);
    cairo_rectangle(cr, dest.left, dest.top, dest.width(), dest.height());
    cairo_clip(cr);
    // The surface origin is shifted so the bitmap point at offset lands on dest's top-left corner.
    // Example: dest top-left (10, 20) with offset (0, 30) places the origin at (10, -10), so
    // bitmap row 30 appears at y = 20.
    cairo_set_source_surface(cr, s, dest.left - offset.x, dest.top - offset.y);
    // Nearest filtering copies pixels without smoothing.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    if (alpha >= 1.0)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

void CBitmap::draw(CDrawContext* context, const CRect& dest, CPoint offset)
{
    paint(context, plainSurface(), dest, offset, 1.0);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& dest, CPoint offset)
{
    // An opaque bitmap keys out the transparent colour; otherwise per-pixel alpha is used.
    paint(context, mOpaque ? keyedSurface() : plainSurface(), dest, offset, 1.0);
}

void CBitmap::drawAlphaBlend(CDrawContext* context, const CRect& dest, CPoint offset, uint8_t alpha)
{
    // Example: alpha 128 paints at 128 / 255, about 0.502.
    paint(context, plainSurface(), dest, offset, alpha / 255.0);
}
