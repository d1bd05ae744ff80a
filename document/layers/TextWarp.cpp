/*
 * Bends points and painter paths with one of fifteen styles plus a horizontal and a vertical
 * distortion, measured against a frame rectangle, and finds the way back from a bent point by
 * search. makeMapper turns the settings and the frame into a Mapper, which runs the horizontal
 * distortion over the vertical one, and that over the style. Paths are first cut into pieces in
 * source coordinates, fine enough that moving just their end and control points follows the bend,
 * and only then mapped. UnwarpTextPoint inverts no formula: it warps ever smaller rectangles and
 * keeps one that holds the point. The frame must pass validFrame before a Mapper is built, because
 * the formulas divide by its half extents.
 */
#include "document/layers/TextWarp.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Pelor::Document {

namespace TextWarpDetail {
namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr float kPi = 3.14159265358979f;
// Compared with squared distances, so 0.25 stands for half a unit of deviation.
constexpr float kTolerance = 0.25f;
// Pieces one line or curve may become at most.
constexpr size_t kMaxPieces = 4096;

struct P {
    float x = 0, y = 0;
};
P operator+(P a, P b) { return {a.x + b.x, a.y + b.y}; }
P operator-(P a, P b) { return {a.x - b.x, a.y - b.y}; }
P operator*(float s, P a) { return {s * a.x, s * a.y}; }
P lerp(P a, P b, float t) { return a + t * (b - a); }
float sq(P a) { return a.x * a.x + a.y * a.y; }

// Centre and half extents. y grows downwards, so top() is cy - hh. The mappings divide by hw and
// hh, so neither may be zero.
struct Frame {
    float cx, cy, hw, hh;
    float left() const { return cx - hw; }
    float right() const { return cx + hw; }
    float top() const { return cy - hh; }
    float bottom() const { return cy + hh; }
};

using Mapping = P (*)(float bend, P p, const Frame& f);

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
// An angle formed in double from single-precision terms, used in single
// precision.
float angleOf(double a) { return float(a); }

// --- Style mappings, horizontal form (the vertical one swaps the axes) ---

P warpArc(float bend, P p, const Frame& f)
{
    // The bend becomes half the arc's opening angle g, and R is chosen so that the chord equals
    // the frame's width. At bend 50, g is 45 degrees, R is 1.414 hw and R * c is hw: the centre
    // lies hw below the bottom edge, whose middle rises by 0.414 hw while its corners stay put. A
    // bend of 0 would divide by sin(0), so style_ returns before calling here.
    const float k = bend / 100.0f, g = std::fabs(k) * kPi / 2, R = f.hw / std::sin(g), c = std::cos(g);
    P centre;
    float r, a;
    if (bend > 0) {
        centre = {f.cx, f.bottom() + R * c};
        r = f.bottom() - p.y + R;
        a = angleOf(double(g * (p.x - f.cx) / f.hw) - kHalfPi);
    } else {
        centre = {f.cx, f.top() - R * c};
        r = p.y - f.top() + R;
        a = angleOf(double(g * (f.cx - p.x) / f.hw) + kHalfPi);
    }
    return centre + r * P{std::cos(a), std::sin(a)};
}

// Blends by row between the untouched top edge (v = 0) and an arc through the two bottom corners
// (v = 1). A positive bend makes the bottom edge sag, by R * (1 - c) at its middle.
P warpArcLower(float bend, P p, const Frame& f)
{
    const float k = bend / 100.0f, g = std::fabs(k) * kPi / 2, R = f.hw / std::sin(g), c = std::cos(g);
    const float v = ((p.y - f.cy) / f.hh + 1) / 2;
    P A;
    if (bend > 0) {
        const float a = angleOf(double(g * (f.cx - p.x) / f.hw) + kHalfPi);
        A = {f.cx + R * std::cos(a), f.bottom() - R * c + R * std::sin(a)};
    } else {
        const float a = angleOf(double(g * (p.x - f.cx) / f.hw) - kHalfPi);
        A = {f.cx + R * std::cos(a), f.bottom() + R * c + R * std::sin(a)};
    }
    return (1 - v) * P{p.x, f.top()} + v * A;
}

// Mirror of warpArcLower: the bottom edge stays and the top becomes the arc, rising in the middle
// for a positive bend. The weight of the arc is therefore 1 - v.
P warpArcUpper(float bend, P p, const Frame& f)
{
    const float k = bend / 100.0f, g = std::fabs(k) * kPi / 2, R = f.hw / std::sin(g), c = std::cos(g);
    const float v = ((p.y - f.cy) / f.hh + 1) / 2;
    P A;
    if (bend > 0) {
        const float a = angleOf(double(g * (p.x - f.cx) / f.hw) - kHalfPi);
        A = {f.cx + R * std::cos(a), f.top() + R * c + R * std::sin(a)};
    } else {
        const float a = angleOf(double(g * (f.cx - p.x) / f.hw) + kHalfPi);
        A = {f.cx + R * std::cos(a), f.top() - R * c + R * std::sin(a)};
    }
    return v * P{p.x, f.bottom()} + (1 - v) * A;
}

// Shifts a whole column by the same arc height, so text keeps its height, unlike in warpArc, where
// the rows lie on circles of different radius. x moves along the arc too, not just y.
P warpArch(float bend, P p, const Frame& f)
{
    const float k = bend / 100.0f, g = std::fabs(k) * kPi / 2, R = f.hw / std::sin(g), c = std::cos(g);
    if (bend > 0) {
        const float a = angleOf(double(g * (p.x - f.cx) / f.hw) - kHalfPi);
        return {f.cx + R * std::cos(a), p.y + R * std::sin(a) + R * c};
    }
    const float a = angleOf(double(g * (f.cx - p.x) / f.hw) + kHalfPi);
    return {f.cx + R * std::cos(a), p.y + R * std::sin(a) - R * c};
}

// Both edges become arcs that share their x and bow in opposite directions: apart for a positive
// bend, towards each other for a negative one. Rows between are blended linearly.
P warpBulge(float bend, P p, const Frame& f)
{
    const float k = bend / 100.0f, g = std::fabs(k) * kPi / 2, R = f.hw / std::sin(g), c = std::cos(g);
    const float v = ((p.y - f.cy) / f.hh + 1) / 2;
    float a, yT, yB;
    if (bend > 0) {
        a = angleOf(double(g * (p.x - f.cx) / f.hw) - kHalfPi);
        yT = f.top() + R * c + R * std::sin(a);
        yB = f.bottom() - R * c - R * std::sin(a);
    } else {
        a = angleOf(double(g * (f.cx - p.x) / f.hw) + kHalfPi);
        yT = f.top() - R * c + R * std::sin(a);
        yB = f.bottom() + R * c - R * std::sin(a);
    }
    return {f.cx + R * std::cos(a), (1 - v) * yT + v * yB};
}

// The shells' arc through a row: G is the row's angle; a row whose angle is
// 0 is straight (the limit of the arc).
P shellArc(bool lower, float G, P p, const Frame& f)
{
    // For the lower shell, the circle of radius Rp passes through the top corners and is widened
    // by the frame's height 2 * hh, so the far edge fans out past the frame's width. The upper
    // shell does the same from the bottom corners. Rp grows without bound as G nears 0, hence the
    // straight row returned below.
    const float s = std::sin(G);
    if (std::fabs(s) < 1e-6f)
        return {p.x, lower ? f.bottom() : f.top()};
    const float Rp = f.hw / s;
    const float a = lower ? angleOf(double(G * (f.cx - p.x) / f.hw) + kHalfPi)
                          : angleOf(double(G * (p.x - f.cx) / f.hw) - kHalfPi);
    if (lower)
        return {f.cx + (2 * f.hh + Rp) * std::cos(a), f.top() - Rp * std::cos(G) + (2 * f.hh + Rp) * std::sin(a)};
    return {f.cx + (2 * f.hh + Rp) * std::cos(a), f.bottom() + Rp * std::cos(G) + (2 * f.hh + Rp) * std::sin(a)};
}

P warpShell(bool lower, float bend, P p, const Frame& f)
{
    const float k = bend / 100.0f, g = std::fabs(k) * kPi / 2;
    // Control points can lie outside the frame. Without the clamp a negative base would reach pow
    // with a fractional exponent and give NaN.
    const float v = clampf(((p.y - f.cy) / f.hh + 1) / 2, 0, 1);
    // w is 0 on the edge that stays straight and 1 on the edge that bends, so both shells share
    // the formulas below.
    const float w = lower ? v : clampf(1 - v, 0, 1);
    if (bend > 0) {
        const float m = (1 - k) * w + k * std::pow(w, 1.25f);
        const float q = std::pow(m, 0.25f);
        // q * (1 - q)^2 peaks at 4/27 for q = 1/3, and 6.75 scales that peak to 1. There m is 1/81
        // and G drops to 0, a straight row; at both edges h is 0 and G is the full angle g. The
        // min below keeps rounding from turning G negative.
        const float h = 6.75f * q * (1 - q) * (1 - q);
        const float G = h < 0 ? g : g * (1 - std::min(1.0f, h));
        const P A = shellArc(lower, G, p, f);
        return (1 - m) * P{p.x, lower ? f.top() : f.bottom()} + m * A;
    }
    // For a negative bend the point is moved by offsets instead of being placed on a fan: m pulls
    // it towards the arc, with a cubic share that holds rows near the fixed edge back.
    const float ak = std::fabs(k), R = f.hw / std::sin(g), c = std::cos(g);
    const float m = (1 - ak) * w + ak * w * w * w;
    const float e = float(std::pow(double(1 - w), 0.625));
    P A;
    if (lower) {
        const float a = angleOf(double(g * (p.x - f.cx) / f.hw) - kHalfPi);
        A = {f.cx + R * std::cos(a), f.bottom() + R * c + R * std::sin(a)};
    } else {
        const float a = angleOf(double(g * (f.cx - p.x) / f.hw) + kHalfPi);
        A = {f.cx + R * std::cos(a), f.top() - R * c + R * std::sin(a)};
    }
    // Sideways push away from the centre column. It vanishes at both edges, since e is 1 for w = 0
    // and 0 for w = 1, and it grows with the distance from the centre.
    float d = 2 * e * (1 - e) * (1 - e) * std::fabs(k * (p.x - f.cx) / f.hw) * f.hh;
    if (p.x < f.cx)
        d = -d;
    const float edge = lower ? f.bottom() : f.top();
    return {p.x + m * (A.x - p.x) + d, p.y + m * (A.y - edge)};
}

P warpShellLower(float bend, P p, const Frame& f) { return warpShell(true, bend, p, f); }
P warpShellUpper(float bend, P p, const Frame& f) { return warpShell(false, bend, p, f); }

P warpFish(float bend, P p, const Frame& f)
{
    const float k = bend / 100.0f;
    const float v = ((p.y - f.cy) / f.hh + 1) / 2;
    // The sine runs through a full period over the frame's width. With a positive bend the edges
    // part in the left half and close in the right half; at bend 50 they move by 0.575 hh at the
    // quarter points.
    const float d = 1.15f * k * f.hh * std::sin(kPi * (p.x - f.left()) / f.hw);
    return {p.x, v * (f.bottom() + d) + (1 - v) * (f.top() - d)};
}

P warpRise(float bend, P p, const Frame& f)
{
    const float k = bend / 100.0f;
    // a runs from 0 at the left edge to 2 at the right. At bend 100 the left end drops by 4 hh,
    // two frame heights, while the right end stays; the sine adds a ripple that is 0 at both ends
    // and in the middle.
    const float a = (p.x - f.left()) / f.hw;
    return {p.x, p.y + k * f.hh * (4 * (1 - a / 2) + 0.5f * std::sin(kPi * a))};
}

// --- Styles whose two orientations are written out ---

P warpFlag(bool horizontal, float bend, P p, const Frame& f)
{
    // One full sine period along the text. The two orientations use different amplitudes, 1.2 and
    // 1.15, so swapping the axes would not give the same result.
    const float k = bend / 100.0f;
    if (horizontal)
        return {p.x, p.y - 1.2f * k * f.hh * std::sin(kPi * (p.x - f.left()) / f.hw)};
    return {p.x - 1.15f * k * f.hw * std::sin(kPi * (p.y - f.top()) / f.hh), p.y};
}

P warpWave(bool horizontal, float bend, P p, const Frame& f)
{
    const float k = bend / 100.0f;
    const float along = horizontal ? (p.x - f.left()) / f.hw : (p.y - f.top()) / f.hh;
    float r = horizontal ? ((p.y - f.cy) / f.hh + 1) / 2 : ((p.x - f.cx) / f.hw + 1) / 2;
    if (bend < 0)
        r = 1 - r;
    // The second half of the wave uses the mirrored row profile. The switch leaves no jump,
    // because the sine is 0 where along is 1.
    if (along > 1)
        r = 1 - r;
    bool lowSide, highSide;
    if (horizontal) {
        lowSide = bend >= 0 ? p.x < f.cx : p.x >= f.cx;
        highSide = bend >= 0 ? p.x >= f.cx : p.x < f.cx;
    } else {
        lowSide = bend >= 0 ? p.y >= f.cy : p.y < f.cy;
        highSide = bend >= 0 ? p.y < f.cy : p.y >= f.cy;
    }
    // Leaves the outer edges a small movement on one half of the frame and none on the other;
    // which half depends on the sign of the bend.
    const float low = lowSide ? 0.025f : 0.0f, high = highSide ? 0.025f : 0.0f;
    float rr;
    // Row profile: it rises to 1 at about a third of the way (r = 0.334) and falls off to the far
    // edge. Both branches give 1 at the seam, so the interior swings while the edges hardly move.
    if (r <= 0.334f) {
        rr = low * (1 - r / 0.334f) + r / 0.334f;
    } else {
        const float q = (1 - r) / 0.666f;
        rr = high * (1 - q) + q;
    }
    const float shift = float(double(k * std::sin(kPi * along) * 0.475f) * std::sin(double(rr) * kHalfPi));
    if (horizontal)
        return {p.x, p.y + shift * f.hh};
    return {p.x + shift * f.hw, p.y};
}

P warpFisheye(float bend, P p, const Frame& f)
{
    const float k = bend / 100.0f;
    const float nx = (p.x - f.cx) / f.hw, ny = (p.y - f.cy) / f.hh;
    // The factors fall from 1 at the centre lines to 0.025 at the frame's border, so the border
    // hardly moves. The centre itself stays, as its offset is multiplied by 0.
    const float fx = 1 - 0.975f * std::fabs(nx), fy = 1 - 0.975f * std::fabs(ny);
    return {p.x + k * (p.x - f.cx) * fx * std::sin(fy * kPi / 2), p.y + k * (p.y - f.cy) * fy * std::sin(fx * kPi / 2)};
}

P warpInflate(float bend, P p, const Frame& f)
{
    const float k = bend / 100.0f;
    const float u = ((p.x - f.cx) / f.hw + 1) / 2, v = ((p.y - f.cy) / f.hh + 1) / 2;
    // The corners stay and the sides bow. At bend 100 the middle of the right edge moves out by hw
    // / 2 and the middle of the bottom edge down by hh / 2.
    return {p.x + k * (f.hw / 2) * std::sin(kPi * v) * (2 * u - 1), p.y + k * (f.hh / 2) * std::sin(kPi * u) * (2 * v - 1)};
}

P warpSqueeze(bool horizontal, float bend, P p, const Frame& f)
{
    // Like warpInflate, but one axis is pressed in while the other swells. The vertical
    // orientation flips the sign and so exchanges the two axes' roles.
    const float k = (horizontal ? 1.0f : -1.0f) * bend / 100.0f;
    const float u = ((p.x - f.cx) / f.hw + 1) / 2, v = ((p.y - f.cy) / f.hh + 1) / 2;
    return {p.x - k * (f.hw / 2) * std::sin(kPi * v) * (2 * u - 1), p.y + k * (f.hh / 2) * std::sin(kPi * u) * (2 * v - 1)};
}

P warpTwist(float bend, P p, const Frame& f)
{
    const float k = bend / 100.0f;
    const float nx = (p.x - f.cx) / f.hw, ny = (p.y - f.cy) / f.hh;
    // The rotation angle falls off linearly to 0 at the border, which therefore stays in place. At
    // bend 100 the centre turns by a quarter of pi, 45 degrees.
    const float b = k / 2 * (1 - std::fabs(nx)) * (1 - std::fabs(ny)) * kPi / 2;
    const float c = std::cos(b), s = std::sin(b);
    return {f.cx + c * (p.x - f.cx) - s * (p.y - f.cy), f.cy + s * (p.x - f.cx) + c * (p.y - f.cy)};
}

// --- The point mapper ---

struct Mapper {
    int style = 0;
    bool horizontal = true;
    float bend = 0, hd = 0, vd = 0;
    // lower is read only for shells, and formA only by the outer step of the vertical orientation.
    bool shell = false, lower = false, formA = true;
    Frame frame{};

    // The style alone.
    P style_(P p) const
    {
        // Required, not just a shortcut: the arc styles divide by sin(g), which is 0 for a bend of
        // 0. The distortions still work on top of the unbent point.
        if (bend == 0)
            return p;
        switch (style) {
        case 8:
            return warpFlag(horizontal, bend, p, frame);
        case 9:
            return warpWave(horizontal, bend, p, frame);
        case 12:
            return warpFisheye(bend, p, frame);
        case 13:
            return warpInflate(bend, p, frame);
        case 14:
            return warpSqueeze(horizontal, bend, p, frame);
        case 15:
            return warpTwist(bend, p, frame);
        default:
            break;
        }
        Mapping m = nullptr;
        switch (style) {
        case 1: m = warpArc; break;
        case 2: m = warpArcLower; break;
        case 3: m = warpArcUpper; break;
        case 4: m = warpArch; break;
        case 5: m = warpBulge; break;
        case 6: m = warpShellLower; break;
        case 7: m = warpShellUpper; break;
        case 10: m = warpFish; break;
        case 11: m = warpRise; break;
        default: return p;
        }
        if (horizontal)
            return m(bend, p, frame);
        // The vertical form runs the horizontal formula with x and y exchanged in both the point
        // and the frame, then exchanges the result back.
        const Frame swapped{frame.cy, frame.cx, frame.hh, frame.hw};
        const P r = m(bend, P{p.y, p.x}, swapped);
        return {r.y, r.x};
    }

    // Applies the steps up to the given level. A combinator samples the level below at several
    // points, so with both distortions set one mapped point can cost 35 style evaluations (7 times
    // 5).
    P f(int level, P p) const;

    // E_x over level-1.
    P easeX(int level, float d, P p) const
    {
        const Frame& F = frame;
        // First the column is eased sideways, at no more than a quarter of the full curve. With d
        // = 100 and u = 0.25, t is 0.4375, s is 0.25 and tt becomes about 0.297, so the sample
        // moves to the right.
        const float u = clampf(((p.x - F.cx) / F.hw + 1) / 2, 0, 1);
        const float t = d < 0 ? u * u : clampf(2 * u - u * u, 0, 1);
        const float s = float(std::fabs(double(d)) / 100.0 * 0.25);
        const float tt = (1 - s) * u + s * t;
        const float X = F.right() * tt + F.left() * (1 - tt);
        const P M = 0.5f * (f(level - 1, {p.x, F.top()}) + f(level - 1, {p.x, F.bottom()}));
        const P A = f(level - 1, {X, F.top()}), B = f(level - 1, {X, F.bottom()}), D = f(level - 1, {X, p.y});
        // K scales the distance from the column's midline from 1 - d / 100 at the left edge to 1 +
        // d / 100 at the right. At d = 100 the left edge shrinks to a point and the right one
        // doubles in height.
        const float K = 1 + (d / 100) * clampf((p.x - F.cx) / F.hw, -1, 1);
        return M + K * (D - 0.5f * (A + B));
    }
    P easeY(int level, float d, P p) const
    {
        const Frame& F = frame;
        const float v = clampf(((p.y - F.cy) / F.hh + 1) / 2, -1, 1);
        const float t = d < 0 ? v * v : clampf(2 * v - v * v, 0, 1);
        const float s = float(std::fabs(double(d)) / 100.0 * 0.25);
        const float tt = (1 - s) * v + s * t;
        const float Y = F.bottom() * tt + F.top() * (1 - tt);
        // M is the middle between the warped left and right ends of the point's own row, while A,
        // B and D are taken at the eased row Y. K then widens or narrows the row around M, from 1
        // - d / 100 at the top to 1 + d / 100 at the bottom.
        const P M = 0.5f * (f(level - 1, {F.left(), p.y}) + f(level - 1, {F.right(), p.y}));
        const P A = f(level - 1, {F.left(), Y}), B = f(level - 1, {F.right(), Y}), D = f(level - 1, {p.x, Y});
        const float K = 1 + (d / 100) * clampf((p.y - F.cy) / F.hh, -1, 1);
        return M + K * (D - 0.5f * (A + B));
    }
    P cornerV(int level, float d, P p) const
    {
        const Frame& F = frame;
        const float u = clampf(((p.x - F.cx) / F.hw + 1) / 2, -1, 1), v = clampf(((p.y - F.cy) / F.hh + 1) / 2, -1, 1);
        const P TL = f(level - 1, {F.left(), F.top()}), TR = f(level - 1, {F.right(), F.top()});
        const P BL = f(level - 1, {F.left(), F.bottom()}), BR = f(level - 1, {F.right(), F.bottom()});
        const float along = F.left() + (F.right() - F.left()) * u;
        const P T = f(level - 1, {along, F.top()}), Bo = f(level - 1, {along, F.bottom()});
        // The first two parts add up to the midpoint of TL and TR whatever u is, so this is the
        // way from the warped top edge to its middle. termBottom is the opposite, from the middle
        // of the bottom edge outwards. At d = 50 the top corners go halfway to their middle and
        // the bottom corners move half as far again from theirs.
        const P termTop = (2 * u - 1) * (0.5f * (TL - TR)) + lerp(TL, TR, u) - T;
        const P termBottom = (2 * u - 1) * (0.5f * (BR - BL)) + Bo - lerp(BL, BR, u);
        return f(level - 1, p) + (d / 100) * ((1 - v) * termTop + v * termBottom);
    }
    P cornerH(int level, float d, P p) const
    {
        const Frame& F = frame;
        const float u = clampf(((p.x - F.cx) / F.hw + 1) / 2, 0, 1), v = clampf(((p.y - F.cy) / F.hh + 1) / 2, 0, 1);
        const P TL = f(level - 1, {F.left(), F.top()}), TR = f(level - 1, {F.right(), F.top()});
        const P BL = f(level - 1, {F.left(), F.bottom()}), BR = f(level - 1, {F.right(), F.bottom()});
        const float along = F.top() + (F.bottom() - F.top()) * v;
        const P L = f(level - 1, {F.left(), along}), Ri = f(level - 1, {F.right(), along});
        // As in cornerV, with the axes exchanged: termLeft leads from the left edge to its
        // midpoint, termRight from the right edge's midpoint outwards, and u weighs the two.
        const P termLeft = (2 * v - 1) * (0.5f * (TL - BL)) + lerp(TL, BL, v) - L;
        const P termRight = (2 * v - 1) * (0.5f * (BR - TR)) + Ri - lerp(TR, BR, v);
        return f(level - 1, p) + (d / 100) * ((1 - u) * termLeft + u * termRight);
    }
    P shellV(int level, float d, P p) const
    {
        const Frame& F = frame;
        const float nc = clampf((p.x - F.cx) / F.hw, -1, 1), ny = (p.y - F.cy) / F.hh;
        const float u = clampf(((p.x - F.cx) / F.hw + 1) / 2, 0, 1);
        const P L = f(level - 1, {F.left(), p.y}), Ri = f(level - 1, {F.right(), p.y}), Pp = f(level - 1, p);
        const float sgn = lower ? -1.0f : 1.0f;
        // The first term narrows rows above the centre and widens those below for a positive d.
        // The second moves the point relative to the straight line between its row's ends: towards
        // it for the upper shell, flattening the row, and away from it for the lower one.
        return Pp + (d / 100) * ((ny * nc * 0.5f) * (Ri - L) + sgn * (lerp(L, Ri, u) - Pp));
    }

    P map(P p) const { return f(2, p); }
};

// Level 2 is the outer combinator, 1 the inner, 0 the style.
P Mapper::f(int level, P p) const
{
    if (level <= 0)
        return style_(p);
    if (level == 2) {
        // The horizontal distortion is outermost: it samples points that already carry the
        // vertical distortion and the style. At 0 it is skipped and the inner level is used as it
        // is.
        const float outer = hd;
        if (outer == 0)
            return f(1, p);
        if (!shell && !horizontal && formA)
            return cornerH(2, outer, p);
        return easeX(2, outer, p);
    }
    // Level 1.
    if (vd == 0)
        return f(0, p);
    // The orientation decides how the vertical distortion acts: across the text it is a corner or
    // shell form, along the text an easing.
    if (horizontal)
        return shell ? shellV(1, vd, p) : cornerV(1, vd, p);
    return easeY(1, vd, p);
}

bool validFrame(const QRectF& frame)
{
    return std::isfinite(frame.left()) && std::isfinite(frame.top()) && std::isfinite(frame.right()) &&
           std::isfinite(frame.bottom()) && frame.width() > 0 && frame.height() > 0;
}

// Expects a frame that passed validFrame. The clamps keep g within a quarter turn, so sin(g) stays
// positive for a nonzero bend; a bend of 150 acts as 100. An orientation other than 0 counts as
// vertical.
Mapper makeMapper(const sTextWarp& warp, const QRectF& frame)
{
    Mapper m;
    m.style = warp.style;
    m.horizontal = warp.orientation == 0;
    m.bend = float(std::clamp(warp.bend, -100, 100));
    m.hd = float(std::clamp(warp.horizontalDistortion, -100, 100));
    m.vd = float(std::clamp(warp.verticalDistortion, -100, 100));
    m.shell = warp.style == 6 || warp.style == 7;
    m.lower = warp.style == 6;
    m.formA = !(warp.style == 6 || warp.style == 7 || warp.style == 9 || warp.style == 12 || warp.style == 14 ||
                warp.style == 15);
    const float hw = float((frame.right() - frame.left()) / 2), hh = float((frame.bottom() - frame.top()) / 2);
    m.frame = Frame{float(frame.left()) + hw, float(frame.top()) + hh, hw, hh};
    return m;
}

bool finiteP(P p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Returns the line's points in source coordinates, both ends included, still unmapped. Each pass
// halves the pieces whose mapped course strays from the straight line between their mapped ends,
// until a pass inserts nothing or the point limit is reached.
std::vector<P> subdivideLine(P a, P b, const Mapper& m)
{
    std::vector<P> points{a, b};
    // final[i] belongs to the piece that starts at points[i]. The last entry has no piece and only
    // keeps both lists the same length, so they must be inserted into together.
    std::vector<bool> final{false, true};
    bool inserted = true;
    while (inserted && points.size() < kMaxPieces) {
        inserted = false;
        for (size_t i = 0; i + 1 < points.size() && points.size() < kMaxPieces; ++i) {
            if (final[i])
                continue;
            const P p0 = points[i], p1 = points[i + 1];
            // A piece no longer than half a unit is accepted without mapping, which ends the
            // splitting even where the mapping jumps.
            if (sq(p1 - p0) <= kTolerance) {
                final[i] = true;
                continue;
            }
            const P w0 = m.map(p0), w1 = m.map(p1);
            bool split = false;
            for (float t : {0.25f, 0.5f, 0.75f}) {
                const P on = m.map(lerp(p0, p1, t));
                // Written as a negated <= so that a NaN from the mapping counts as too far off and
                // leads to a split.
                if (!(sq(on - lerp(w0, w1, t)) <= kTolerance)) {
                    split = true;
                    break;
                }
            }
            if (!split) {
                final[i] = true;
                continue;
            }
            points.insert(points.begin() + ptrdiff_t(i) + 1, lerp(p0, p1, 0.5f));
            final.insert(final.begin() + ptrdiff_t(i) + 1, false);
            inserted = true;
            // Steps over the new right half; it is examined in the next pass.
            ++i;
        }
    }
    return points;
}

struct Cubic {
    P p0, c1, c2, p3;
};

P pointOn(const Cubic& c, float t)
{
    const float s = 1 - t;
    return (s * s * s) * c.p0 + (3 * s * s * t) * c.c1 + (3 * s * t * t) * c.c2 + (t * t * t) * c.p3;
}

// Splits the curve in halves until each piece maps within the tolerance,
// the left half first, at most kMaxPieces pieces; at the cap the pieces not
// yet examined are kept as they are. The pieces come out in order: finished
// ones appended, right halves waiting on a stack (each split is constant
// time, where inserting into the list made a long curve quadratic).
std::vector<Cubic> subdivideCurve(const Cubic& source, const Mapper& m)
{
    std::vector<Cubic> segments;
    std::vector<Cubic> waiting;
    Cubic c = source;
    size_t pieces = 1;
    for (;;) {
        bool done = sq(c.c1 - c.p0) + sq(c.c2 - c.c1) + sq(c.p3 - c.c2) <= 3 * kTolerance;
        if (!done) {
            // warped later moves only the control points, so the test compares that curve, built
            // from mapped control points, with the true mapping of points on the source curve.
            const Cubic mapped{m.map(c.p0), m.map(c.c1), m.map(c.c2), m.map(c.p3)};
            done = true;
            for (float t : {0.25f, 0.5f, 0.75f}) {
                if (!(sq(m.map(pointOn(c, t)) - pointOn(mapped, t)) <= kTolerance)) {
                    done = false;
                    break;
                }
            }
        }
        if (!done) {
            // Halving by repeated midpoints (de Casteljau): the two halves meet in mid and
            // together trace the same curve as before.
            const P ab = lerp(c.p0, c.c1, 0.5f), bc = lerp(c.c1, c.c2, 0.5f), cd = lerp(c.c2, c.p3, 0.5f);
            const P abc = lerp(ab, bc, 0.5f), bcd = lerp(bc, cd, 0.5f), mid = lerp(abc, bcd, 0.5f);
            waiting.push_back(Cubic{mid, bcd, cd, c.p3});
            c = Cubic{c.p0, ab, abc, mid};
            if (++pieces < kMaxPieces)
                continue;
            // The cap: this piece and the waiting ones stay as they are.
            segments.push_back(c);
            // The top of the stack is the piece that follows c along the curve, so walking the
            // stack backwards keeps the path's order.
            segments.insert(segments.end(), waiting.rbegin(), waiting.rend());
            return segments;
        }
        segments.push_back(c);
        if (waiting.empty())
            return segments;
        c = waiting.back();
        waiting.pop_back();
    }
}

// Works in two passes: the first builds a finer path still in source coordinates, the second maps
// each element once, control points included. Mapping during the first pass would feed bent points
// into the next subdivision.
QPainterPath warped(const QPainterPath& source, const Mapper& m)
{
    QPainterPath subdivided;
    subdivided.setFillRule(source.fillRule());
    P last;
    for (int i = 0; i < source.elementCount(); ++i) {
        const QPainterPath::Element e = source.elementAt(i);
        const P here{float(e.x), float(e.y)};
        switch (e.type) {
        case QPainterPath::MoveToElement:
            subdivided.moveTo(double(here.x), double(here.y));
            last = here;
            break;
        case QPainterPath::LineToElement: {
            const std::vector<P> points = subdivideLine(last, here, m);
            for (size_t k = 1; k < points.size(); ++k)
                subdivided.lineTo(double(points[k].x), double(points[k].y));
            last = here;
            break;
        }
        // Qt stores a cubic as three elements: this one holds the first control point, the next
        // two the second control point and the end. Hence the look-ahead and the skip of two
        // below.
        case QPainterPath::CurveToElement: {
            if (i + 2 >= source.elementCount())
                break;
            const QPainterPath::Element d1 = source.elementAt(i + 1), d2 = source.elementAt(i + 2);
            const Cubic c{last, here, P{float(d1.x), float(d1.y)}, P{float(d2.x), float(d2.y)}};
            for (const Cubic& s : subdivideCurve(c, m))
                subdivided.cubicTo(double(s.c1.x), double(s.c1.y), double(s.c2.x), double(s.c2.y), double(s.p3.x),
                                   double(s.p3.y));
            last = c.p3;
            i += 2;
            break;
        }
        default:
            break;
        }
    }
    for (int i = 0; i < subdivided.elementCount(); ++i) {
        const QPainterPath::Element e = subdivided.elementAt(i);
        const P w = m.map(P{float(e.x), float(e.y)});
        // An element whose image is not finite keeps its source position, so no NaN or infinity
        // enters the path.
        if (finiteP(w))
            subdivided.setElementPositionAt(i, double(w.x), double(w.y));
    }
    return subdivided;
}

QPainterPath rectanglePath(const QRectF& r)
{
    QPainterPath path;
    // A warped outline can overlap itself. With winding fill an area covered twice in the same
    // direction still counts as inside, where odd-even would treat it as a hole.
    path.setFillRule(Qt::WindingFill);
    path.addRect(r);
    return path;
}

} // namespace
} // namespace TextWarpDetail

using namespace TextWarpDetail;

// Distortions alone are enough to make the warp active, even with a bend of 0, but a style outside
// 1 to 15 switches them off as well.
bool sTextWarp::IsActive() const
{
    return style >= 1 && style <= 15 && (bend != 0 || horizontalDistortion != 0 || verticalDistortion != 0);
}

// Returns the point unchanged for a style outside 1 to 15 or an unusable frame. Otherwise the
// result has passed through single precision, even when the amounts are all 0.
QPointF WarpTextPoint(const QPointF& point, const sTextWarp& warp, const QRectF& frame)
{
    if (warp.style < 1 || warp.style > 15 || !validFrame(frame))
        return point;
    const P w = makeMapper(warp, frame).map(P{float(point.x()), float(point.y())});
    return QPointF(double(w.x), double(w.y));
}

void WarpTextPath(QPainterPath& path, const sTextWarp& warp, const QRectF& frame)
{
    if (warp.style < 1 || warp.style > 15 || !validFrame(frame))
        return;
    path = warped(path, makeMapper(warp, frame));
}

// Searches the frame for the spot whose image is the given point, to within about half a unit.
// (-1, -1) reports an unusable frame, a point that is not finite or one outside the warped frame;
// with a style outside 1 to 15 the point comes back as it is.
QPointF UnwarpTextPoint(const QPointF& point, const sTextWarp& warp, const QRectF& frame)
{
    if (warp.style < 1 || warp.style > 15)
        return point;
    if (!validFrame(frame) || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return QPointF(-1, -1);
    const Mapper m = makeMapper(warp, frame);
    // Warps the rectangle's outline afresh for each test, so a search step costs up to four path
    // warps, or eight when the grown quadrants are tried.
    auto contains = [&](const QRectF& r) { return warped(rectanglePath(r), m).contains(point); };
    if (!contains(frame))
        return QPointF(-1, -1);
    if (frame.width() < 0.5 && frame.height() < 0.5)
        return frame.center();
    QRectF cell = frame;
    // Lies at least 100 units from the first centre, so the convergence test below cannot succeed
    // on the first step.
    QPointF previous(frame.left() - 100, frame.top() - 100);
    // Each step halves the cell; 64 steps take any finite frame below half a
    // unit.
    for (int step = 0; step < 64 && (cell.width() >= 0.5 || cell.height() >= 0.5); ++step) {
        const QPointF centre = cell.center();
        if (std::fabs(centre.x() - previous.x()) < 0.25 && std::fabs(centre.y() - previous.y()) < 0.25)
            return centre;
        previous = centre;
        const double hw = cell.width() / 2, hh = cell.height() / 2;
        const QRectF quadrants[4] = {QRectF(cell.left(), cell.top(), hw, hh), QRectF(centre.x(), cell.top(), hw, hh),
                                     QRectF(cell.left(), centre.y(), hw, hh), QRectF(centre.x(), centre.y(), hw, hh)};
        bool found = false;
        // The first match wins, in the order top left, top right, bottom left, bottom right. This
        // settles points that several warped quadrants cover.
        for (const QRectF& q : quadrants)
            if (contains(q)) {
                cell = q;
                found = true;
                break;
            }
        // The outlines are approximated within a tolerance, so a point may fall between
        // neighbouring quadrants. They are tried again one unit larger on each side: for a 20 by
        // 12 cell, 12 by 8 instead of 10 by 6. Small cells skip this, as the margin would outweigh
        // the halving.
        if (!found && cell.width() >= 3 && cell.height() >= 3) {
            for (const QRectF& q : quadrants) {
                const QRectF grown = q.adjusted(-1, -1, 1, 1);
                if (contains(grown)) {
                    cell = grown;
                    found = true;
                    break;
                }
            }
        }
        // With no quadrant holding the point, the centre of the last cell that did is the best
        // estimate.
        if (!found)
            return centre;
    }
    return cell.center();
}

} // namespace Pelor::Document
