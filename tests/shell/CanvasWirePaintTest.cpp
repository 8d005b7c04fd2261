// What the canvas paints for its wires, against the geometry that says
// where a wire passes: a paint of the whole canvas is recorded through a
// cairo script surface (the drawing the window's own cairo context gets),
// and every wire must be stroked along its own path, point for point, in
// its colour, with nothing of its pen's colour and width painted elsewhere.
#include "CanvasTestSupport.h"

#include "services/Preferences.h"
#include "workbench/shell/CanvasGeometry.h"

#include <algorithm>
#include <cairo-script.h>
#include <cairo.h>
#include <charconv>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>
#include <wx/dcgraph.h>
#include <wx/graphics.h>

using namespace canvastest;

// A namespace of its own: the program is compiled in batches of sources.
namespace wirepainttest
{

// One stroke of the recording: its path (m, l and c operations with their
// end points) and its pen.
struct RecordedStroke
{
    struct Op
    {
        char kind; // 'm' move, 'l' line, 'c' curve
        double x, y;
    };
    std::vector<Op> ops;
    double r = 0, g = 0, b = 0; // the source colour, 0 .. 1
    double width = 2.0;         // cairo's own default
};

cairo_status_t appendScript(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The canvas's paint of area, as a cairo script.
std::string recordPaint(CDspSW& canvas, const canvas::Rect& area)
{
    std::string script;
    cairo_device_t* device = cairo_script_create_for_stream(appendScript, &script);
    cairo_surface_t* surface =
        cairo_script_surface_create(device, CAIRO_CONTENT_COLOR, area.x + area.width, area.y + area.height);
    cairo_t* cr = cairo_create(surface);
    {
        wxGCDC dc(wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cr));
        canvas.PaintArea(dc, area);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    cairo_device_finish(device);
    cairo_device_destroy(device);
    return script;
}

// The strokes of a cairo script. Paths and pens are read from the
// operators that build them; everything else (fonts, images, strings) is
// passed over.
std::vector<RecordedStroke> strokesOf(const std::string& script)
{
    std::vector<RecordedStroke> strokes;
    std::istringstream in(script);
    std::string token;
    std::vector<double> numbers;
    RecordedStroke current;
    double pending[3] = {0, 0, 0};
    bool painted = false; // the path was painted: the next one starts afresh
    std::string skipTo;   // the end of a string or data block being passed over
    auto last = [&](size_t n) { return numbers.size() >= n; };
    auto at = [&](size_t fromEnd) { return numbers[numbers.size() - fromEnd]; };
    while (in >> token)
    {
        if (!skipTo.empty())
        {
            if (token.size() >= skipTo.size() &&
                token.compare(token.size() - skipTo.size(), skipTo.size(), skipTo) == 0)
                skipTo.clear();
            continue;
        }
        double x = 0;
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), x);
        if (error == std::errc() && end == token.data() + token.size())
        {
            numbers.push_back(x);
            continue;
        }
        for (const auto& [open, close] : {std::pair{"<~", "~>"}, std::pair{"<|", "|>"}, std::pair{"(", ")"}})
            if (token.rfind(open, 0) == 0 &&
                !(token.size() >= 2 * std::string(close).size() && token.ends_with(close)))
                skipTo = close;
        const auto startPath = [&]
        {
            if (painted)
                current.ops.clear();
            painted = false;
        };
        if (token == "n")
        {
            current.ops.clear();
            painted = false;
        }
        else if ((token == "m" || token == "l") && last(2))
        {
            startPath();
            current.ops.push_back({token[0], at(2), at(1)});
        }
        else if (token == "c" && last(6))
        {
            startPath();
            current.ops.push_back({'c', at(2), at(1)});
        }
        else if (token == "rgb" && last(3))
        {
            pending[0] = at(3), pending[1] = at(2), pending[2] = at(1);
        }
        else if (token == "rgba" && last(4))
        {
            pending[0] = at(4), pending[1] = at(3), pending[2] = at(2);
        }
        else if (token == "set-source")
        {
            current.r = pending[0], current.g = pending[1], current.b = pending[2];
        }
        else if (token == "set-line-width" && last(1))
        {
            current.width = at(1);
        }
        else if (token == "stroke" || token == "stroke+")
        {
            strokes.push_back(current);
            painted = true;
        }
        else if (token.rfind("fill", 0) == 0 || token.rfind("clip", 0) == 0 || token == "paint")
        {
            painted = true;
        }
        numbers.clear();
    }
    return strokes;
}

bool isColour(const RecordedStroke& s, CanvasColour c)
{
    return std::fabs(s.r * 255.0 - c.r) < 1.0 && std::fabs(s.g * 255.0 - c.g) < 1.0 &&
           std::fabs(s.b * 255.0 - c.b) < 1.0;
}

double distance(const RecordedStroke::Op& a, const canvas::PointF& p)
{
    return std::hypot(a.x - p.x, a.y - p.y);
}

// How far p lies from the segment a .. b.
double offSegment(const RecordedStroke::Op& a, const RecordedStroke::Op& b, const canvas::PointF& p)
{
    const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
    const double t =
        length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

// The stroke is the path's line: straight pieces through the path's points
// in their order, from its first to its last (cairo joins pieces that go on
// in one direction into one, and keeps points to 1/256 of a pixel).
bool followsPath(const RecordedStroke& s, const std::vector<canvas::PointF>& path)
{
    constexpr double kNear = 0.01;
    if (s.ops.size() < 2 || path.size() < 2 || s.ops.front().kind != 'm' ||
        distance(s.ops.front(), path.front()) > kNear)
        return false;
    size_t j = 0; // the path's point at the previous op
    for (size_t i = 1; i < s.ops.size(); ++i)
    {
        if (s.ops[i].kind != 'l')
            return false;
        size_t k = j + 1;
        while (k < path.size() && distance(s.ops[i], path[k]) > kNear)
            ++k;
        if (k == path.size())
            return false;
        for (size_t m = j + 1; m < k; ++m)
            if (offSegment(s.ops[i - 1], s.ops[i], path[m]) > kNear)
                return false;
        j = k;
    }
    return j + 1 == path.size();
}

std::string describe(const RecordedStroke& s)
{
    std::ostringstream out;
    for (const RecordedStroke::Op& op : s.ops)
        out << op.kind << '(' << op.x << ", " << op.y << ") ";
    return out.str();
}

TEST_F(CanvasTest, EveryWireIsPaintedAlongItsOwnPath)
{
    ADspModule* in = ofType(moduletype::kStereoAudioIn);
    ADspModule* stereo = add(moduletype::kVolumeSt, 250, 40);
    ADspModule* a = add(moduletype::kVolume, 60, 220);
    ADspModule* b = add(moduletype::kVolume, 260, 260);
    ADspModule* c = add(moduletype::kVolume, 460, 215);
    ADspModule* d = add(moduletype::kVolume, 300, 400);
    in->getStereoOutput(0)->connect(stereo->getStereoInput(0)); // a stereo wire
    a->getMonoOutput(0)->connect(b->getMonoInput(0));           // down to a lower row
    b->getMonoOutput(0)->connectParam(c->getParams().front());  // up to a parameter
    c->getMonoOutput(0)->connect(a->getMonoInput(0));           // a backward wire, around both
    d->getMonoOutput(0)->connect(d->getMonoInput(0));           // into itself
    for (const int spacing : {5, 12})
        for (const int curvy : {1, 0})
        {
            SCOPED_TRACE(std::string(curvy ? "curved" : "straight") + " wires, spacing " +
                         std::to_string(spacing));
            gAlgoCurvyPref = curvy; // as the preferences dialog sets them
            gAlgoSpacingPref = spacing;
            canvas()->SetAlgorithm(effect(), -1, -1);
            canvas()->Render();
            const std::vector<CanvasWire>& wires = canvas()->GetWires();
            ASSERT_EQ(wires.size(), 5u);
            const wxSize size = canvas()->GetVirtualSize();
            const std::vector<RecordedStroke> strokes =
                strokesOf(recordPaint(*canvas(), {0, 0, size.GetWidth(), size.GetHeight()}));
            ASSERT_FALSE(strokes.empty()) << "nothing recorded";
            for (const CanvasWire& w : wires)
            {
                SCOPED_TRACE("the wire from (" + std::to_string(w.route.front().x) + ", " +
                             std::to_string(w.route.front().y) + ")");
                // The line the geometry gives for the wire's route.
                const std::vector<canvas::PointF> path = canvas::wirePath(w.route, curvy != 0);
                int inColour = 0;
                bool found = false;
                std::string seen;
                for (const RecordedStroke& s : strokes)
                {
                    if (!isColour(s, w.colour) || s.width != 2.0)
                        continue;
                    ++inColour;
                    found = found || followsPath(s, path);
                    if (s.ops.size() > 1 && s.ops.front().x == path.front().x &&
                        s.ops.front().y == path.front().y)
                        seen = describe(s);
                }
                EXPECT_TRUE(found) << inColour << " strokes of its pen; from its start: " << seen;
            }
            // Nothing of a wire's pen is painted but the wires, and no wire bends
            // in curves of its own: the line is the path's straight pieces.
            int wirePens = 0;
            for (const RecordedStroke& s : strokes)
            {
                bool wirePen = false;
                for (const CanvasColour colour : {kMonoColour, kStereoColour, kParamColour})
                    wirePen = wirePen || (isColour(s, colour) && s.width == 2.0);
                if (!wirePen)
                    continue;
                ++wirePens;
                for (const RecordedStroke::Op& op : s.ops)
                    EXPECT_NE(op.kind, 'c') << "a curve piece the geometry does not have: " << describe(s);
            }
            EXPECT_EQ(wirePens, int(wires.size()));
        }
    gAlgoCurvyPref = 1;
    gAlgoSpacingPref = 5;
}

} // namespace wirepainttest
