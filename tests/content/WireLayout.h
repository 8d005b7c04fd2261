// An effect's boxes and wires as the canvas paints them, worked out from the
// effect alone with the canvas's own geometry (canvas::wireRoute and
// canvas::wirePath with the default wire style), and what makes a wire hard
// to follow: passing over a box or a pin it does not connect to, running
// behind its own box away from its pin, or running along another wire.
#pragma once

#include "engine/CompoundModule.h"
#include "engine/Params.h"
#include "workbench/shell/CanvasGeometry.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace wirelayout
{

// The default wire style: curves, 5 pixels around backward wires.
inline constexpr int kSpacing = 5;
inline constexpr bool kCurvy = true;

// A connector's disc: its centre and radius.
struct Disc
{
    canvas::PointF centre;
    double r = 0.0;
};

struct Box
{
    const ADspModule* module = nullptr;
    canvas::Rect rect;      // as drawn: the outlines reach one pixel past the size
    std::vector<Disc> pins; // every parameter and pin connector
};

struct Wire
{
    size_t source = 0, target = 0; // indices of their boxes
    std::string name;              // "Source.Out -> Target.In"
    canvas::Point start, end;
    std::vector<canvas::PointF> path;
};

struct Layout
{
    std::vector<Box> boxes;
    std::vector<Wire> wires;
};

namespace detail
{

template <class Pin> std::vector<Pin*> shown(const std::vector<Pin*>& pins)
{
    std::vector<Pin*> out;
    for (Pin* p : pins)
        if (!p->isHidden())
            out.push_back(p);
    return out;
}

template <class List, class Item> int indexIn(const List& list, const Item* item)
{
    const auto it = std::find(list.begin(), list.end(), item);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// A mono connector of radius 5 centred 4 right of and 2 below an anchor
// row's origin; a stereo one is two such discs 3 apart.
inline void addConnector(std::vector<Disc>& pins, int cx, int cy, bool stereo)
{
    if (!stereo)
    {
        pins.push_back({{double(cx), double(cy)}, 5.0});
        return;
    }
    // One disc spanning both (centres cx + 1 and cx - 2).
    pins.push_back({{cx - 0.5, double(cy)}, 6.5});
}

} // namespace detail

// The effect's visible modules and their wires, in the canvas's order.
inline Layout layoutOf(const CompoundModule& fx)
{
    using namespace canvas;
    Layout layout;
    struct Shown
    {
        const ADspModule* m;
        std::vector<ADspParam*> params;
        std::vector<InputPinM*> monoIns;
        std::vector<InputPinS*> stereoIns;
        std::vector<OutputPinM*> monoOuts;
        std::vector<OutputPinS*> stereoOuts;
        int width = 0;
    };
    std::vector<Shown> shown;
    for (const auto& child : fx.getChildren())
    {
        const ADspModule* m = child.get();
        if (!m->isVisible())
            continue;
        Shown s{m,
                detail::shown(m->getParams()),
                detail::shown(m->getMonoInputs()),
                detail::shown(m->getStereoInputs()),
                detail::shown(m->getMonoOutputs()),
                detail::shown(m->getStereoOutputs())};
        const int params = int(s.params.size());
        const int ins = int(s.monoIns.size() + s.stereoIns.size());
        const int outs = int(s.monoOuts.size() + s.stereoOuts.size());
        s.width = moduleWidth(params);
        Box box{m, {m->getX(), m->getY(), s.width + 1, moduleHeight(params, ins, outs) + 1}, {}};
        // Connectors in the order: parameters, inputs, outputs.
        for (int i = 0; i < params; ++i)
        {
            const Point a = paramAnchor(m->getX(), m->getY(), i);
            detail::addConnector(box.pins, a.x + 2, a.y + 2, false);
        }
        for (int k = 0; k < ins; ++k)
        {
            const Point a = inputAnchor(m->getX(), m->getY(), params, k);
            detail::addConnector(box.pins, a.x + 4, a.y + 2, k >= int(s.monoIns.size()));
        }
        for (int k = 0; k < outs; ++k)
        {
            const bool stereo = k >= int(s.monoOuts.size());
            const Point a = outputAnchor(m->getX(), m->getY(), params, k, s.width, stereo);
            detail::addConnector(box.pins, a.x - (stereo ? 6 : 5), a.y + 2, stereo);
        }
        layout.boxes.push_back(std::move(box));
        shown.push_back(std::move(s));
    }
    auto add = [&](size_t from, const std::string& out, Point s, size_t to, const std::string& in, Point t)
    {
        const Rect& src = layout.boxes[from].rect;
        const Rect& dst = layout.boxes[to].rect;
        // The distances to the boxes' edges (their size, not their outlines).
        const int srcBottom = src.y + src.height - 1, dstBottom = dst.y + dst.height - 1;
        Wire w{from,
               to,
               shown[from].m->getName() + "." + out + " -> " + shown[to].m->getName() + "." + in,
               s,
               t,
               wirePath(wireRoute(t, t.y - dst.y, dstBottom - t.y, s, s.y - src.y, srcBottom - s.y, kSpacing),
                        kCurvy)};
        layout.wires.push_back(std::move(w));
    };
    for (size_t from = 0; from < shown.size(); ++from)
    {
        const Shown& src = shown[from];
        const int x = src.m->getX(), y = src.m->getY(), params = int(src.params.size());
        for (size_t k = 0; k < src.monoOuts.size(); ++k)
        {
            const Point s = outputAnchor(x, y, params, int(k), src.width, false);
            for (InputPinM* target : src.monoOuts[k]->getConnections())
            {
                bool found = false;
                for (size_t to = 0; to < shown.size() && !found; ++to)
                {
                    const Shown& dst = shown[to];
                    const int dx = dst.m->getX(), dy = dst.m->getY(), dp = int(dst.params.size());
                    if (const int i = detail::indexIn(dst.monoIns, target); i >= 0)
                    {
                        add(from, src.monoOuts[k]->getName(), s, to, target->getName(),
                            inputAnchor(dx, dy, dp, i));
                        found = true;
                    }
                }
                for (size_t to = 0; to < shown.size() && !found; ++to)
                {
                    const Shown& dst = shown[to];
                    if (const int i = detail::indexIn(dst.params, static_cast<ADspParam*>(target)); i >= 0)
                    {
                        add(from, src.monoOuts[k]->getName(), s, to, target->getName(),
                            paramAnchor(dst.m->getX(), dst.m->getY(), i));
                        found = true;
                    }
                }
            }
        }
        for (size_t k = 0; k < src.stereoOuts.size(); ++k)
        {
            const int row = int(src.monoOuts.size() + k);
            const Point s = outputAnchor(x, y, params, row, src.width, true);
            for (InputPinS* target : src.stereoOuts[k]->getConnections())
                for (size_t to = 0; to < shown.size(); ++to)
                {
                    const Shown& dst = shown[to];
                    if (const int i = detail::indexIn(dst.stereoIns, target); i >= 0)
                    {
                        const int row = int(dst.monoIns.size()) + i;
                        add(from, src.stereoOuts[k]->getName(), s, to, target->getName(),
                            inputAnchor(dst.m->getX(), dst.m->getY(), int(dst.params.size()), row));
                        break;
                    }
                }
        }
    }
    return layout;
}

namespace detail
{

// The path as points at most a pixel apart.
inline std::vector<canvas::PointF> dense(const std::vector<canvas::PointF>& path)
{
    std::vector<canvas::PointF> out;
    for (size_t i = 0; i + 1 < path.size(); ++i)
    {
        const canvas::PointF a = path[i], b = path[i + 1];
        const int n = std::max(1, int(std::ceil(std::hypot(b.x - a.x, b.y - a.y))));
        for (int k = 0; k < n; ++k)
            out.push_back({a.x + (b.x - a.x) * k / n, a.y + (b.y - a.y) * k / n});
    }
    if (!path.empty())
        out.push_back(path.back());
    return out;
}

inline double distance(canvas::PointF p, canvas::PointF q)
{
    return std::hypot(p.x - q.x, p.y - q.y);
}

inline double distanceToRect(canvas::PointF p, const canvas::Rect& r)
{
    const double dx = std::max({double(r.x) - p.x, 0.0, p.x - double(r.x + r.width)});
    const double dy = std::max({double(r.y) - p.y, 0.0, p.y - double(r.y + r.height)});
    return std::hypot(dx, dy);
}

inline double distanceToPath(canvas::PointF p, const std::vector<canvas::PointF>& path)
{
    double best = 1e9;
    for (size_t i = 0; i + 1 < path.size(); ++i)
    {
        const canvas::PointF a = path[i], b = path[i + 1];
        const double lx = b.x - a.x, ly = b.y - a.y, len = lx * lx + ly * ly;
        const double t = len > 0 ? std::clamp(((p.x - a.x) * lx + (p.y - a.y) * ly) / len, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(p.x - a.x - t * lx, p.y - a.y - t * ly));
    }
    return best;
}

} // namespace detail

// What a wire may not come near. A wire's pen is 2 pixels wide.
inline constexpr double kPen = 1.0;
// How far a wire's pen keeps from a box or connector it does not join.
inline constexpr double kClearance = 2.0;
// How far a wire may reach over its own box's edge (the corners are rounded
// by 5 pixels).
inline constexpr int kCorner = 3;
// How far from its own pin a wire may touch its own box (its connector).
inline constexpr double kPinReach = 9.0;
// Two wires closer than this run along one line...
inline constexpr double kApart = 3.0;
// ...when they do so for longer than this (a crossing is shorter). Wires
// from one pin carry one signal: they may leave it together and part within
// kFanOut of it.
inline constexpr double kSharedRun = 16.0;
inline constexpr double kFanOut = 150.0;

// Every way in which the boxes and wires of a layout are hard to follow, one
// line each: boxes over each other, and wires that cannot be followed from
// pin to pin.
inline std::vector<std::string> faults(const Layout& layout)
{
    using detail::distance;
    std::vector<std::string> found;
    for (size_t a = 0; a < layout.boxes.size(); ++a)
        for (size_t b = a + 1; b < layout.boxes.size(); ++b)
        {
            const canvas::Rect &r = layout.boxes[a].rect, &q = layout.boxes[b].rect;
            if (r.x <= q.x + q.width && q.x <= r.x + r.width && r.y <= q.y + q.height &&
                q.y <= r.y + r.height)
                found.push_back(layout.boxes[a].module->getName() + " lies over " +
                                layout.boxes[b].module->getName());
        }
    std::vector<std::vector<canvas::PointF>> dense;
    for (const Wire& w : layout.wires)
        dense.push_back(detail::dense(w.path));
    for (size_t n = 0; n < layout.wires.size(); ++n)
    {
        const Wire& w = layout.wires[n];
        const canvas::PointF start{double(w.start.x), double(w.start.y)},
            end{double(w.end.x), double(w.end.y)};
        for (size_t b = 0; b < layout.boxes.size(); ++b)
        {
            const Box& box = layout.boxes[b];
            const bool own = b == w.source || b == w.target;
            // Its own box may be touched (a backward wire rounds it closely,
            // over the rounded corners), never entered.
            const double keep = kPen + kClearance;
            const canvas::Rect inside{box.rect.x + kCorner, box.rect.y + kCorner,
                                      box.rect.width - 2 * kCorner, box.rect.height - 2 * kCorner};
            bool hit = false;
            for (const canvas::PointF& p : dense[n])
            {
                // Near its own pins a wire lies on its own connectors.
                if ((b == w.source && distance(p, start) < kPinReach) ||
                    (b == w.target && distance(p, end) < kPinReach))
                    continue;
                if (own ? inside.contains(int(std::floor(p.x)), int(std::floor(p.y))) &&
                              inside.contains(int(std::ceil(p.x)), int(std::ceil(p.y)))
                        : detail::distanceToRect(p, box.rect) < keep)
                    hit = true;
                for (size_t d = 0; d < box.pins.size() && !hit; ++d)
                    if (distance(p, box.pins[d].centre) < box.pins[d].r + (own ? kPen : keep))
                        hit = true;
                if (hit)
                {
                    found.push_back(w.name + (own ? " runs behind its own box " : " passes over ") +
                                    box.module->getName() + " near (" + std::to_string(int(p.x)) + ", " +
                                    std::to_string(int(p.y)) + ")");
                    break;
                }
            }
        }
        for (size_t m = n + 1; m < layout.wires.size(); ++m)
        {
            const Wire& v = layout.wires[m];
            // Wires from one pin leave it together and part (within kFanOut).
            bool fan = w.start == v.start;
            double run = 0.0;
            for (size_t i = 0; i < dense[n].size(); ++i)
            {
                const canvas::PointF p = dense[n][i];
                const bool close = detail::distanceToPath(p, v.path) < kApart;
                fan = fan && close && distance(p, start) < kFanOut;
                const bool along = close && !fan;
                run = along && i > 0 ? run + distance(p, dense[n][i - 1]) : 0.0;
                if (run > kSharedRun)
                {
                    found.push_back(w.name + " and " + v.name + " run along one line near (" +
                                    std::to_string(int(p.x)) + ", " + std::to_string(int(p.y)) + ")");
                    break;
                }
            }
        }
    }
    return found;
}

} // namespace wirelayout
