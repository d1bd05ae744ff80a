#pragma once
// Whether two profiles describe the same colours. Matrix-shaper profiles (RGB
// colorants with three tone curves, gray with one curve) are compared by
// what a conversion through them uses: the colorants, the source white point
// (the media white brought back through 'chad' when the profile has one) and
// the tone curves, each within a small tolerance. A profile with lookup
// tables for any intent matches only itself: the engine would convert
// through its tables, which are not compared.

namespace Pelor::CMM {

class cProfile;

// Colorants and white points within 0.002 in XYZ, tone curves within 0.002
// of full scale at every 16th 16-bit input.
bool SameColors(const cProfile& a, const cProfile& b);

// The colours of sRGB IEC 61966-2.1 as the built-in sRGB profile holds them,
// whatever the profile's description says.
bool MatchesSRGB(const cProfile& profile);

} // namespace Pelor::CMM
