// Reading Windows BMP files, the format of most panel graphics.
#pragma once

#include "platform/kit/CBitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Decodes a BMP file held in memory: 1, 4 and 8 bits per pixel with a
// palette (grey pictures are palettes of greys), 16 bits (5-5-5, or masks),
// 24 bits, and 32 bits (the fourth byte is not used: BMP graphics are drawn
// with a colour key, never with alpha); rows stored bottom-up or top-down;
// Windows 3 headers and later, and the old OS/2 header. Every pixel comes out
// opaque. Compressed (RLE) files are refused. False, with a reason, for
// anything damaged or too large; out is then empty.
bool decodeBmp(const uint8_t* data, size_t size, KitImage& out, std::string* error = nullptr);
