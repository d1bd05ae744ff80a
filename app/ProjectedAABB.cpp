#include "app/ProjectedAABB.h"

#include <QtGlobal>

#include <cmath>
#include <limits>

namespace {

constexpr double kEps = double(1e-6f);

struct P {
    double x, y;
};

bool isAffine(const double m[9])
{
    return std::fabs(m[2]) <= kEps && std::fabs(m[5]) <= kEps && std::fabs(m[8] - 1) <= kEps;
}

P apply(const double m[9], P p)
{
    const double x = p.x * m[0] + p.y * m[3] + m[6];
    const double y = p.x * m[1] + p.y * m[4] + m[7];
    if (isAffine(m))
        return {x, y};
    const double w = p.x * m[2] + p.y * m[5] + m[8];
    return {x / w, y / w};
}

double cross(P a, P b)
{
    return a.x * b.y - a.y * b.x;
}

P sub(P a, P b)
{
    return {a.x - b.x, a.y - b.y};
}

bool insideConvex(const P v[4], P p)
{
    bool allNegative = true, allNonNegative = true;
    for (int i = 0; i < 4; ++i) {
        const double c = cross(sub(v[(i + 1) % 4], v[i]), sub(p, v[i]));
        allNegative = allNegative && c < 0;
        allNonNegative = allNonNegative && c >= 0;
    }
    return allNegative || allNonNegative;
}

bool intersect(P a0, P a1, P b0, P b1, P& at)
{
    const P da = sub(a1, a0), db = sub(b1, b0);
    const double det = cross(da, db);
    if (!(std::fabs(det) > kEps))
        return false;
    const P d = sub(b0, a0);
    const double s = cross(d, db) / det;
    const double t = cross(d, da) / det;
    if (s < 0 || s > 1 || t < 0 || t > 1)
        return false;
    at = {a0.x + s * da.x, a0.y + s * da.y};
    return true;
}

double next(double v)
{
    return std::nextafter(v, std::numeric_limits<double>::infinity());
}

void empty(double box[4])
{
    box[0] = box[1] = box[2] = box[3] = 0;
}

} // namespace

void ProjectedAABB(const double inverse[9], const double forward[9], const double dst[4], const double src[4],
                   double box[4])
{
    const P s[4] = {{src[0], src[1]}, {src[2], src[1]}, {src[2], src[3]}, {src[0], src[3]}};
    const P d[4] = {{dst[0], dst[1]}, {dst[2], dst[1]}, {dst[2], dst[3]}, {dst[0], dst[3]}};
    P q[4];
    for (int i = 0; i < 4; ++i)
        q[i] = apply(forward, s[i]);

    for (int i = 0; i < 4; ++i) {
        const P edge = sub(q[(i + 1) % 4], q[i]);
        const double c1 = cross(edge, sub(q[(i + 2) % 4], q[i]));
        const double c2 = cross(edge, sub(q[(i + 3) % 4], q[i]));
        if (c1 != 0 && ((c1 > 0 && c2 < 0) || (c1 < 0 && c2 > 0))) {
            qCritical("ProjectedAABB not Convex\n");
            empty(box);
            return;
        }
    }

    P points[4 * 6];
    int count = 0;
    auto take = [&](P p) { points[count++] = apply(inverse, p); };
    for (int i = 0; i < 4; ++i) {
        if (q[i].x >= dst[0] && q[i].x <= dst[2] && q[i].y >= dst[1] && q[i].y <= dst[3])
            take(q[i]);
        if (insideConvex(q, d[i]))
            take(d[i]);
        const P from = d[i], to = d[(i + 3) % 4];
        const P quadEdges[4][2] = {{q[0], q[3]}, {q[1], q[0]}, {q[2], q[1]}, {q[3], q[2]}};
        for (const auto& e : quadEdges) {
            P at;
            if (intersect(from, to, e[0], e[1], at))
                take(at);
        }
    }
    if (count < 3) {
        qCritical("ProjectedAABB ABBB isEmpty\n");
        empty(box);
        return;
    }
    double x0 = std::min(points[0].x, points[1].x), x1 = std::max(points[0].x, points[1].x);
    double y0 = std::min(points[0].y, points[1].y), y1 = std::max(points[0].y, points[1].y);
    if (points[0].x == points[1].x)
        x1 = next(x1);
    if (points[0].y == points[1].y)
        y1 = next(y1);
    for (int k = 2; k < count; ++k) {
        const P p = points[k];
        if (!(x0 < x1 && y0 < y1)) {
            x0 = p.x, y0 = p.y, x1 = next(p.x), y1 = next(p.y);
            continue;
        }
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, next(p.x));
        y1 = std::max(y1, next(p.y));
    }
    box[0] = x0;
    box[1] = y0;
    box[2] = x1;
    box[3] = y1;
}
