#pragma once

// The tone curve that maps a Radiance picture's decoded values into 0..1:
// y = (min(max(x - low, 0) / range, 1))^exponent, per float sample, in
// place over a channel through the one-input tile driver. HdrCorrection<-3>
// works on 32-bit float channels.
//
// ApplyHdrCorrection chooses the exponent ln 2 / ln((high - low) / (mid -
// low)), so that mid maps to 0.5 (1 when mid is not above low or the
// exponent is not a finite positive number). A range that is not positive
// (a nearly uniform picture) divides by the largest value instead, with
// exponent 1, so the common value maps to 1 and darker ones below it.

#include "datastorage/processing/BaseDataProcessing.h"
#include "datastorage/planes/PixelPlane.h"

namespace Pelor::Document::FileFormat {

template <int Type>
class HdrCorrection;

template <>
class HdrCorrection<-3> : public DataStorage::BaseDataProcessing {
public:
    HdrCorrection(float low, float range, float exponent) : low(low), range(range), exponent(exponent) {}

    int argType(unsigned index) const override { return DataStorage::argTypeAt<-3, -3>(index); }
    void process(void* dst, const void* s1, const int size[2], int tileNum) override;

    // One sample through the curve.
    float apply(float x) const;

    float low;
    float range;
    float exponent;
};

// The curve over every present red, green and blue channel of the plane.
// high is the largest value to map to 1; largest the largest value present.
void ApplyHdrCorrection(DataStorage::PixelPlane& plane, float low, float mid, float high, float largest);

} // namespace Pelor::Document::FileFormat
