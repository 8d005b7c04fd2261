#include "workbench/shell/CanvasGeometry.h"

#include <algorithm>

namespace canvas
{

int moduleWidth(int params)
{
    return params > 0 ? 110 : 80;
}

int moduleWidth(int params, int pairedNames)
{
    // An input's name starts 11 pixels in from the box's left edge and an
    // output's ends 12 pixels in from its right edge.
    const int needed = pairedNames > 0 ? pairedNames + 11 + 12 + kPinNameGap : 0;
    return std::max(moduleWidth(params), needed);
}

int paramValueColumn(int nameWidth)
{
    return std::max(kParamValueLeft, kParamNameLeft + nameWidth + kParamTextGap);
}

ParamRowPlaces paramRowPlaces(int boxWidth, int column, int valueWidth)
{
    const int valueLeft = std::max(kParamNameLeft, std::min(column, boxWidth - kTextRightGap - valueWidth));
    return {valueLeft, std::max(0, valueLeft - kParamTextGap - kParamNameLeft)};
}

int moduleHeight(int params, int inputs, int outputs)
{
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

int snapToGrid(int v)
{
    return v / kGrid * kGrid; // integer division truncates toward zero
}

Point draggedPosition(Point start, int dx, int dy, bool snap)
{
    Point p{std::max(0, start.x + dx), std::max(0, start.y + dy)};
    if (snap)
        p = {snapToGrid(p.x), snapToGrid(p.y)};
    return p;
}

float draggedValue(float start, float min, float max, int dy, bool fine)
{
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
    if (t.x > s.x)
    {
        const int d = (t.x - s.x) / 3;
        return {s, {s.x + d, s.y}, {t.x - d, t.y}, t};
    }
    const int sp = spacing;
    int y1 = 0, y2 = 0;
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

} // namespace canvas
