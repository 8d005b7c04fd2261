// The algorithm canvas's arithmetic: module box sizes and row positions,
// the hit rectangle, wire routes, snapping and value drags. Plain functions,
// so that they can be checked without a window.
#pragma once

#include <vector>

namespace canvas
{

struct Point
{
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// A view's rectangle; its right and bottom edges belong to it.
struct Rect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool contains(int px, int py) const { return x <= px && px <= x + width && y <= py && py <= y + height; }
};

inline constexpr int kRowHeight = 13;
inline constexpr int kParamRowWidth = 120;
inline constexpr int kPinRowHeight = 12;
inline constexpr int kPinStartWidth = 100;
inline constexpr int kTitleHeight = 21;
inline constexpr int kExtentMargin = 40;
inline constexpr int kGrid = 5;

// 110 with parameter rows, 80 without. No name or value changes it: a text
// too wide for its room in the box is shortened instead.
int moduleWidth(int params);
// The gap kept between an input's name and the output's name in one row.
inline constexpr int kPinNameGap = 6;
// An input's name starts this far in from the box's left edge; an output's
// ends this far in from its right edge (its marker sits on the edge).
inline constexpr int kPinInputNameLeft = 11;
inline constexpr int kPinOutputNameRight = 12;
// The room each name of one pin row gets in a box of that width, for names
// inputWidth and outputWidth wide (negative: the row holds no such pin). A
// lone input's name may run up to kTextRightGap inside the right edge, a
// lone output's back to kParamNameLeft. Two names that fit together keep
// their widths; otherwise the narrower keeps its own width up to half the
// shared room and the other gets the rest (a longer name is shortened).
struct PinNameRooms
{
    int input = 0;
    int output = 0;
    bool operator==(const PinNameRooms&) const = default;
};
PinNameRooms pinNameRooms(int boxWidth, int inputWidth, int outputWidth);
// Texts in a box (its title, its parameter rows' values) end at least this
// far inside its right edge.
inline constexpr int kTextRightGap = 4;
// A parameter row's texts, from the box's left edge: the name at 11, the
// value at the module's value column, 66 or further right so that it keeps a
// gap after the widest name of the module's rows (nameWidth). Neither
// depends on a value: the box keeps its width whatever its values show.
inline constexpr int kParamNameLeft = 11;
inline constexpr int kParamValueLeft = 66;
inline constexpr int kParamTextGap = 5;
int paramValueColumn(int nameWidth);
// A parameter row's name keeps at least this much room (or its own width
// when narrower), whatever the value: the row stays known by its name.
inline constexpr int kParamNameMinRoom = 30;
// Where one row's texts go in a box of that width: the value (valueWidth
// wide) at the column, or further left so that it ends kTextRightGap inside
// the box's right edge, but never so far that the name (nameWidth wide)
// keeps less than kParamNameMinRoom; the value gets the room up to that
// edge gap (valueRoom: a wider value is shortened to it), the name the room
// up to a gap before the value (nameRoom: a longer name is shortened).
struct ParamRowPlaces
{
    int valueLeft = 0;
    int valueRoom = 0;
    int nameRoom = 0;
    bool operator==(const ParamRowPlaces&) const = default;
};
ParamRowPlaces paramRowPlaces(int boxWidth, int column, int valueWidth, int nameWidth);
// 21, plus 13 per parameter row + 7, plus 13 per pin row + 8, where the pin
// rows are the larger of the input and output counts.
int moduleHeight(int params, int inputs, int outputs);
// The title bar's bypass button of a module at (x, y): where it is drawn
// and where a click toggles the bypass.
Rect bypassButton(int x, int y);
// Where the module's name starts in the title bar: right of the bypass
// button when the module has one.
Point titleOrigin(int x, int y, bool bypassButton);
// How wide the title may be in a box of that width: up to kTextRightGap
// inside the box's right edge, or 2 before a nested effect's icon.
int titleRoom(int width, bool bypassButton, bool nestedIcon);

// A box's top and bottom edges. A module at y is drawn as three boxes, each
// starting on the last line of the one above: the title bar, the parameter
// rows (when there are any) and the pin rows (when there are any).
struct Band
{
    int top = 0;
    int bottom = 0;
    bool operator==(const Band&) const = default;
};
Band titleBand(int y);
Band paramBand(int y, int params);
Band pinBand(int y, int params, int rows);

// The i-th parameter row's top-left corner for a module at (x, y).
Point paramRowOrigin(int x, int y, int i);
// The top of the first pin row.
int firstPinRowY(int y, int params);
// The k-th input row's origin; an output row's x for a pin view of that width.
Point inputRowOrigin(int x, int y, int params, int k);
Point outputRowOrigin(int x, int y, int params, int k, int moduleWidth, int pinWidth);

// Where wires attach to a module at (x, y) with that many parameter rows:
// the k-th input row (mono inputs first), the i-th parameter row, and the
// k-th output row (mono outputs first) of a box of that width, a stereo
// output's one pixel further right.
Point inputAnchor(int x, int y, int params, int k);
Point paramAnchor(int x, int y, int i);
Point outputAnchor(int x, int y, int params, int k, int moduleWidth, bool stereo);

// A coordinate on the 5-pixel grid, truncated toward zero.
int snapToGrid(int v);
// A module dragged by (dx, dy) from where it started: never left of or
// above 0, snapped when asked.
Point draggedPosition(Point start, int dx, int dy, bool snap);
// The value a parameter takes after a vertical drag (upward dy positive):
// 200 pixels span the range, 2000 with fine steps. Not clamped.
float draggedValue(float start, float min, float max, int dy, bool fine);
// True when r lies strictly inside the band spanned by two corners.
bool insideBand(const Rect& r, Point a, Point b);

// The points a wire passes from a source anchor to a target anchor. The
// distances above and below are from each anchor to its module's top and
// bottom edges; spacing is how far backward wires keep from the modules.
std::vector<Point> wireRoute(Point target, int aboveTarget, int belowTarget, Point source, int aboveSource,
                             int belowSource, int spacing);

// A point of a painted line, in fractions of a pixel.
struct PointF
{
    double x = 0.0;
    double y = 0.0;
};
// The line a wire is painted along, through its route's points: straight
// from point to point, or curved (curvy), where each inner point of the
// route bends the line by a quadratic curve from the middle of the leg
// before it to the middle of the leg after it, straight to the ends. The
// curves come in short straight pieces, at most kWirePiece long.
inline constexpr double kWirePiece = 3.0;
std::vector<PointF> wirePath(const std::vector<Point>& route, bool curvy);

} // namespace canvas
