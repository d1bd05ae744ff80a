/*
 * Holds the table of units and converts, rounds and formats values in them. unitRow() hands out
 * the rows that convertUnit() and formatUnitValue() work with. Pixels and percent have no fixed
 * length, so they are recognised by key and converted through the resolution and a reference size
 * in pixels. rationalApprox() stands apart and turns a number into a fraction.
 */
#include "app/Units.h"

#include <QCoreApplication>

#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// The point and pica factors are the stored values, not 25.4/72 and 25.4/6.
const UnitRow kUnits[kUnitCount] = {
    {"px", "pixels", 0, 0, 1},      {"in", "inches", 25.4, 3, 0.05}, {"mm", "mm", 1, 1, 1},
    {"cm", "cm", 10, 2, 0.1},       {"pt", "points", 0.35277, 3, 1}, {"pc", "picas", 4.23333, 3, 1},
    {"pr", "percent", 0, 0, 1}};

// The single-precision 1e-6 the comparisons use.
constexpr double kTiny = double(1e-6f);

bool isPixels(const UnitRow& u)
{
    return u.key[0] == 'p' && u.key[1] == 'x';
}

bool isPercent(const UnitRow& u)
{
    return u.key[0] == 'p' && u.key[1] == 'r';
}

bool tiny(double v)
{
    return std::fabs(v) <= kTiny;
}

// Rounds to the unit's decimals: scale, add a half away from zero, truncate
// to a 32-bit integer (saturating, NaN as 0), scale back.
double roundTo(double v, int decimals)
{
    // A unit without decimals is returned unrounded, not rounded to a whole number.
    if (decimals <= 0)
        return v;
    const double scale = std::pow(10.0, decimals);
    // With 3 decimals, 1.23456 becomes 1235.06, is cut to 1235 and gives 1.235.
    double t = v * scale + (v < 0 ? -0.5 : 0.5);
    long i = 0;
    if (std::isnan(t))
        i = 0;
    else if (t >= double(INT32_MAX))
        i = INT32_MAX;
    else if (t <= double(INT32_MIN))
        i = INT32_MIN;
    else
        i = long(std::trunc(t));
    return double(i) / scale;
}

} // namespace

const UnitRow& unitRow(int index)
{
    // A bad index throws here, whereas unitName() answers it with an empty string.
    if (index < 0 || index >= kUnitCount)
        throw std::out_of_range("unitRow(): no unit " + std::to_string(index));
    return kUnits[index];
}

QString unitName(int index)
{
    if (index < 0 || index >= kUnitCount)
        return QString();
    return QCoreApplication::translate("Measure", kUnits[index].name);
}

QString unitShortName(const QString& key)
{
    if (key == QLatin1String("pr"))
        return QStringLiteral("%");
    return QCoreApplication::translate("Measure", key.toUtf8().constData(), "Short");
}

QString formatUnitValue(const UnitRow& unit, int pixelDecimals, double value)
{
    int d = unit.decimals;
    if (d == 0 && isPixels(unit))
        d = pixelDecimals;
    int p = d;
    if (d > 0) {
        // Finds the fewest decimals that show the value: with d = 3, 2.5 fails at k = 0 but gives
        // 25 at k = 1, so "2.5" is printed. If none fits, all d decimals are used.
        for (int k = 0; k < d; ++k) {
            const double x = std::floor(std::pow(10.0, k)) * value;
            if (std::fabs(x - std::floor(x)) <= kTiny) {
                p = k;
                break;
            }
        }
    }
    return QString::number(value, 'f', p < 0 ? 0 : p);
}

// The reference is the number of pixels that make 100 percent. At a resolution of 300, 50 percent
// of 300 is 150 pixels, or 12.7 mm, or 0.5 inches. Results in pixels or percent are not rounded.
double convertUnit(const UnitRow& from, const UnitRow& to, int reference, double value, double resolution)
{
    if (&from == &to || (std::string_view(from.key) == to.key))
        return value;
    // Not finite for a zero resolution, but each path below returns 0 before using it.
    const double mmPerPixel = 25.4 / resolution;
    if (isPercent(from)) {
        if (tiny(value) || tiny(resolution))
            return 0;
        const double pixels = double(reference) * value / 100;
        if (isPixels(to))
            return pixels;
        return roundTo(pixels * mmPerPixel / to.mmPerUnit, to.decimals);
    }
    if (isPercent(to)) {
        if (reference == 0 || tiny(resolution))
            return 0;
        const double pixels = isPixels(from) ? value : value * from.mmPerUnit / mmPerPixel;
        return pixels * 100 / reference;
    }
    if (tiny(resolution))
        return 0;
    const double mm = value * (isPixels(from) ? mmPerPixel : from.mmPerUnit);
    if (isPixels(to))
        return mm / mmPerPixel;
    return roundTo(mm / to.mmPerUnit, to.decimals);
}

// Expands the value as a continued fraction and stops before the denominator passes the bound. For
// 0.75 the fractions are 0/1, 1/1 and 3/4: a bound of 4 gives 3/4, a bound of 3 cuts the last step
// to 2/3, and a bound of 2 keeps 1/1.
void rationalApprox(int64_t bound, double value, int64_t& numerator, int64_t& denominator)
{
    constexpr double kLimit = 4611686018427387904.0; // 2^62
    if (!std::isfinite(value) || std::fabs(value) > kLimit)
        throw std::invalid_argument("rationalApprox(): value out of range");
    if (bound <= 1) {
        numerator = int64_t(std::trunc(value));
        denominator = 1;
        return;
    }
    // |value| = N / D with D a power of two; a value with more binary digits
    // than 62 bits hold is rounded at the last of them.
    double x = std::fabs(value);
    int64_t D = 1;
    // Doubling is exact in binary: 0.75 becomes 1.5, then 3, with D = 4.
    while (x != std::floor(x) && x < kLimit / 2 && D < (int64_t(1) << 61)) {
        x *= 2;
        D *= 2;
    }
    int64_t N = int64_t(std::llround(x));

    using Wide = __int128;
    int64_t a = N / D;
    // h/k is the current fraction and hPrev/kPrev the one before. A whole number leaves no
    // remainder, so the loop is skipped and the denominator stays 1.
    int64_t h = a, k = 1, hPrev = 1, kPrev = 0;
    int64_t r = N % D;
    N = D;
    D = r;
    for (int terms = 1; terms < 64 && D != 0; ++terms) {
        a = N / D;
        r = N % D;
        if (a == 0)
            break;
        // The product can exceed 64 bits, so it is compared in 128.
        if (Wide(kPrev) + Wide(a) * k >= bound) {
            // The last step is cut to the largest multiple that stays within
            // the bound, taken when it is at least half the term.
            const int64_t m = (bound - kPrev) / k;
            if (2 * Wide(m) >= a) {
                const int64_t h2 = hPrev + m * h;
                k = kPrev + m * k;
                h = h2;
            }
            break;
        }
        const int64_t h2 = hPrev + a * h;
        const int64_t k2 = kPrev + a * k;
        hPrev = h;
        kPrev = k;
        h = h2;
        k = k2;
        N = D;
        D = r;
    }
    // The work above used the magnitude; the sign goes back on the numerator, and the denominator
    // stays positive.
    numerator = value < 0 ? -h : h;
    denominator = k;
}
