#pragma once
// Profiles for the transform tests: the system's free profiles, and LUT-based
// CMYK printer and Lab profiles made with Little CMS from a simple
// subtractive model (version 2 writes lut16 tags, version 4 lutAtoB/lutBtoA),
// and an RGB profile of tables sampled from Little CMS's sRGB.

#include <QByteArray>
#include <QString>

namespace Pelor::CMM::Test {

QByteArray systemProfileBytes(const char* name);
// A CMYK printer profile with a Lab connection space.
QByteArray makeCmykProfile(double version);
// Little CMS's Lab identity profile (D50).
QByteArray makeLabProfile(double version);
// sRGB's colours through tables (a display profile of a Lab connection
// space): 17 points a side to Lab, 33 a side back.
QByteArray makeRgbTableProfile(double version);
// A Little CMS profile handle's bytes.
QByteArray saveLcms(void* profile);

} // namespace Pelor::CMM::Test
