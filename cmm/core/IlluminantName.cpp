#include "cmm/core/IlluminantName.h"

#include "cmm/core/ColorMath.h"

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
        t.push_back({QStringLiteral("D65 (daylight)"), 0.3127, 0.3291});
        t.push_back({QStringLiteral("CIE illuminant A"), 0.4476, 0.4074});
        t.push_back({QStringLiteral("CIE illuminant C"), 0.3101, 0.3162});
        for (int d = 40; d <= 149; ++d) {
            sCIExyY w;
            WhitePointFromTemp(d * 100, w);
            t.push_back({QString::asprintf("D%d", d), w.x, w.y});
        }
        return t;
    }();
    return table;
}

// Robertson's isotemperature lines of the CIE 1960 UCS: reciprocal megakelvin,
// u and v of the line's point on the Planckian locus, and the line's slope.
struct IsoTemperatureLine {
    double mired, u, v, t;
};

constexpr IsoTemperatureLine Robertson[31] = {
    {0, 0.18006, 0.26352, -0.24341}, {10, 0.18066, 0.26589, -0.25479}, {20, 0.18133, 0.26846, -0.26876},
    {30, 0.18208, 0.27119, -0.28539}, {40, 0.18293, 0.27407, -0.30470}, {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156}, {70, 0.18611, 0.28342, -0.37915}, {80, 0.18740, 0.28668, -0.40955},
    {90, 0.18880, 0.28997, -0.44278}, {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901}, {200, 0.21142, 0.32312, -1.0182},
    {225, 0.21807, 0.32909, -1.2168}, {250, 0.22511, 0.33439, -1.4512}, {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637}, {325, 0.24702, 0.34655, -2.4681}, {350, 0.25591, 0.34951, -2.9641},
    {375, 0.26400, 0.35200, -3.5814}, {400, 0.27218, 0.35407, -4.3633}, {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262}, {475, 0.29685, 0.35823, -8.5955}, {500, 0.30505, 0.35907, -11.324},
    {525, 0.31320, 0.35968, -15.628}, {550, 0.32129, 0.36011, -23.325}, {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45},
};

} // namespace

QString IlluminantName(double x, double y)
{
    for (const NamedWhite& w : namedWhites()) {
        const double dx = x - w.x, dy = y - w.y;
        if (dx * dx + dy * dy <= 5e-6)
            return w.name;
    }

    const double denominator = 6 * y - x + 1.5;
    const double u = 2 * x / denominator;
    const double v = 3 * y / denominator;
    auto distance = [&](const IsoTemperatureLine& l) { return ((v - l.v) - l.t * (u - l.u)) / std::sqrt(1 + l.t * l.t); };

    double previous = distance(Robertson[0]);
    for (int i = 1; i <= 30; ++i) {
        const double d = distance(Robertson[i]);
        if ((d < 0) != (previous < 0)) {
            const double mired = Robertson[i - 1].mired + (Robertson[i].mired - Robertson[i - 1].mired) * previous / (previous - d);
            const double T = 1000000.0 / mired;
            if (T > 0 && std::isfinite(T))
                return QStringLiteral("%1K").arg(qint64(T + 0.5));
            return QString();
        }
        previous = d;
    }
    return QString();
}

} // namespace Pelor::CMM
