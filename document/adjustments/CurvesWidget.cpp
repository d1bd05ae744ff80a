/*
 * Edits tone curves with the mouse and paints them over a grid and a background pixmap. A curve is
 * held twice, as points with X and Y in 0..1 and as one integer height per pixel column;
 * followsPoints tells whether the points or the samples lead. Mode 0 edits points and renders the
 * samples from them, mode 1 draws straight into the samples. Mouse positions are turned into
 * column and height units counted from the lower left, the same units the samples and the flipped
 * painter use. ChangedByMouse also comes from the setters, so a listener hears changes made in
 * code too.
 */
#include "document/adjustments/CurvesWidget.h"

#include "datastorage/channels/Cursor.h"
#include "gui/style/StylePalette.h"
#include "gui/style/StyleScaling.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace Pelor::GUI {

namespace {

bool curveEditorNear(float a, float b)
{
    return std::fabs(a - b) <= 1e-6f;
}

bool curveEditorIsDiagonalPair(const std::vector<CurvePoint>& p)
{
    // This pair is the identity, which SetPoints treats as a reset and not as points of its own.
    return p.size() == 2 && curveEditorNear(p[0].X, 0.0f) && curveEditorNear(p[0].Y, 0.0f) &&
           curveEditorNear(p[1].X, 1.0f) && curveEditorNear(p[1].Y, 1.0f);
}

float curveEditorClamp01(float v)
{
    // The negated test also sends NaN to 0, since every comparison with NaN is false.
    if (!(v > 0.0f))
        return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

// The spline's value as a sample, the same expression as the curve tables.
int curveEditorSplineSample(const Document::SplineKnot& k, int column, float last, int height)
{
    // The polynomial runs in the distance from the knot's own x, so a knot must be paired with its
    // own segment; the caller passes knots[k + 1] for the stretch from point k to point k + 1.
    const float t = float(column) / last - k.x;
    const float v = ((k.d / 6.0f * t + k.c * 0.5f) * t + k.b) * t + k.a;
    return int(curveEditorClamp01(v) * float(height - 1) + 0.5f);
}

} // namespace

// Renders points into one height per column, 0 at the bottom and height - 1 at the top. Columns
// left of the first point and from the last point on stay flat at that point's height. Two points
// give a straight line, more a natural spline, and no points the diagonal.
void CurvePointsToSamples(const std::vector<CurvePoint>& points, std::vector<int>& samples, int columns, int height)
{
    std::vector<CurvePoint> pts = Document::SanitizedCurvePoints(points);
    if (pts.empty())
        pts = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    columns = std::max(columns, 0);
    samples.assign(size_t(columns), 0);
    if (columns == 0)
        return;
    height = std::max(height, 1);
    const float last = float(std::max(columns - 1, 1));
    const float top = float(height - 1);
    // Truncates to a column: with 256 columns X = 0.5 gives int(127.5) = 127. The clamp keeps the
    // index inside the vector.
    const auto column = [&](float x) { return std::clamp(int(x * last), 0, columns - 1); };
    const int x0 = column(pts.front().X), y0 = int(pts.front().Y * top);
    const int x1 = column(pts.back().X), y1 = int(pts.back().Y * top);
    for (int i = 0; i < x0; ++i)
        samples[size_t(i)] = y0;
    for (int i = x1; i < columns; ++i)
        samples[size_t(i)] = y1;
    if (pts.size() == 1)
        return;
    if (pts.size() == 2) {
        // When both points fall into the same column the loop does not run, so x1 - x0 is never
        // zero in the division.
        for (int i = x0; i < x1; ++i)
            samples[size_t(i)] = y0 + ((y1 - y0) * (i - x0)) / (x1 - x0);
        return;
    }
    std::vector<Document::SplineKnot> knots;
    Document::BuildNaturalSpline(pts, knots);
    for (size_t k = 0; k + 1 < pts.size(); ++k) {
        // Each segment stops before its end column, which the next segment or the flat run after
        // the last point fills.
        const int end = column(pts[k + 1].X);
        for (int i = column(pts[k].X); i < end; ++i)
            samples[size_t(i)] = curveEditorSplineSample(knots[k + 1], i, last, height);
    }
}

// Fits points to drawn samples, the reverse of CurvePointsToSamples. Flat and nearly straight
// curves get two points; otherwise a spline is refined by adding a point at the column with the
// largest error. Returns false and leaves the points alone when there are no samples or no fit
// comes within the limit.
bool CurveSamplesToPoints(std::vector<CurvePoint>& points, const std::vector<int>& s, int height)
{
    const int n = int(s.size());
    if (n == 0)
        return false;
    const float top = float(std::max(height - 1, 1));
    const float last = float(std::max(n - 1, 1));
    const auto at = [&](int c) { return CurvePoint{float(c) / last, float(s[size_t(c)]) / top}; };
    // Finds the ends of the part that is not flat. For samples 0, 0, 0, 5, 10, 10 the first change
    // starts at column 2 and the last one ends at column 4, so a = 2 and b = 4.
    int a = n - 1;
    for (int i = 0; i + 1 < n; ++i)
        if (s[size_t(i)] != s[size_t(i) + 1]) {
            a = i;
            break;
        }
    int b = a;
    for (int j = n - 1; j > a; --j)
        if (s[size_t(j)] != s[size_t(j) - 1]) {
            b = j;
            break;
        }
    // Only a curve without any change gets here: after a change at a, the second search stops at a
    // + 1 at the latest.
    if (b == a) {
        const float y = float(s[0]) / top;
        points = {{0.0f, y}, {1.0f, y}};
        return true;
    }
    bool straight = true;
    for (int c = a + 1; c < b && straight; ++c) {
        // Measured against the line from a to b with a tolerance of two height units, which
        // absorbs the rounding of the samples.
        const int line = int(double(s[size_t(a)]) + double(s[size_t(b)] - s[size_t(a)]) * (c - a) / (b - a));
        straight = std::abs(s[size_t(c)] - line) <= 2;
    }
    if (straight) {
        points = {at(a), at(b)};
        return true;
    }
    // A flat run at either end is kept only when it is longer than 1/25 of the width, 10 columns
    // of 256. A shorter one is taken into the spline by starting at the border column.
    const int start = a > n / 25 ? a : 0;
    const int end = (n - 1 - b) > n / 25 ? b : n - 1;
    // Largest height error a fit may have, 10 for a height of 256. Below a third of it, 3 here,
    // the first accepted fit is final.
    const int limit = height / 25;
    std::vector<CurvePoint> candidate = {at(start), at(end)};
    std::vector<CurvePoint> best;
    bool haveBest = false;
    int bestError = 1000;
    int bestCount = 2;
    std::vector<int> r;
    // Every pass that goes on adds one point, so the fit starts with two points and ends with nine
    // at most.
    for (int pass = 0; pass < 8; ++pass) {
        CurvePointsToSamples(candidate, r, n, height);
        int worst = 0, where = -1;
        for (int i = start + 1; i < end; ++i) {
            const int d = std::abs(s[size_t(i)] - r[size_t(i)]);
            if (where < 0 || d > worst) {
                worst = d;
                where = i;
            }
        }
        if (worst <= limit) {
            if (!haveBest) {
                best = candidate;
                haveBest = true;
                if (worst <= limit / 3)
                    break;
                bestError = worst;
                bestCount = int(candidate.size());
            } else {
                best = candidate;
                // Weighs the gain against the extra points. If the first accepted fit had 3 points
                // and error 9, one with 4 points and error 4 gives (4 - 3 + 1) * 4 = 8, less than
                // 9, and the search ends with it.
                if (bestError > (int(candidate.size()) - bestCount + 1) * worst)
                    break;
            }
        }
        if (where < 0)
            break;
        const CurvePoint added = at(where);
        // The exact comparison of floats holds because these X values all come from at(), which
        // gives the same result for the same column.
        if (std::any_of(candidate.begin(), candidate.end(), [&](const CurvePoint& p) { return p.X == added.X; }))
            break; // the fit cannot get closer at that column
        candidate.push_back(added);
        std::stable_sort(candidate.begin(), candidate.end(),
                         [](const CurvePoint& l, const CurvePoint& r2) { return l.X < r2.X; });
    }
    if (!haveBest)
        return false;
    points = best;
    return true;
}

// --- The widget ---

CurvesWidget::CurvesWidget(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Plain);
    // Moves without a pressed button must arrive, because HoverTest sets m_hover from them and a
    // left press in mode 0 does nothing without it.
    setMouseTracking(true);
    m_penCursor = loadCursor("pen_cursor.png", 2, 19);
    const int fw = frameWidth();
    m_inner = QRect(fw, fw, m_width, m_height);
}

CurvesWidget::~CurvesWidget()
{
    stopStrokeTimer();
}

QSize CurvesWidget::sizeHint() const
{
    // Leaves 256 columns and 256 heights inside the frame.
    const int side = 256 + 2 * frameWidth();
    return QSize(side, side);
}

// Returns null for an index out of range, so callers test the result instead of the index. The
// curve stays owned by m_curves.
CurvesWidget::sCurve* CurvesWidget::curve(int index) const
{
    return index >= 0 && index < int(m_curves.size()) ? m_curves[size_t(index)].get() : nullptr;
}

// Brings the points into the form the mode 0 code relies on: ascending X and at least two of them.
// A single point at X = 0.5 gets (0, 0) before it and (1, 1) after it; a single point already at
// one end gets only the other end.
void CurvesWidget::NormalisePoints(sCurve& c)
{
    std::vector<CurvePoint>& p = c.points;
    if (p.size() >= 2) {
        std::stable_sort(p.begin(), p.end(), [](const CurvePoint& l, const CurvePoint& r) { return l.X < r.X; });
    } else if (p.size() == 1) {
        // Copied because the insert below moves the elements of the vector.
        const CurvePoint only = p.front();
        if (!curveEditorNear(only.X, 0.0f))
            p.insert(p.begin(), CurvePoint{0.0f, 0.0f});
        if (!curveEditorNear(only.X, 1.0f))
            p.push_back(CurvePoint{1.0f, 1.0f});
    } else {
        p = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    }
    c.followsPoints = true;
}

// Must follow every change of the points. In mode 1 the samples are rendered again only while they
// still follow the points, so a drawn curve is not overwritten.
void CurvesWidget::UpdateCurve(sCurve& c)
{
    if (c.mode == 0) {
        NormalisePoints(c);
        CurvePointsToSamples(c.points, c.samples, m_width, m_height);
    } else if (c.followsPoints) {
        CurvePointsToSamples(c.points, c.samples, m_width, m_height);
    }
}

int CurvesWidget::AddCurve(const QColor& colour, bool select)
{
    auto c = std::make_unique<sCurve>();
    c->pen = QPen(colour, 1);
    UpdateCurve(*c);
    m_curves.push_back(std::move(c));
    const int index = int(m_curves.size()) - 1;
    if (select && index != m_current) {
        // The drag state refers to a point index of the curve that was current before, so it is
        // dropped on a switch.
        m_dragging = false;
        m_changed = false;
        m_current = index;
        update();
    }
    return index;
}

void CurvesWidget::SetCurrentCurve(int index)
{
    if (index == m_current)
        return;
    m_dragging = false;
    m_changed = false;
    m_current = index;
    update();
}

void CurvesWidget::SetCurveVisible(int index, bool visible)
{
    sCurve* c = curve(index);
    if (!c || c->visible == visible)
        return;
    c->visible = visible;
    update();
}

// Returns -1 for an unknown index, which is no valid mode.
int CurvesWidget::CurveMode(int index) const
{
    const sCurve* c = curve(index);
    return c ? c->mode : -1;
}

// Switches between points (0) and pen (1). A curve that follows its points needs no conversion.
// Drawn samples get points here: going to mode 0 tries a fit first, and otherwise, or when the fit
// fails, points are picked along the samples.
void CurvesWidget::SetCurveMode(int index, int mode)
{
    sCurve* c = curve(index);
    if (!c || (mode != 0 && mode != 1) || c->mode == mode)
        return;
    c->mode = mode;
    setCursor(mode == 1 ? m_penCursor : QCursor(Qt::ArrowCursor));
    if (!c->followsPoints) {
        bool fitted = false;
        if (mode == 0) {
            std::vector<CurvePoint> fit;
            if (CurveSamplesToPoints(fit, c->samples, m_height)) {
                c->points = fit;
                // Renders the fit at once, so the curve shown is the one the points describe; it
                // may differ from the drawn one by the limit of the fit.
                CurvePointsToSamples(c->points, c->samples, m_width, m_height);
                c->followsPoints = true;
                fitted = true;
            }
        }
        if (!fitted) {
            // Eleven points along the drawn curve, between its old ends.
            const float top = float(std::max(m_height - 1, 1));
            const float last = float(std::max(m_width - 1, 1));
            const int n = int(c->samples.size());
            const auto at = [&](int col) {
                col = std::clamp(col, 0, std::max(n - 1, 0));
                return CurvePoint{float(col) / last, n > 0 ? float(c->samples[size_t(col)]) / top : 0.0f};
            };
            std::vector<CurvePoint> p;
            p.push_back(c->points.empty() ? at(0) : c->points.front());
            for (int k = 1; k <= 9; ++k) {
                // Picks nine inner columns at tenths of the width, 25, 51 and so on to 230 for a
                // width of 256. Points not to the right of the previous one are skipped to keep X
                // strictly ascending.
                const CurvePoint q = at(int(float(k) * (float(m_width) / 10.0f)));
                if (q.X > p.back().X)
                    p.push_back(q);
            }
            const CurvePoint end = c->points.empty() ? at(n - 1) : c->points.back();
            if (end.X > p.back().X)
                p.push_back(end);
            c->points = p;
            // In mode 0 this redraws the samples from the picked points; in mode 1 the drawn
            // samples stay as they are, since followsPoints is still false.
            UpdateCurve(*c);
        }
    }
    update();
    emit ChangedByMouse(index);
}

// Replaces the points of a curve. Fewer than two points, or just the diagonal pair, mean a reset
// to the identity.
void CurvesWidget::SetPoints(int index, const std::vector<CurvePoint>& points)
{
    sCurve* c = curve(index);
    if (!c)
        return;
    if (points.size() > 2 || (points.size() == 2 && !curveEditorIsDiagonalPair(points))) {
        bool same = points.size() == c->points.size();
        for (size_t i = 0; same && i < points.size(); ++i)
            same = curveEditorNear(points[i].X, c->points[i].X) && curveEditorNear(points[i].Y, c->points[i].Y);
        // Equal points return before the signal, so a listener that writes the same curve back
        // does not set off another round.
        if (same)
            return;
        c->points = points;
    } else {
        // A mode 0 curve that is already the diagonal needs no reset and no signal.
        if (c->mode == 0 && (c->points.size() < 2 || curveEditorIsDiagonalPair(c->points)))
            return;
        if (c->mode == 1 && c->samples.empty())
            return;
        c->points.clear();
        // A pen curve reset to no points follows them again: the diagonal.
        c->followsPoints = true;
    }
    UpdateCurve(*c);
    update();
    emit ChangedByMouse(index);
}

// Stretches the given values over the existing columns with linear interpolation and makes the
// samples lead. Three values 0, 0.5, 1 over five columns give column 1 the position 0.5 and the
// value 0.25, stored as int(255 * 0.25) = 63 at a height of 256. Values that are not finite count
// as 0.
void CurvesWidget::SetSamples(int index, const std::vector<float>& values)
{
    sCurve* c = curve(index);
    if (!c || values.empty())
        return;
    const size_t m = values.size();
    const size_t n = c->samples.size();
    const auto value = [&](size_t k) { return std::isfinite(values[k]) ? curveEditorClamp01(values[k]) : 0.0f; };
    for (size_t i = 0; i < n; ++i) {
        const double e = n > 1 ? double(i) / double(n - 1) * double(m - 1) : 0.0;
        const size_t k = std::min(size_t(e), m - 1);
        double v = value(k);
        if (double(k) != e && k + 1 < m)
            v += (e - double(k)) * (double(value(k + 1)) - v);
        c->samples[i] = int(double(m_height - 1) * v);
    }
    c->followsPoints = false;
    update();
    emit ChangedByMouse(index);
}

// Scales the heights back to 0..1, so the result does not depend on the height of the widget. An
// unknown index leaves the output empty.
void CurvesWidget::GetSamples(int index, std::vector<float>& out) const
{
    out.clear();
    const sCurve* c = curve(index);
    if (!c)
        return;
    const float top = float(std::max(m_height - 1, 1));
    out.reserve(c->samples.size());
    for (int s : c->samples)
        out.push_back(float(s) / top);
}

// Replaces each sample by the mean of up to seven columns around it. Heights 0, 0, 0, 70, 70, 70,
// 70 give the middle one 280 / 7 = 40. Curves that follow their points are left alone, because
// their samples would be rendered again from the points.
void CurvesWidget::SmoothCurve(int index)
{
    sCurve* c = curve(index);
    if (!c || c->followsPoints)
        return;
    // Averages read this copy; otherwise columns already smoothed would flow into the next ones.
    const std::vector<int> old = c->samples;
    const int n = int(old.size());
    for (int i = 0; i < n; ++i) {
        // The window shrinks at the borders: column 0 averages columns 0 to 3 only.
        const int from = std::max(i - 3, 0), to = std::min(i + 3, n - 1);
        long long sum = 0;
        for (int j = from; j <= to; ++j)
            sum += old[size_t(j)];
        c->samples[size_t(i)] = int(std::lround(double(sum) / double(to - from + 1)));
    }
    if (c->visible)
        update();
    emit ChangedByMouse(index);
}

// Moves the point within one column of x to height y, or adds one if there is none. A y outside
// 0..1 is the request to remove the point, and does nothing when there is no point near x.
void CurvesWidget::SetPointAt(float x, float y)
{
    sCurve* c = currentCurve();
    if (!c || !std::isfinite(x) || !std::isfinite(y))
        return;
    x = std::clamp(x, 0.0f, 1.0f);
    const float d = 1.0f / float(m_width);
    std::vector<CurvePoint>& p = c->points;
    auto match = std::find_if(p.begin(), p.end(), [&](const CurvePoint& q) { return std::fabs(q.X - x) <= d; });
    if (match != p.end()) {
        if (std::fabs(match->Y - y) <= d)
            return;
        if (y < 0.0f || y > 1.0f)
            p.erase(match);
        else
            match->Y = y;
    } else {
        if (y < 0.0f || y > 1.0f)
            return;
        // Inserting before the first larger X keeps the list in order.
        auto after = std::find_if(p.begin(), p.end(), [&](const CurvePoint& q) { return q.X > x; });
        p.insert(after, CurvePoint{x, y});
    }
    m_dragging = false; // the point being dragged may have moved in the list
    UpdateCurve(*c);
    update();
    emit ChangedByMouse(m_current);
}

// Reads the rendered samples, so it works the same for points and drawn curves. The column is
// truncated: on the diagonal with 256 columns x = 0.5 reads column 127 and gives 127 / 255, about
// 0.498.
float CurvesWidget::ValueAt(float x) const
{
    const sCurve* c = currentCurve();
    if (!c || c->samples.empty())
        return 0.0f;
    const size_t n = c->samples.size();
    const size_t i = std::min(size_t(curveEditorClamp01(x) * float(n - 1)), n - 1);
    return float(c->samples[i]) / float(std::max(m_height - 1, 1));
}

// Returns the X really used, which the caller needs because the request may be limited. The first
// point stays 0.01 left of the second: with that one at 0.3, a request for 0.5 gives 0.29. NaN and
// infinity return the current X.
float CurvesWidget::SetFirstPointX(float x)
{
    sCurve* c = currentCurve();
    if (!c)
        return 0.0f;
    if (c->points.size() < 2 || !std::isfinite(x))
        return c->points.empty() ? 0.0f : c->points.front().X;
    const float used = x < 0.0f ? 0.0f : std::min(x, c->points[1].X - 0.01f);
    if (std::fabs(used - c->points.front().X) > 1e-6f) {
        c->points.front().X = used;
        UpdateCurve(*c);
        update();
        emit ChangedByMouse(m_current);
    }
    return used;
}

// Mirror of SetFirstPointX: the last point stays 0.01 right of the one before it and at 1 or
// below. With that one at 0.9, a request for 0.5 gives 0.91.
float CurvesWidget::SetLastPointX(float x)
{
    sCurve* c = currentCurve();
    if (!c)
        return 0.0f;
    if (c->points.size() < 2 || !std::isfinite(x))
        return c->points.empty() ? 0.0f : c->points.back().X;
    const float low = c->points[c->points.size() - 2].X + 0.01f;
    const float used = x < low ? low : std::min(x, 1.0f);
    if (std::fabs(used - c->points.back().X) > 1e-6f) {
        c->points.back().X = used;
        UpdateCurve(*c);
        update();
        emit ChangedByMouse(m_current);
    }
    return used;
}

void CurvesWidget::SetBackground(const QPixmap& background)
{
    m_background = background;
    update();
}

// --- Mouse ---

bool CurvesWidget::UpdateMousePos(const QMouseEvent* event)
{
    const int fw = frameWidth();
    // Flips y so that it counts up from the lowest inner row. In a widget 258 high with a frame of
    // 1, event row 256 becomes 0 and row 1 becomes 255, which are sample heights.
    const QPoint pos(qRound(event->localPos().x()) - fw, (height() - 1) - qRound(event->localPos().y()) - fw);
    if (pos == m_mouse)
        return false;
    m_mouse = pos;
    emit MousePosChanged(pos);
    return true;
}

// Chooses the point the mouse acts on and the columns it may be dragged over, leaving them in
// m_selected, m_dragMin and m_dragMax. These stay unchanged when it returns false.
bool CurvesWidget::HitTest()
{
    sCurve* c = currentCurve();
    if (!c || c->points.size() < 2)
        return false;
    const std::vector<CurvePoint>& p = c->points;
    const int mx = m_mouse.x(), my = m_mouse.y();
    const int n = int(p.size());
    const float W = float(m_width);
    // Left of the first point the mouse takes hold of that point at any height, and likewise right
    // of the last point below, so the flat ends can be grabbed anywhere.
    if (mx >= 0 && float(mx) < p.front().X * W) {
        m_selected = 0;
        m_dragMin = 0;
        m_dragMax = int(p[1].X * W - 1.0f);
        return true;
    }
    if (mx < m_width && float(mx) > p.back().X * W) {
        m_selected = n - 1;
        m_dragMin = int(p[size_t(n - 2)].X * W + 1.0f);
        m_dragMax = m_width - 1;
        return true;
    }
    const double reach = 5.0 * Style::uiScale();
    int found = -1;
    // Squared distances are compared, so no root is needed; the starting value is the reach itself
    // and a point has to be closer than that.
    double nearest = reach * reach;
    for (int i = 0; i < n; ++i) {
        const double dx = double(p[size_t(i)].X) * (m_width - 1) - mx;
        const double dy = double(p[size_t(i)].Y) * (m_height - 1) - my;
        const double d2 = dx * dx + dy * dy;
        if (d2 < nearest) {
            nearest = d2;
            found = i;
        }
    }
    if (found < 0)
        return false;
    m_selected = found;
    // Leaves a column to each neighbour so that the order of the points, and with it m_selected,
    // survives the drag. At a width of 256 a left neighbour at 0.25 gives 65 and a right one at
    // 0.5 gives 127.
    m_dragMin = found == 0 ? 0 : int(p[size_t(found - 1)].X * W + 1.0f);
    m_dragMax = found == n - 1 ? m_width - 1 : int(p[size_t(found + 1)].X * W - 1.0f);
    return true;
}

// Decides whether a left press will count. The curve is near if a sample within 15 scaled columns
// to either side is also within 15 scaled heights. The cursor then tells apart taking hold of a
// point and adding one.
void CurvesWidget::HoverTest()
{
    sCurve* c = currentCurve();
    const int mx = m_mouse.x(), my = m_mouse.y();
    bool near = false;
    if (c && c->mode == 0 && mx > 0 && mx < m_width - 1 && my > 0 && my < m_height - 1) {
        const int tol = int(std::lround(15.0 * Style::uiScale()));
        const int to = std::min(mx + tol, int(c->samples.size()));
        for (int i = std::max(mx - tol, 0); i < to && !near; ++i)
            near = my - tol <= c->samples[size_t(i)] && c->samples[size_t(i)] < my + tol;
    }
    m_hover = near;
    if (near)
        setCursor(HitTest() ? Qt::SizeAllCursor : Qt::CrossCursor);
    else
        setCursor(Qt::ArrowCursor);
}

// One drag step of the selected point to the mouse position.
void CurvesWidget::DragTo(sCurve& c, bool report)
{
    std::vector<CurvePoint>& p = c.points;
    if (m_selected < 0 || m_selected >= int(p.size()))
        return;
    const int mx = m_mouse.x(), my = m_mouse.y();
    // End points are held inside the widget and cannot be dragged away; inner points are removed
    // at the border.
    const bool end = m_selected == 0 || m_selected == int(p.size()) - 1;
    int x = 0, y = 0;
    if (end) {
        x = std::clamp(mx, m_dragMin, std::max(m_dragMin, m_dragMax));
        y = std::clamp(my, 0, m_height - 1);
    } else if (mx > 0 && mx < m_width - 1 && my > 0 && my < m_height - 1) {
        // std::clamp needs its lower bound not above the upper one, and close neighbours can break
        // that: in columns 128 and 129 of 256 they give m_dragMin = 129 and m_dragMax = 128.
        x = std::clamp(mx, m_dragMin, std::max(m_dragMin, m_dragMax));
        y = my;
    } else {
        // Dragged onto or past the border: the point goes.
        p.erase(p.begin() + m_selected);
        m_selected = -1;
        m_dragging = false;
        m_changed = true;
        UpdateCurve(c);
        update();
        if (report)
            emit ChangedByMouse(m_current);
        return;
    }
    p[size_t(m_selected)] = CurvePoint{float(x) / float(m_width - 1), float(y) / float(m_height - 1)};
    m_changed = true;
    UpdateCurve(c);
    update();
    if (report)
        emit ChangedByMouse(m_current);
}

// In mode 1 sets a sample at once and leaves the signal to the stroke timer. In mode 0 the right
// button removes an inner point and the left one moves or adds a point and starts a drag; the
// signal follows with the move or the release.
void CurvesWidget::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    UpdateMousePos(event);
    sCurve* c = currentCurve();
    if (!c)
        return;
    const int mx = m_mouse.x(), my = m_mouse.y();
    if (c->mode == 1) {
        // A press outside the drawing area changes nothing; the last test guards the index below.
        if (mx < 0 || mx > m_width - 1 || my < 0 || my > m_height - 1 || mx >= int(c->samples.size()))
            return;
        c->samples[size_t(mx)] = my;
        c->followsPoints = false;
        const int fw = frameWidth();
        // One changed sample alters the lines to both neighbours, hence three columns.
        update(QRect(fw + mx - 1, fw, 3, m_height));
        if (m_strokeTimer < 0)
            m_strokeTimer = startTimer(200, Qt::CoarseTimer);
        m_drawnSinceTick = false;
        m_notifyPending = true;
        return;
    }
    m_changed = false;
    if (event->button() == Qt::RightButton) {
        // The first and last point are excluded, so a right click leaves the ends of the curve in
        // place.
        if (!m_dragging && HitTest() && m_selected > 0 && m_selected < int(c->points.size()) - 1) {
            c->points.erase(c->points.begin() + m_selected);
            m_selected = -1;
            m_changed = true;
        }
    } else if (event->button() == Qt::LeftButton && m_hover) {
        if (HitTest()) {
            c->points[size_t(m_selected)] =
                CurvePoint{float(mx) / float(m_width - 1), float(my) / float(m_height - 1)};
        } else {
            const CurvePoint added{float(mx) / float(m_width - 1), float(my) / float(m_height - 1)};
            auto after = std::find_if(c->points.begin(), c->points.end(),
                                      [&](const CurvePoint& q) { return q.X > added.X; });
            // Taken before the insert, which invalidates the iterator.
            const int at = int(after - c->points.begin());
            c->points.insert(after, added);
            m_selected = at;
            const float W = float(m_width);
            // Sets the same limits HitTest would, so the new point can be dragged on without
            // another press.
            m_dragMin = at > 0 ? int(c->points[size_t(at - 1)].X * W + 1.0f) : 0;
            m_dragMax = at + 1 < int(c->points.size()) ? int(c->points[size_t(at + 1)].X * W - 1.0f) : m_width - 1;
            m_changed = true;
        }
        m_dragging = true;
    } else {
        return;
    }
    UpdateCurve(*c);
    update();
}

void CurvesWidget::mouseMoveEvent(QMouseEvent* event)
{
    // UpdateMousePos overwrites m_mouse, and the stroke needs the old position as its start.
    const QPoint previous = m_mouse;
    UpdateMousePos(event);
    sCurve* c = currentCurve();
    if (!c)
        return;
    if (c->mode == 1) {
        if (!m_pressed)
            return;
        const auto inside = [&](QPoint q) {
            return q.x() >= 0 && q.x() <= m_width - 1 && q.y() >= 0 && q.y() <= m_height - 1;
        };
        // Both ends must lie inside, so a stroke that leaves the widget and comes back draws no
        // line across the gap.
        if (inside(previous) && inside(m_mouse) && m_mouse.x() < int(c->samples.size())) {
            DrawStroke(*c, previous, m_mouse);
            c->followsPoints = false;
            update();
            m_drawnSinceTick = true;
        }
        return;
    }
    if (m_dragging) {
        // A drag whose left button is no longer down ends here without moving the point.
        if (event->buttons() & Qt::LeftButton) {
            DragTo(*c, true);
            return;
        }
        m_dragging = false;
    }
    HoverTest();
}

void CurvesWidget::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    sCurve* c = currentCurve();
    if (!c)
        return;
    if (c->mode == 1) {
        // With the timer gone no tick can report the stroke later, so anything still open is
        // reported here, once.
        stopStrokeTimer();
        const bool report = m_drawnSinceTick || m_notifyPending;
        m_drawnSinceTick = false;
        m_notifyPending = false;
        if (report)
            emit ChangedByMouse(m_current);
        update();
        return;
    }
    if (event->button() == Qt::RightButton) {
        // Reports the point removed by the press.
        if (m_changed)
            emit ChangedByMouse(m_current);
        m_changed = false;
        return;
    }
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    UpdateMousePos(event);
    // The release position is the drag's last step, reported below.
    DragTo(*c, false);
    // Drops a point that ended on the X of a neighbour. Between neighbours in columns 128 and 129
    // of 256 a point is put into column 129, on top of the next one, and is removed here so that X
    // stays strictly ascending.
    if (m_dragging && m_selected >= 0 && m_selected < int(c->points.size())) {
        std::vector<CurvePoint>& p = c->points;
        const float x = p[size_t(m_selected)].X;
        const bool afterPrevious = m_selected == 0 || x > p[size_t(m_selected - 1)].X;
        const bool beforeNext = m_selected + 1 == int(p.size()) || x < p[size_t(m_selected + 1)].X;
        if (!afterPrevious || !beforeNext)
            p.erase(p.begin() + m_selected);
    }
    m_dragging = false;
    m_selected = -1;
    m_changed = false;
    UpdateCurve(*c);
    update();
    emit ChangedByMouse(m_current);
}

// An inner point still being dragged when the mouse leaves is removed, as it is at the border in
// DragTo; an end point stays and only the drag stops.
void CurvesWidget::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    sCurve* c = currentCurve();
    if (c && m_dragging && c->mode == 0 && m_selected > 0 && m_selected < int(c->points.size()) - 1) {
        c->points.erase(c->points.begin() + m_selected);
        m_selected = -1;
        UpdateCurve(*c);
        update();
        m_dragging = false;
        m_hover = false;
        emit ChangedByMouse(m_current);
        return;
    }
    m_dragging = false;
    m_hover = false;
}

// Fills every column between two mouse positions, which a fast move would otherwise skip. From
// (10, 20) to (14, 28) column 12 gets 20 + 2 / 4 * 8 = 24.
void CurvesWidget::DrawStroke(sCurve& c, QPoint from, QPoint to)
{
    const int n = int(c.samples.size());
    const int x0 = from.x(), y0 = from.y(), x1 = to.x(), y1 = to.y();
    // Handled apart because the interpolation would divide by zero; the newest height wins.
    if (x1 == x0) {
        if (x1 >= 0 && x1 < n)
            c.samples[size_t(x1)] = y1;
        return;
    }
    const int step = x1 > x0 ? 1 : -1;
    // The test for the end comes after the write, so both end columns are set in either direction.
    for (int i = x0;; i += step) {
        if (i >= 0 && i < n)
            c.samples[size_t(i)] = int(float(y0) + float(i - x0) / float(x1 - x0) * float(y1 - y0));
        if (i == x1)
            break;
    }
}

void CurvesWidget::stopStrokeTimer()
{
    if (m_strokeTimer >= 0)
        killTimer(m_strokeTimer);
    // -1 marks that no timer runs; mousePressEvent starts one only then.
    m_strokeTimer = -1;
}

void CurvesWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_strokeTimer) {
        QFrame::timerEvent(event);
        return;
    }
    // Reports a stroke once the pen rests. A tick after drawing only marks the change as pending,
    // and the next tick without drawing sends it: drawing that stops at 150 ms is marked at 200 ms
    // and reported at 400 ms.
    if (m_drawnSinceTick) {
        m_drawnSinceTick = false;
        m_notifyPending = true;
    } else if (m_notifyPending) {
        m_notifyPending = false;
        emit ChangedByMouse(m_current);
    }
}

// --- Painting and size ---

void CurvesWidget::DrawGrid(QPainter& painter) const
{
    // Draws three levels of lines: solid ones between the cells, faint ones through their middles
    // and dashed ones at their quarters. With four cells over 256 columns these are at 64, 128,
    // 192, then 32, 96 and on, then 16, 48 and on.
    const float dx = float(m_width) / float(m_gridX);
    const float dy = float(m_height) / float(m_gridY);
    const int right = m_width - 1, top = m_height - 1;
    const auto lines = [&](float first, float step) {
        for (float x = first; x < float(right); x += step)
            painter.drawLine(int(x), 0, int(x), top);
    };
    const auto rows = [&](float first, float step) {
        for (float y = first; y < float(top); y += step)
            painter.drawLine(0, int(y), right, int(y));
    };
    const QPen pen = painter.pen();
    const qreal opacity = painter.opacity();
    lines(dx, dx);
    rows(dy, dy);
    painter.setOpacity(0.4);
    lines(dx / 2.0f, dx);
    rows(dy / 2.0f, dy);
    QPen dashed = pen;
    dashed.setStyle(Qt::DashLine);
    painter.setPen(dashed);
    lines(dx / 4.0f, dx / 2.0f);
    rows(dy / 4.0f, dy / 2.0f);
    painter.setPen(pen);
    painter.setOpacity(opacity);
}

void CurvesWidget::DrawCurve(QPainter& painter, const sCurve& c, bool current, const QRect& area) const
{
    if (!c.visible || c.samples.empty())
        return;
    QPen pen = c.pen;
    if (!current) {
        QColor colour = pen.color();
        colour.setAlphaF(0.5);
        pen.setColor(colour);
    }
    painter.setPen(pen);
    const int n = int(c.samples.size());
    // One column more on each side, so the line pieces crossing the edge of the repainted area are
    // drawn too.
    const int from = std::max(area.left() - 1, 0), to = std::min(area.right() + 1, n - 1);
    for (int i = from; i < to; ++i)
        painter.drawLine(i, c.samples[size_t(i)], i + 1, c.samples[size_t(i) + 1]);
}

void CurvesWidget::DrawMarker(QPainter& painter, const CurvePoint& p) const
{
    const int cx = int(float(m_width - 1) * p.X), cy = int(float(m_height - 1) * p.Y);
    const int r = int(2.0 * Style::uiScale());
    // A QRect made from two corners includes both, so the - 1 makes the box 2 * r wide and high.
    const QRect box(QPoint(cx - r, cy - r), QPoint(cx + r - 1, cy + r - 1));
    switch (m_pointShape) {
    case 1:
        painter.drawEllipse(box);
        break;
    case 2:
        painter.drawRect(box);
        break;
    case 3:
        painter.drawLine(cx - 2 * r, cy, cx + 2 * r, cy);
        painter.drawLine(cx, cy - 2 * r, cx, cy + 2 * r);
        break;
    default:
        break;
    }
}

void CurvesWidget::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.save();
    painter.setClipRect(m_inner);
    // Drawn before the painter is flipped, so the pixmap stays upright. The source rectangle is
    // moved by the inner corner, so a partial repaint takes the matching part of the pixmap.
    if (!m_background.isNull())
        painter.drawPixmap(event->rect().intersected(m_inner), m_background,
                           event->rect().intersected(m_inner).translated(-m_inner.topLeft()));
    m_gridPen = QPen(Style::extendedColor(int(Style::ChartGrid), QColor(187, 187, 187)), 1);
    painter.setPen(m_gridPen);
    const int fw = frameWidth();
    // Puts the origin on the lowest inner row with y pointing up, so samples can be drawn as they
    // are and match the positions from UpdateMousePos.
    painter.translate(fw, fw + m_height - 1);
    painter.scale(1, -1);
    DrawGrid(painter);
    // The repainted area in curve columns.
    const QRect area(event->rect().left() - fw, 0, event->rect().width(), m_height);
    // The current curve is left for last so that it lies on top of the others.
    for (int i = 0; i < int(m_curves.size()); ++i)
        if (i != m_current)
            DrawCurve(painter, *m_curves[size_t(i)], false, area);
    if (const sCurve* c = currentCurve()) {
        DrawCurve(painter, *c, true, area);
        if (c->mode == 0) {
            painter.setBrush(Qt::NoBrush);
            for (const CurvePoint& p : c->points)
                DrawMarker(painter, p);
        }
    }
    painter.restore();
}

// Fits the curves to the new size. Those that follow their points are rendered afresh without
// loss; drawn ones can only be resampled from their old columns, so every change of size rounds
// them again.
void CurvesWidget::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    m_prevWidth = m_width;
    m_prevHeight = m_height;
    const int fw = frameWidth();
    // At least two columns and values, so that no scale divides by zero.
    m_width = std::max(width() - 2 * fw, 2);
    m_height = std::max(height() - 2 * fw, 2);
    m_inner = QRect(fw, fw, m_width, m_height);
    const bool sizeChanged = m_width != m_prevWidth || m_height != m_prevHeight;
    for (auto& held : m_curves) {
        sCurve& c = *held;
        if (!c.followsPoints) {
            // An unchanged size leaves drawn samples untouched and so spares them the rounding.
            if (!sizeChanged || m_prevHeight <= 0 || c.samples.empty())
                continue;
            const std::vector<int> old = c.samples;
            const size_t nOld = old.size();
            c.samples.assign(size_t(m_width), 0);
            for (int i = 0; i < m_width; ++i) {
                const double e = double(i) / double(m_width - 1) * double(nOld - 1);
                const size_t k = std::min(size_t(e), nOld - 1);
                double v = old[k];
                if (double(k) != e && k + 1 < nOld)
                    v += (e - double(k)) * double(old[k + 1] - old[k]);
                // Rescales from the old height range to the new one: height 128 of 256 becomes
                // int(511 * 128 / 255) = 256 at a height of 512.
                c.samples[size_t(i)] = int(double(m_height - 1) * v / double(std::max(m_prevHeight - 1, 1)));
            }
        } else {
            UpdateCurve(c);
        }
    }
    // The background pixmap is not scaled here; a listener can supply one of the new size through
    // SetBackground.
    emit Resized();
}

} // namespace Pelor::GUI
