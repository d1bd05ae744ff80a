#pragma once

// The pixel operations of "Blend If": they scale a coverage channel in place
// by the weight of one tonal range at each pixel's tested value. The tested
// value is one channel (gray, Lab lightness), the luminosity of red, green
// and blue, or the composite of four inks. A range (MinBeg, MinEnd, MaxBeg,
// MaxEnd) weighs 0 below MinBeg and above MaxEnd, rises between MinBeg and
// MinEnd, is 1 up to MaxBeg and falls to MaxEnd; a ramp whose ends are equal
// is absent, and where the ramps overlap the low one wins.
//
// Integer types: ramp weight w in 0..max by integer division, result
// (w c + h) / max with h = 127 (8-bit) or 32767 (16-bit), rounded down.
// Float: c t or c (1 - t); a NaN tested value leaves the coverage as it is.
// Uniform zero coverage tiles stay untouched.

#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/processing/BaseDataProcessing.h"

#include <cstdint>

namespace Pelor::Document {

// One tonal range of "Blend If", as the documents store it: 0..255 each.
struct BlendIfRange {
    uint8_t MinBeg = 0;
    uint8_t MinEnd = 0;
    uint8_t MaxBeg = 255;
    uint8_t MaxEnd = 255;

    // The range that weighs every value 1.
    bool isIdentity() const { return MinBeg == 0 && MinEnd == 0 && MaxBeg == 255 && MaxEnd == 255; }
    friend bool operator==(const BlendIfRange&, const BlendIfRange&) = default;
};

namespace Detail {

// Two inputs: coverage, tested channel.
template <int T>
class DP_BlendIf : public DataStorage::BaseDataProcessing {
public:
    using S = DataStorage::ElementType_t<T>;
    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    DP_BlendIf() = default;

    // The range's ends in the element type: bytes, bytes x 257, or bytes x
    // the float nearest 1/255.
    void setRange(const BlendIfRange& range);
    int argType(unsigned index) const override;
    int classify(const void* u1, const void* u2) override;
    void process(void* dst, const void* s1, const void* s2, const int size[2], int tileNum) override;

    // The weighted coverage of one sample.
    S weigh(S coverage, S tested) const;

protected:
    int classifyCoverage(const void* u1, bool allUniform) const;

    S minBeg_ = 0;
    S minEnd_ = 0;
    S maxBeg_ = 0;
    S maxEnd_ = 0;
};

// Four inputs: coverage, red, green, blue.
template <int T>
class DP_BlendIf_RGB : public DP_BlendIf<T> {
public:
    using typename DP_BlendIf<T>::S;
    using DP_BlendIf<T>::classify;
    using DP_BlendIf<T>::process;

    int classify(const void* u1, const void* u2, const void* u3, const void* u4) override;
    void process(void* dst, const void* s1, const void* s2, const void* s3, const void* s4, const int size[2],
                 int tileNum) override;

    // The tested luminosity of one pixel.
    static S luminosity(S r, S g, S b);
};

// Five inputs: coverage, cyan, magenta, yellow, black.
template <int T>
class DP_BlendIf_CMYK : public DP_BlendIf<T> {
public:
    using typename DP_BlendIf<T>::S;
    using DP_BlendIf<T>::classify;
    using DP_BlendIf<T>::process;

    int classify(const void* u1, const void* u2, const void* u3, const void* u4, const void* u5) override;
    void process(void* dst, const void* s1, const void* s2, const void* s3, const void* s4, const void* s5,
                 const int size[2], int tileNum) override;

    // The tested composite of one pixel's inks.
    static S composite(S c, S m, S y, S k);
};

extern template class DP_BlendIf<-1>;
extern template class DP_BlendIf<-2>;
extern template class DP_BlendIf<-3>;
extern template class DP_BlendIf_RGB<-1>;
extern template class DP_BlendIf_RGB<-2>;
extern template class DP_BlendIf_RGB<-3>;
extern template class DP_BlendIf_CMYK<-1>;
extern template class DP_BlendIf_CMYK<-2>;
extern template class DP_BlendIf_CMYK<-3>;

} // namespace Detail

} // namespace Pelor::Document
