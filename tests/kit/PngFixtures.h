// Small PNG files made in memory for the image tests (libpng's writer).
#pragma once

#include <cstdint>
#include <png.h>
#include <utility>
#include <vector>

// The defaults describe a 1 x 1, 8-bit RGB image; rows must hold at least height times libpng's
// row size in bytes.
struct PngSpec
{
    PngSpec() = default;
    PngSpec(int w, int h, int type, int depth, bool interlace, std::vector<uint8_t> data)
        : width(w), height(h), colorType(type), bitDepth(depth), interlaced(interlace), rows(std::move(data))
    {
    }

    int width = 1;
    int height = 1;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    // Packed rows as libpng expects them for the colour type and depth.
    std::vector<uint8_t> rows;
    std::vector<png_color> palette;
    std::vector<uint8_t> trnsAlpha; // palette transparency
    bool hasTrnsColor = false;      // grey / RGB transparency
    png_color_16 trnsColor{};
};

inline std::vector<uint8_t> encodePng(const PngSpec& spec)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any write error; the half-built structs are freed and an empty
    // vector is returned, so callers see failure as an empty result.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // Every chunk libpng produces is appended to out, reached through the io pointer; no flush
    // callback is given.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n)
        {
            auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty())
        png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    if (!spec.trnsAlpha.empty())
        png_set_tRNS(png, info, spec.trnsAlpha.data(), static_cast<int>(spec.trnsAlpha.size()), nullptr);
    if (spec.hasTrnsColor)
    {
        png_color_16 c = spec.trnsColor;
        png_set_tRNS(png, info, nullptr, 0, &c);
    }
    png_write_info(png, info);
    // libpng works out the row size from the IHDR: for example, width 3 in 8-bit RGB gives 9
    // bytes, so row y starts at offset y * 9.
    size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rowPtrs;
    for (int y = 0; y < spec.height; ++y)
        rowPtrs.push_back(const_cast<png_bytep>(spec.rows.data() + y * rowBytes));
    // png_write_image takes full rows and runs the Adam7 passes itself when the image is
    // interlaced.
    png_write_image(png, rowPtrs.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
