/*
 * Weights a coverage channel by where a tested value falls in a tonal range, for two integer
 * sample types and float. setRange has to run first, because the four ends it stores are the only
 * state. Each process then reduces a pixel's other inputs to one tested value, directly or through
 * luminosity or composite, and hands it with the coverage to the shared weigh. The classify
 * overloads all end in classifyCoverage, which sees only which inputs are uniform and what the
 * coverage value is.
 */
#include "document/combiner/BlendIf.h"

namespace Pelor::Document::Detail {

using namespace DataStorage;

// Until this runs all four ends are 0, and weigh then clears the coverage for every tested value
// above 0.
template <int T>
void DP_BlendIf<T>::setRange(const BlendIfRange& range)
{
    // The factor 257 maps the byte range exactly onto 16 bits: 255 * 257 = 65535, and 128 becomes
    // 32896.
    auto end = [](uint8_t byte) -> S {
        if constexpr (T == ElementType::UInt8)
            return byte;
        else if constexpr (T == ElementType::UInt16)
            return uint16_t(byte * 257u);
        else
            return float(byte) * kInv255f;
    };
    minBeg_ = end(range.MinBeg);
    minEnd_ = end(range.MinEnd);
    maxBeg_ = end(range.MaxBeg);
    maxEnd_ = end(range.MaxEnd);
}

template <int T>
int DP_BlendIf<T>::argType(unsigned index) const
{
    return index <= 5 ? T : 0;
}

template <int T>
int DP_BlendIf<T>::classifyCoverage(const void* u1, bool allUniform) const
{
    // A null pointer means the input has no single value. Zero coverage is tested first, so it
    // gives 1 even when the tested channels vary.
    if (u1 && *static_cast<const S*>(u1) == S(0))
        return 1;
    return allUniform ? -1 : 0;
}

template <int T>
int DP_BlendIf<T>::classify(const void* u1, const void* u2)
{
    return classifyCoverage(u1, u1 && u2);
}

template <int T>
typename DP_BlendIf<T>::S DP_BlendIf<T>::weigh(S c, S v) const
{
    // Both comparisons are strict, so a value equal to an end goes on: it keeps full coverage if
    // that side has no ramp.
    if (v < minBeg_ || v > maxEnd_)
        return S(0);
    if constexpr (T == ElementType::Float) {
        if (minBeg_ != minEnd_ && v <= minEnd_)
            return c * ((v - minBeg_) / (minEnd_ - minBeg_));
        if (maxBeg_ != maxEnd_ && v >= maxBeg_)
            return c * (1.0f - (v - maxBeg_) / (maxEnd_ - maxBeg_));
        return c;
    } else {
        // In 8 bits, ends 50 and 100 with v = 75 give w = 25 * 255 / 50 = 127, and coverage 200
        // becomes (127 * 200 + 127) / 255 = 100. The largest 16-bit sum, 65535 * 65535 + 32767,
        // still fits uint32_t.
        constexpr uint32_t max = ElementOf<T>::full;
        constexpr uint32_t half = max / 2;
        uint32_t w;
        // Unequal ends also keep the divisor from being zero, and v >= minBeg_ already holds, so
        // the unsigned differences cannot wrap.
        if (minBeg_ != minEnd_ && v <= minEnd_)
            w = uint32_t(v - minBeg_) * max / uint32_t(minEnd_ - minBeg_);
        else if (maxBeg_ != maxEnd_ && v >= maxBeg_)
            w = max - uint32_t(v - maxBeg_) * max / uint32_t(maxEnd_ - maxBeg_);
        else
            return c;
        return S((w * c + half) / max);
    }
}

template <int T>
void DP_BlendIf<T>::process(void* dst, const void* s1, const void* s2, const int size[2], int)
{
    for (int y = 0; y < size[1]; ++y) {
        // Rows lie 64 samples apart whatever size[0] is. Each output depends only on the inputs at
        // its own position, so dst may be the coverage buffer itself.
        S* d = static_cast<S*>(dst) + y * 64;
        const S* c = static_cast<const S*>(s1) + y * 64;
        const S* v = static_cast<const S*>(s2) + y * 64;
        for (int x = 0; x < size[0]; ++x)
            d[x] = weigh(c[x], v[x]);
    }
}

template <int T>
typename DP_BlendIf_RGB<T>::S DP_BlendIf_RGB<T>::luminosity(S r, S g, S b)
{
    // The weights add up to 1000, so an integer gray comes back unchanged. Pure 8-bit red gives
    // 299 * 255 / 1000 = 76.
    if constexpr (T == ElementType::Float)
        return ((r * 299.0f + g * 587.0f) + b * 114.0f) / 1000.0f;
    else
        return S((299u * r + 587u * g + 114u * b) / 1000u);
}

template <int T>
int DP_BlendIf_RGB<T>::classify(const void* u1, const void* u2, const void* u3, const void* u4)
{
    return this->classifyCoverage(u1, u1 && u2 && u3 && u4);
}

template <int T>
void DP_BlendIf_RGB<T>::process(void* dst, const void* s1, const void* s2, const void* s3, const void* s4,
                                const int size[2], int)
{
    for (int y = 0; y < size[1]; ++y) {
        S* d = static_cast<S*>(dst) + y * 64;
        const S* c = static_cast<const S*>(s1) + y * 64;
        const S* r = static_cast<const S*>(s2) + y * 64;
        const S* g = static_cast<const S*>(s3) + y * 64;
        const S* b = static_cast<const S*>(s4) + y * 64;
        for (int x = 0; x < size[0]; ++x)
            d[x] = this->weigh(c[x], luminosity(r[x], g[x], b[x]));
    }
}

template <int T>
typename DP_BlendIf_CMYK<T>::S DP_BlendIf_CMYK<T>::composite(S c, S m, S y, S k)
{
    if constexpr (T == ElementType::Float) {
        return (1.0f - k) * ((((1.0f - c) * 299.0f + (1.0f - m) * 587.0f) + (1.0f - y) * 114.0f) / 1000.0f);
    } else {
        constexpr uint32_t max = ElementOf<T>::full;
        // Inks count downwards, so they are complemented before weighting. Full 8-bit cyan alone
        // gives l = 178, and black at 128 lowers that to 178 * 127 / 255 = 88.
        const uint32_t l = (299u * (max - c) + 587u * (max - m) + 114u * (max - y)) / 1000u;
        return S(l * (max - k) / max);
    }
}

template <int T>
int DP_BlendIf_CMYK<T>::classify(const void* u1, const void* u2, const void* u3, const void* u4, const void* u5)
{
    return this->classifyCoverage(u1, u1 && u2 && u3 && u4 && u5);
}

template <int T>
void DP_BlendIf_CMYK<T>::process(void* dst, const void* s1, const void* s2, const void* s3, const void* s4,
                                 const void* s5, const int size[2], int)
{
    for (int y = 0; y < size[1]; ++y) {
        S* d = static_cast<S*>(dst) + y * 64;
        const S* c = static_cast<const S*>(s1) + y * 64;
        const S* cy = static_cast<const S*>(s2) + y * 64;
        const S* ma = static_cast<const S*>(s3) + y * 64;
        const S* ye = static_cast<const S*>(s4) + y * 64;
        const S* bk = static_cast<const S*>(s5) + y * 64;
        for (int x = 0; x < size[0]; ++x)
            d[x] = this->weigh(c[x], composite(cy[x], ma[x], ye[x], bk[x]));
    }
}

// The template bodies live here and the header declares these instances extern, so a further
// element type needs a line in both places.
template class DP_BlendIf<-1>;
template class DP_BlendIf<-2>;
template class DP_BlendIf<-3>;
template class DP_BlendIf_RGB<-1>;
template class DP_BlendIf_RGB<-2>;
template class DP_BlendIf_RGB<-3>;
template class DP_BlendIf_CMYK<-1>;
template class DP_BlendIf_CMYK<-2>;
template class DP_BlendIf_CMYK<-3>;

} // namespace Pelor::Document::Detail
