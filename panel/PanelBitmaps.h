// Panel graphics: the bitmap class of the front panel, which also reads BMP
// files and knows how many filmstrip frames it holds, and the process-wide
// cache of control graphics.
//
// A filmstrip holds its frames side by side, left to right: frame width =
// bitmap width / frames, frame height = bitmap height. The frame count is
// part of the file name: the three characters before the extension
// ("knob-060.bmp" has 60 frames).
#pragma once

#include "platform/kit/CBitmap.h"

#include <memory>
#include <string>

class CBitmapEx : public CBitmap
{
  public:
    CBitmapEx() = default;
    ~CBitmapEx() override = default;

    // A path with ".png" anywhere in it is read as PNG (drawn with its alpha
    // channel); anything else as BMP, drawn opaque with black as the
    // transparent colour. False when the file cannot be read or decoded.
    bool loadFromFile(const std::string& path) override;

    // Filmstrip frames in the bitmap (1 unless the cache set it).
    int frames = 1;
    // True after a BMP file was read.
    bool loadedFromFile = false;
};

// The frame count written in a graphic's name: the three characters before a
// four-character extension, read as a decimal number the way "%d" reads it
// ("knob-6x0.bmp" gives 6). 0 when they hold no number, the number is not
// positive, or the name is too short to have them.
int filmstripFrameCount(const std::string& name);

// The control graphic of that name (relative to the Graphics folder, sub-
// folders searched), with its frame count, frame width and height. Read from
// disk once per process and then shared from the cache (exact, case-sensitive
// names; never emptied). A name without a frame count shows the "Error"
// notice; a missing or unreadable file gives none without a message (the
// caller falls back to its default graphic). GUI thread only.
std::shared_ptr<CBitmapEx> getFilmstripBitmap(const std::string& name, int& frames, int& frameWidth,
                                              int& height);

// The cache entry count, for tests and diagnostics.
size_t filmstripCacheSize();
