// Points, rectangles and colours of the panel kit.
//
// Rectangles are half-open in the usual way of pixel grids: (left, top) is
// the first pixel inside, (right, bottom) the first pixel outside, so a
// rectangle (0, 0, 40, 20) covers 40 x 20 pixels.
#pragma once

#include <algorithm>
#include <cstdint>

// A point in pixels.
struct CPoint
{
    int x = 0;
    int y = 0;

    constexpr CPoint() = default;
    constexpr CPoint(int px, int py) : x(px), y(py) {}

    constexpr CPoint& offset(int dx, int dy)
    {
        x += dx;
        y += dy;
        return *this;
    }
    constexpr bool operator==(const CPoint&) const = default;
};

// A rectangle in pixels (left and top inside, right and bottom outside).
struct CRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    // A rectangle of the given size with its top-left corner at the point.
    constexpr CRect(CPoint origin, int width, int height)
        : left(origin.x), top(origin.y), right(origin.x + width), bottom(origin.y + height)
    {
    }

    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr int getWidth() const { return width(); }
    constexpr int getHeight() const { return height(); }
    constexpr CPoint topLeft() const { return {left, top}; }
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }

    constexpr CRect& setWidth(int w)
    {
        right = left + w;
        return *this;
    }
    constexpr CRect& setHeight(int h)
    {
        bottom = top + h;
        return *this;
    }
    constexpr CRect& offset(int dx, int dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    // Moves the top-left corner to (x, y), keeping the size.
    constexpr CRect& moveTo(int x, int y) { return offset(x - left, y - top); }
    constexpr CRect& inset(int dx, int dy)
    {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    // Left <= right and top <= bottom (a band drawn up or leftwards).
    constexpr CRect& normalize()
    {
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
        return *this;
    }
    // The point lies inside (left and top edges in, right and bottom out).
    constexpr bool pointInside(const CPoint& p) const
    {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    // The two rectangles share at least one pixel.
    constexpr bool rectOverlap(const CRect& r) const
    {
        return left < r.right && r.left < right && top < r.bottom && r.top < bottom;
    }
    // Clips this rectangle to r (empty when they do not overlap).
    constexpr CRect& bound(const CRect& r)
    {
        left = std::max(left, r.left);
        top = std::max(top, r.top);
        right = std::max(left, std::min(right, r.right));
        bottom = std::max(top, std::min(bottom, r.bottom));
        return *this;
    }
    // Grows this rectangle to cover r too (an empty rectangle takes r).
    constexpr CRect& unite(const CRect& r)
    {
        if (r.isEmpty())
            return *this;
        if (isEmpty())
            return *this = r;
        left = std::min(left, r.left);
        top = std::min(top, r.top);
        right = std::max(right, r.right);
        bottom = std::max(bottom, r.bottom);
        return *this;
    }
    constexpr bool operator==(const CRect&) const = default;
};

// A colour with straight (not premultiplied) alpha, 255 = opaque.
struct CColor
{
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;

    constexpr bool operator==(const CColor&) const = default;
};

constexpr CColor kBlackCColor{0, 0, 0, 255};
constexpr CColor kWhiteCColor{255, 255, 255, 255};
constexpr CColor kGreyCColor{127, 127, 127, 255};
constexpr CColor kRedCColor{255, 0, 0, 255};
constexpr CColor kGreenCColor{0, 255, 0, 255};
constexpr CColor kBlueCColor{0, 0, 255, 255};
constexpr CColor kYellowCColor{255, 255, 0, 255};
constexpr CColor kTransparentCColor{0, 0, 0, 0};
