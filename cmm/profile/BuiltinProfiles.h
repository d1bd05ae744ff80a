#pragma once
// The engine's standard profiles, made in memory: RGB display profiles from a
// white point, primaries and tone curves (sRGB among them), gray display
// profiles, Lab and XYZ identity profiles; and the default CMYK profile from
// the application resource ":/profiles/cmyk.icc". A profile made here has
// one fixed creation date (2024-01-01, as the default CMYK profile's), so
// that two saves of one picture write the same profile bytes.

#include "cmm/core/ColorMath.h"
#include "cmm/core/ToneCurve.h"
#include "cmm/profile/Profile.h"

namespace Pelor::CMM {

// The 'cprt' text of every profile made in memory.
extern const char* const BuiltinCopyright;

// primaries and curves point at three values (red, green, blue) or are null.
// Empty when the primaries cannot form a matrix, or when the white point or
// a primary is not a finite chromaticity with y > 0.
cProfile::ptr_t CreateVirtualRGBProfile(const sCIExyY* whitePoint, const sCIExyY* primaries, const cToneCurve* curves);
cProfile::ptr_t CreateXYZProfile();
cProfile::ptr_t CreateLabProfile(const sCIExyY* whitePoint);
cProfile::ptr_t CreateGrayProfile(const sCIExyY* whitePoint, const cToneCurve* curve);
cProfile::ptr_t CreateSRGBProfile();
// A grey display profile whose greys are sRGB's: sRGB's tone curve and
// white, described "sRGB greys" (the samples of a grey file without a
// profile, as readers show them).
cProfile::ptr_t CreateSRGBGreyProfile();
cProfile::ptr_t CreateDefaultCMYKProfile();

// The RGB-to-XYZ matrix of three primaries under a white point; false when the
// primaries' matrix cannot be inverted.
bool PrimariesToXYZMatrix(sMat3& out, const sCIExyY& whitePoint, const sCIExyY* primaries);
// m = Bradford(white -> D50) * m; unchanged when no adaptation can be made.
void AdaptMatrixToD50(sMat3& m, const sCIExyY& whitePoint);

} // namespace Pelor::CMM
