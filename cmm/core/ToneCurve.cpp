/*
 * Builds, samples, reverses and joins tone curves held as 16-bit tables. A curve sampled from a
 * formula keeps its type and parameters along with a checksum over them and the samples. While
 * that checksum matches, ReverseCurve can invert the formula itself; otherwise it searches the
 * table. Code that edits samples directly thus turns the curve into a plain table without having
 * to clear its type.
 */
#include "cmm/core/ToneCurve.h"

#include "cmm/core/ColorMath.h"
#include "cmm/core/Interpolation.h"
#include "cmm/core/Log.h"
#include "cmm/core/Numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Pelor::CMM {

// Inverse types must be passed as their absolute value; anything outside 1..5 counts as having no
// parameters.
int ParametricParamCount(int type)
{
    static const int counts[] = {0, 1, 3, 4, 5, 7};
    return type >= 1 && type <= 5 ? counts[type] : 0;
}

namespace {

// Positive types compute the curve and negative ones its inverse with the same parameters. Results
// may leave 0..1, as the caller saturates them.
float evalParametric(int type, const float* p, float x)
{
    const float g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
    switch (type) {
    case 1: return std::pow(x, g);
    case 2: {
        const float t = a * x + b;
        return (x >= -b / a && t > 0) ? std::pow(t, g) : 0.0f;
    }
    case 3: {
        if (x < -b / a)
            return c;
        return std::pow(a * x + b, g) + c;
    }
    case 4: {
        if (x < d)
            return c * x;
        const float t = a * x + b;
        return t > 0 ? std::pow(t, g) : 0.0f;
    }
    case 5: {
        if (x < d)
            return c * x + f;
        return std::pow(a * x + b, g) + e;
    }
    case -1: return std::pow(x, 1.0f / g);
    case -2: {
        const float v = (std::pow(x, 1.0f / g) - b) / a;
        return v < 0 ? 0.0f : v;
    }
    case -3: {
        if (x < c)
            return -b / a;
        const float v = (std::pow(x - c, 1.0f / g) - b) / a;
        return v < 0 ? 0.0f : v;
    }
    case -4: {
        // The inverse switches branch at the curve's value at d, not at d itself. With g = 2.4, a
        // = 1/1.055, b = 0.055/1.055, c = 1/12.92 and d = 0.04045 that is about 0.00313, so 0.002
        // takes the linear branch and gives 0.02584.
        if (x < std::pow(a * d + b, g))
            return x / c;
        return (std::pow(x, 1.0f / g) - b) / a;
    }
    case -5: {
        if (x < std::pow(a * d + b, g) + e)
            return (x - f) / c;
        return (std::pow(x - e, 1.0f / g) - b) / a;
    }
    default: return 0.0f;
    }
}

// A float sample scaled to 0..65535 and rounded half away from zero; NaN 0.
uint16_t sampleToWord(float y)
{
    return RoundToWord(double(y * 65535.0f));
}

template <typename T>
uint32_t feedLE(uint32_t running, T value)
{
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T)); // the machine is little-endian
    return ChecksumUpdate(running, bytes, sizeof(T));
}

} // namespace

// The register is fed bit by bit from the least significant end and feeds
// back from the top bit. Data bits cannot reach the top within one byte, so
// the feedback of eight steps depends on the top byte alone: one table entry
// per top byte gives the same result a byte at a time.
namespace {

struct FeedbackTable {
    uint32_t entry[256];
    FeedbackTable()
    {
        for (uint32_t top = 0; top < 256; ++top) {
            uint32_t r = top << 24, feedback = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const bool out = r >> 31;
                r <<= 1;
                feedback <<= 1;
                if (out) {
                    // The feedback must enter r too, since it can reach the top within the same
                    // byte: its bit 26 arrives at bit 31 after five more shifts.
                    r ^= 0x04C11DB7u;
                    feedback ^= 0x04C11DB7u;
                }
            }
            entry[top] = feedback;
        }
    }
};

} // namespace

// The returned register can be passed back in, so data fed in pieces gives the same result as in
// one run. A length of 0 returns running unchanged.
uint32_t ChecksumUpdate(uint32_t running, const void* bytes, size_t length)
{
    static const FeedbackTable table;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i)
        running = ((running << 8) | p[i]) ^ table.entry[running >> 24];
    return running;
}

uint32_t CurveChecksum(const cToneCurve& curve)
{
    static_assert(sizeof(float) == 4);
    // Starting from all ones makes leading zero bytes count; a zero register would stay zero
    // through them.
    uint32_t v = 0xFFFFFFFFu;
    v = feedLE<int32_t>(v, curve.type);
    for (float p : curve.params)
        v = feedLE<float>(v, p);
    // The order is type, all ten parameters, entry count, samples. The stored checksum is left
    // out, so it can be compared with the result.
    v = feedLE<int32_t>(v, int32_t(curve.table.size()));
    v = ChecksumUpdate(v, curve.table.data(), curve.table.size() * 2);
    return ~v;
}

bool IsUnchangedParametric(const cToneCurve& curve)
{
    // Plain tables and inverse types give false, so ReverseCurve handles both by searching the
    // table.
    return curve.type >= 1 && curve.type <= 5 && curve.checksum == CurveChecksum(curve);
}

void BuildParametricCurve(cToneCurve& curve, uint64_t count, int32_t type, const float* params)
{
    const size_t n = size_t(std::min<uint64_t>(count, MaxCurveEntries));
    curve.checksum = 0;
    curve.type = type;
    if (type != 0 && type >= -5 && type <= 5) {
        // Parameters go through a local array, which clears the unused slots and lets params point
        // into the curve being rebuilt.
        float p[10] = {};
        const int k = ParametricParamCount(std::abs(type));
        for (int i = 0; i < k; ++i)
            p[i] = params[i];
        std::memcpy(curve.params, p, sizeof p);
    }
    curve.table.assign(n, 0);
    // With no entries requested an unsupported type is accepted, so type 0 with count 0 yields the
    // empty curve that passes its input through.
    if (n > 0 && (type == 0 || type < -5 || type > 5))
        Fatal("Unsupported parametric curve type=%d", std::abs(type) - 1);
    for (size_t i = 0; i < n; ++i) {
        const float x = n > 1 ? float(i) / float(n - 1) : 0.0f;
        curve.table[i] = sampleToWord(evalParametric(type, curve.params, x));
    }
    // Must come last, since it covers the finished samples as well as type and parameters.
    curve.checksum = CurveChecksum(curve);
}

cToneCurve BuildCurveFromFloats(const std::vector<float>& samples, float maximum)
{
    cToneCurve c;
    c.table.resize(samples.size());
    // maximum must be positive. With 255 the scale is 257, so a sample of 128 becomes 32896; a NaN
    // fails both comparisons below and is stored as 0.
    const float scale = 65535.0f / maximum;
    for (size_t i = 0; i < samples.size(); ++i) {
        const float v = samples[i];
        if (v <= 0)
            c.table[i] = 0;
        else if (v >= maximum)
            c.table[i] = 0xFFFF;
        else
            c.table[i] = RoundToWord(double(v * scale));
    }
    return c;
}

std::vector<float> SampleCurveToFloats(const cToneCurve& curve, size_t n)
{
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) {
        // Positions are rounded to the nearest 16-bit input: for n = 3 the middle one is 32767.5 +
        // 0.5 = 32768. The values returned stay on the 0..65535 scale.
        const float x = n > 1 ? float(i) * 65535.0f / float(n - 1) + 0.5f : 0.0f;
        out[i] = float(curve.Eval(uint16_t(int32_t(x))));
    }
    return out;
}

void ResampleCurve(cToneCurve& curve, size_t n)
{
    if (n == curve.table.size())
        return;
    // The result is a plain table without formula. When the size already matches, the early return
    // keeps type and checksum; n = 0 leaves an empty, pass-through curve.
    curve = BuildCurveFromFloats(SampleCurveToFloats(curve, n), 65535.0f);
}

namespace {

// The input a table curve gives the value at. The reverse search walks an
// ascending table; a descending one (a negative's curve) is searched as its
// mirror image, which ascends, and the input mirrored back.
class TableReverser {
public:
    explicit TableReverser(const cToneCurve& curve)
        : params_(curve.Params()), table_(curve.table.data())
    {
        // Only the two ends decide the direction. The searched table is either the curve's own,
        // which must then outlive this object, or mirror_; a copied object would still point into
        // the mirror_ of its source.
        if (curve.table.size() >= 2 && curve.table.front() > curve.table.back()) {
            mirror_.assign(curve.table.rbegin(), curve.table.rend());
            table_ = mirror_.data();
        }
    }
    uint16_t operator()(uint16_t value) const
    {
        const uint16_t x = ReverseLinearInterp16(params_, value, table_);
        // For the table {65535, 0}, the value 16384 is found at 16384 in the mirror, which is
        // input 49151 of the curve.
        return mirror_.empty() ? x : uint16_t(0xFFFF - x);
    }

private:
    sCurveParams params_;
    const uint16_t* table_;
    std::vector<uint16_t> mirror_;
};

} // namespace

// result may be the same object as curve: the formula path copies the parameters out first, and
// the table path builds a separate curve and moves it in at the end. n = 0 keeps the entry count
// of the source.
cToneCurve& ReverseCurve(const cToneCurve& curve, cToneCurve& result, size_t n)
{
    if (n == 0)
        n = curve.table.size();
    if (IsUnchangedParametric(curve)) {
        float params[10];
        std::memcpy(params, curve.params, sizeof params);
        BuildParametricCurve(result, n, -curve.type, params);
        return result;
    }
    cToneCurve r;
    r.table.resize(n);
    // An empty curve passes its input through, so its inverse is a straight ramp.
    if (curve.table.empty()) {
        for (size_t i = 0; i < n; ++i)
            r.table[i] = uint16_t(int32_t(n > 1 ? float(i) * 65535.0f / float(n - 1) + 0.5f : 0.0f));
    } else {
        const TableReverser reverse(curve);
        for (size_t i = 0; i < n; ++i) {
            const float x = n > 1 ? float(i) * 65535.0f / float(n - 1) + 0.5f : 0.0f;
            r.table[i] = reverse(uint16_t(int32_t(x)));
        }
    }
    result = std::move(r);
    return result;
}

// Each entry is the input at which y gives what x gives here, so applying y after the result
// reproduces x. The factor 257 spreads 0..255 over the full range, 255 becoming 65535.
cToneCurve JoinCurves(const cToneCurve& x, const cToneCurve& y)
{
    cToneCurve out;
    out.table.resize(256);
    const TableReverser reverse(y);
    for (int i = 0; i < 256; ++i) {
        const uint16_t v = x.Eval(uint16_t(i * 257));
        out.table[size_t(i)] = y.table.empty() ? v : reverse(v);
    }
    return out;
}

bool IsMonotonic(const cToneCurve& curve)
{
    const auto& t = curve.table;
    if (t.size() < 2)
        return true;
    for (size_t i = t.size() - 1; i > 0; --i)
        if (t[i - 1] > t[i])
            return false;
    return true;
}

bool HasProperEndpoints(const cToneCurve& curve)
{
    return !curve.table.empty() && curve.table.front() == 0 && curve.table.back() == 0xFFFF;
}

void LimitStartSlope(cToneCurve& curve)
{
    const size_t n = curve.table.size();
    if (n < 50)
        return;
    // Replaces the first fiftieth by a straight line from 0 to entry k, which itself stays. With
    // 4096 entries k is 81; if that entry holds 810, the slope is 10 and entry 5 becomes 50. Fewer
    // than 50 entries would make k zero and the slope a division by zero.
    const size_t k = n / 50;
    const float s = float(curve.table[k]) / float(k);
    for (size_t i = 0; i < k; ++i)
        curve.table[i] = uint16_t(int32_t(float(i) * s + 0.5f));
}

void GrayLToXYZCurves(const cToneCurve& curve, cToneCurve out[3])
{
    // All three outputs are reset before curve is read, so curve must not be one of them.
    for (int c = 0; c < 3; ++c) {
        out[c] = cToneCurve();
        out[c].table.resize(4096);
    }
    for (int i = 0; i < 4096; ++i) {
        const uint16_t v = curve.Eval(uint16_t(int32_t(float(i) * 65535.0f / 4095.0f + 0.5f)));
        const float L = float(v) * 100.0f * (1.0f / 65535.0f);
        sCIEXYZ xyz;
        LabToXYZ({L, 0, 0}, xyz);
        // Dividing by the D50 white's X and Z brings each curve to full scale at that white: an X
        // of 0.9642 is stored as 65535.
        out[0].table[size_t(i)] = RoundToWord(double(xyz.X * 65535.0f / 0.9642f));
        out[1].table[size_t(i)] = RoundToWord(double(xyz.Y * 65535.0f));
        out[2].table[size_t(i)] = RoundToWord(double(xyz.Z * 65535.0f / 0.8249f));
    }
}

} // namespace Pelor::CMM
