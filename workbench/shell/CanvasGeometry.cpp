/*
 * Computes the algorithm canvas's layout in integer pixels from element counts and measured text
 * widths, keeping no state between calls. The height, the bands and the row origins build on one
 * another: every pin row and anchor goes through firstPinRowY, so changing one offset moves every
 * row below it. The text rooms shorten names and values to fit a box whose width depends only on
 * whether it has parameters. wireRoute yields a wire's corner points, and wirePath turns them into
 * a painted line, straight or curved.
 */
#include "workbench/shell/CanvasGeometry.h"

#include <algorithm>
#include <cmath>

namespace canvas
{

int moduleWidth(int params)
{
    return params > 0 ? 110 : 80;
}

PinNameRooms pinNameRooms(int boxWidth, int inputWidth, int outputWidth)
{
    const bool in = inputWidth >= 0, out = outputWidth >= 0;
    if (!out)
        return {in ? std::max(0, boxWidth - kPinInputNameLeft - kTextRightGap) : 0, 0};
    if (!in)
        return {0, std::max(0, boxWidth - kPinOutputNameRight - kParamNameLeft)};
    // Both names share the box minus both insets and the gap. For a 110 box that is 110 - 11 - 12
    // - 6 = 81.
    const int room = std::max(0, boxWidth - kPinInputNameLeft - kPinOutputNameRight - kPinNameGap);
    if (inputWidth + outputWidth <= room)
        return {inputWidth, outputWidth};
    // When the two names don't fit together: with room 81 and half 40, widths 30 and 60 give {30,
    // 51}, widths 60 and 30 give {51, 30}, and widths 50 and 50 give {40, 41}, so the odd pixel
    // goes to the output.
    const int half = room / 2;
    if (inputWidth <= half)
        return {inputWidth, room - inputWidth};
    if (outputWidth <= room - half)
        return {room - outputWidth, outputWidth};
    return {half, room - half};
}

int paramValueColumn(int nameWidth)
{
    // A widest name of 60 puts the column at 11 + 60 + 5 = 76. Names up to 50 wide leave it at 66.
    return std::max(kParamValueLeft, kParamNameLeft + nameWidth + kParamTextGap);
}

ParamRowPlaces paramRowPlaces(int boxWidth, int column, int valueWidth, int nameWidth)
{
    const int right = boxWidth - kTextRightGap;
    const int nameKept = std::min(std::max(0, nameWidth), kParamNameMinRoom);
    const int leftmost = nameKept > 0 ? kParamNameLeft + nameKept + kParamTextGap : kParamNameLeft;
    // Example: box 110, column 66, value 50 wide, name 40 wide. Then right is 106 and leftmost is
    // 46, and min(66, 56) gives valueLeft 56, valueRoom 50 and nameRoom 56 - 5 - 11 = 40. A value
    // too wide even at leftmost stays at leftmost and is shortened.
    const int valueLeft = std::max(leftmost, std::min(column, right - valueWidth));
    return {valueLeft, std::max(0, right - valueLeft),
            std::max(0, valueLeft - kParamTextGap - kParamNameLeft)};
}

int moduleHeight(int params, int inputs, int outputs)
{
    // Example: 2 params, 1 input, 3 outputs give 21 + 26 + 7 + 39 + 8 = 101.
    int h = kTitleHeight;
    if (params > 0)
        h += kRowHeight * params + 7;
    const int rows = std::max(inputs, outputs);
    if (rows > 0)
        h += kRowHeight * rows + 8;
    return h;
}

Rect bypassButton(int x, int y)
{
    return {x + 4, y + 7, 9, 9};
}

Point titleOrigin(int x, int y, bool bypassButton)
{
    return {x + (bypassButton ? 16 : 6), y + 4};
}

int titleRoom(int width, bool bypassButton, bool nestedIcon)
{
    // The icon is drawn 20 in from the right edge.
    const int right = nestedIcon ? width - 20 - 2 : width - kTextRightGap;
    // Width 110 with a bypass button and an icon gives 110 - 22 - 16 = 72. With neither it gives
    // 110 - 4 - 6 = 100.
    return std::max(0, right - titleOrigin(0, 0, bypassButton).x);
}

Band titleBand(int y)
{
    return {y, y + kTitleHeight + 1};
}

Band paramBand(int y, int params)
{
    const int top = titleBand(y).bottom - 1;
    return {top, top + kRowHeight * params + 8};
}

Band pinBand(int y, int params, int rows)
{
    const int top = params > 0 ? paramBand(y, params).bottom - 1 : titleBand(y).bottom - 1;
    return {top, top + kRowHeight * rows + 8};
}

Point paramRowOrigin(int x, int y, int i)
{
    return {x - 4, y + 28 + kRowHeight * i};
}

int firstPinRowY(int y, int params)
{
    // Parameter rows start at y + 28, 13 apart. The pin rows start 7 below where the next
    // parameter row would be (the 7 in moduleHeight), or at y + 28 when there are no parameters.
    return params > 0 ? y + 35 + kRowHeight * params : y + 28;
}

Point inputRowOrigin(int x, int y, int params, int k)
{
    return {x - 4, firstPinRowY(y, params) + kRowHeight * k};
}

Point outputRowOrigin(int x, int y, int params, int k, int width, int pinWidth)
{
    return {x + width - pinWidth + 5, firstPinRowY(y, params) + kRowHeight * k};
}

Point inputAnchor(int x, int y, int params, int k)
{
    const Point row = inputRowOrigin(x, y, params, k);
    return {row.x, row.y + 2};
}

Point paramAnchor(int x, int y, int i)
{
    const Point row = paramRowOrigin(x, y, i);
    return {row.x + 2, row.y + 2};
}

Point outputAnchor(int x, int y, int params, int k, int width, bool stereo)
{
    // The row is right-aligned: a label tw wide starts at x + width - tw - 8
    // and its row is tw + 15 wide; a mono anchor is its last pixel.
    return {x + width + 6 + (stereo ? 1 : 0), firstPinRowY(y, params) + kRowHeight * k + 2};
}

int snapToGrid(int v)
{
    return v / kGrid * kGrid; // integer division truncates toward zero
}

Point draggedPosition(Point start, int dx, int dy, bool snap)
{
    // Clamping before snapping keeps both coordinates non-negative, where truncation rounds down:
    // 13 snaps to 10, and -3 becomes 0.
    Point p{std::max(0, start.x + dx), std::max(0, start.y + dy)};
    if (snap)
        p = {snapToGrid(p.x), snapToGrid(p.y)};
    return p;
}

float draggedValue(float start, float min, float max, int dy, bool fine)
{
    // At 0.005 per pixel, 200 pixels cover max - min. A 0..1 range dragged 20 pixels gains 0.1, or
    // 0.01 with fine steps.
    float delta = (max - min) * 0.005f * static_cast<float>(dy);
    if (fine)
        delta *= 0.1f;
    return start + delta;
}

bool insideBand(const Rect& r, Point a, Point b)
{
    const int left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const int top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    return r.x > left && r.x + r.width < right && r.y > top && r.y + r.height < bottom;
}

std::vector<Point> wireRoute(Point t, int aboveT, int belowT, Point s, int aboveS, int belowS, int spacing)
{
    // A target right of the source gets a forward wire of four points, bending a third of the gap
    // in from each end. Source x 100 and target x 160 bend at 120 and 140.
    if (t.x > s.x)
    {
        const int d = (t.x - s.x) / 3;
        return {s, {s.x + d, s.y}, {t.x - d, t.y}, t};
    }
    const int sp = spacing;
    int y1 = 0, y2 = 0;
    // Separate levels are used only when the boxes leave two spacings between them. Otherwise one
    // shared level runs above both boxes (target higher) or below both, clearing each by spacing.
    if (t.y - aboveT > s.y + 2 * sp + belowS)
    {
        // The target sits below the source: leave downward, enter from above.
        y1 = s.y + sp + belowS;
        y2 = t.y - sp - aboveT;
    }
    else if (s.y - aboveS > t.y + 2 * sp + belowT)
    {
        y1 = s.y - sp - aboveS;
        y2 = t.y + sp + belowT;
    }
    else if (t.y < s.y)
        y1 = y2 = std::min(s.y - sp - aboveS, t.y - sp - aboveT);
    else
        y1 = y2 = std::max(s.y + sp + belowS, t.y + sp + belowT);
    return {s, {s.x + sp, s.y}, {s.x + sp, y1}, {t.x - sp, y2}, {t.x - sp, t.y}, t};
}

std::vector<PointF> wirePath(const std::vector<Point>& route, bool curvy)
{
    std::vector<PointF> path;
    auto f = [](Point p) { return PointF{double(p.x), double(p.y)}; };
    if (!curvy || route.size() < 3)
    {
        for (const Point& p : route)
            path.push_back(f(p));
        return path;
    }
    auto middle = [&](size_t i) {
        return PointF{(route[i].x + route[i + 1].x) / 2.0, (route[i].y + route[i + 1].y) / 2.0};
    };
    path.push_back(f(route.front()));
    PointF from = middle(0);
    path.push_back(from);
    for (size_t i = 1; i + 1 < route.size(); ++i)
    {
        const PointF bend = f(route[i]);
        const PointF to = middle(i);
        // Along the curve a step of 1/n covers at most 2/n of its longer leg.
        const double leg =
            std::max(std::hypot(bend.x - from.x, bend.y - from.y), std::hypot(to.x - bend.x, to.y - bend.y));
        // A longer leg of 9 pixels gives ceil(6) = 6 pieces. The minimum of one keeps a
        // zero-length bend in the path.
        const int pieces = std::max(1, int(std::ceil(2.0 * leg / kWirePiece)));
        for (int k = 1; k <= pieces; ++k)
        {
            const double t = double(k) / pieces, u = 1.0 - t;
            // A quadratic Bézier with the route point as control, so the line passes through the
            // leg middles and cuts the corner.
            path.push_back({u * u * from.x + 2 * u * t * bend.x + t * t * to.x,
                            u * u * from.y + 2 * u * t * bend.y + t * t * to.y});
        }
        from = to;
    }
    path.push_back(f(route.back()));
    return path;
}

} // namespace canvas
