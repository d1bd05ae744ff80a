#pragma once
// Whether two profiles describe the same colours. Matrix-shaper profiles (RGB
// colorants with three tone curves, gray with one curve) are compared by
// what a conversion through them uses: the colorants, the source white point
// (the media white brought back through 'chad' when the profile has one) and
// the tone curves, each within a small tolerance. Where either profile has
// lookup tables, the two are compared by what the engine's conversions
// through them give (the tables' results on a grid), so that a profile is
// taken for another only where its content is the other's, whatever its
// description says.

#include "datastorage/core/ColorProfileBase.h"
#include "datastorage/core/ElementTypes.h"

namespace Pelor::CMM {

class cProfile;

// Whether two profiles are one profile: the same object (or both none), or
// the same colours by content: the same major version, classes, spaces and
// illuminant, and the same bytes in every tag but the texts that name the
// profile, its maker, its device and its rights. The other header fields
// (size, minor version, maker and creator, date, flags, rendering intent,
// attributes, the identifier) change nothing in a conversion; the identifier is no proof
// either way (a program that changes a profile may keep the identifier of
// what it was, one that saves it unchanged gives it a date and an
// identifier of its own). Colours do not change between them, so no conversion
// from the one into the other is made: a table profile's way to the
// connection space and back costs colour (1.6 to 5.1 CIEDE2000 for the
// CMYK tables of Little CMS and Ghostscript). A profile read from a file
// and the same one embedded in a picture are two objects of one profile.
// Matrix-shaper profiles (RGB or grey, no tables) of one class and spaces are
// one profile too when their colorants and source white lie within 3e-5 and
// their curves within 3 16-bit steps of each other, whatever their version,
// tag types or numbers' encoding: another maker's sRGB of the built-in's
// numbers, a version 4 form of a version 2 profile (Little CMS moves no
// 16-bit sample between them by more than a few steps; the engine's
// conversion moved them by up to 57).
bool SameProfile(const cProfile* a, const cProfile* b);
// The same for the profiles of pixel storage's planes and pyramids, which
// are only ever the engine's.
bool SameProfile(const DataStorage::ColorProfileBase* a, const DataStorage::ColorProfileBase* b);

// Matrix-shapers: colorants and white points within 0.002 in XYZ, tone
// curves within 0.002 of full scale at every 16th 16-bit input, and the
// 8-bit colours of a grid (17 a side) converted from the one into the other
// within one step of themselves (a colorant 0.0015 off lies within those
// tolerances and moves samples by up to 7, as Little CMS moves them; other
// makers' sRGB moves none by more than one). With tables:
// for the perceptual, relative colorimetric and saturation intents, the Lab
// colours of a device grid (17 points a side for up to three channels, 9 for
// four) within 0.5 CIE76 of each other, the device values of a Lab grid (L 0
// to 100 by 10, a and b -96 to 96 by 24) within one 8-bit step, and the
// media white points within 0.002; spaces of more than four channels match
// only themselves.
// Profiles that are one profile (SameProfile) hold the same colours.
// Those tolerances hold for pictures of 8-bit samples (`elementType`
// ElementType::UInt8), where they move no sample by more than a step. A
// picture of 16-bit or float samples sees more: a pair within one 8-bit step
// moves 16-bit samples by up to 257 steps. For those (any other type) the
// two hold the same colours only where they are one profile (SameProfile:
// Little CMS moves no 16-bit sample between such profiles by more than 8
// steps, 0.012 %), so that a picture taken as it is keeps its colours.
bool SameColors(const cProfile& a, const cProfile& b, int elementType = DataStorage::ElementType::UInt8);

// Whether the greys of a grey profile are the RGB profile's greys: every
// 8-bit grey g converted from the one into the other (perceptual, with
// black-point compensation) gives (g, g, g) within one step. A grey picture
// in such a profile keeps its samples in a file that keeps no profile,
// which readers take for the RGB profile's (sRGB's by default).
bool ShowsGreysOf(const cProfile& grey, const cProfile& rgb);

// The colours of sRGB IEC 61966-2.1 as the built-in sRGB profile holds them,
// whatever the profile's description says.
bool MatchesSRGB(const cProfile& profile);

} // namespace Pelor::CMM
