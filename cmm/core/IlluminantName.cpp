/*
 * Names a chromaticity by trying a table of known whites first and an estimate from isotemperature
 * lines second. The table is built on first use and then shared by later calls. A point that
 * neither step can place gives a null string.
 */
#include "cmm/core/IlluminantName.h"

#include "cmm/core/ColorMath.h"
#include "cmm/core/Robertson.h"

#include <cmath>
#include <vector>

namespace Pelor::CMM {

namespace {

struct NamedWhite {
    QString name;
    double x, y;
};

const std::vector<NamedWhite>& namedWhites()
{
    static const std::vector<NamedWhite> table = [] {
        std::vector<NamedWhite> t;
        // The fixed names come first, so a point at D65 matches here before the computed 6500 K
        // entry is reached.
        t.push_back({QStringLiteral("D65 (daylight)"), 0.3127, 0.3291});
        t.push_back({QStringLiteral("CIE illuminant A"), 0.4476, 0.4074});
        t.push_back({QStringLiteral("CIE illuminant C"), 0.3101, 0.3162});
        for (int d = 40; d <= 149; ++d) {
            sCIExyY w;
            // 4000 to 14900 K lies inside the accepted range, so the result needs no check.
            WhitePointFromTemp(d * 100, w);
            t.push_back({QString::asprintf("D%d", d), w.x, w.y});
        }
        return t;
    }();
    return table;
}

} // namespace

QString IlluminantName(double x, double y)
{
    for (const NamedWhite& w : namedWhites()) {
        const double dx = x - w.x, dy = y - w.y;
        // The first entry within about 0.0022 wins, so table order decides between overlapping
        // neighbours.
        if (dx * dx + dy * dy <= 5e-6)
            return w.name;
    }

    // Converts xy to the CIE 1960 u, v coordinates in which the lines are given.
    const double denominator = 6 * y - x + 1.5;
    const double u = 2 * x / denominator;
    const double v = 3 * y / denominator;
    auto distance = [&](const IsoTemperatureLine& l) { return ((v - l.v) - l.t * (u - l.u)) / std::sqrt(1 + l.t * l.t); };

    double previous = distance(RobertsonLines[0]);
    for (int i = 1; i <= 30; ++i) {
        const double d = distance(RobertsonLines[i]);
        // A change of sign means the point lies between two neighbouring lines. With distances
        // 0.003 and -0.001 it sits 0.003 / 0.004 = 0.75 of the way, and the mired value is
        // interpolated by that share.
        if ((d < 0) != (previous < 0)) {
            const double mired = RobertsonLines[i - 1].mired + (RobertsonLines[i].mired - RobertsonLines[i - 1].mired) * previous / (previous - d);
            const double T = 1000000.0 / mired;
            // A mired value of zero gives infinity, which has no name.
            if (T > 0 && std::isfinite(T))
                return QStringLiteral("%1K").arg(qint64(T + 0.5));
            return QString();
        }
        previous = d;
    }
    return QString();
}

} // namespace Pelor::CMM
