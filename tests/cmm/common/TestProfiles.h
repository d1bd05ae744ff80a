#pragma once
// Profiles for the transform tests: the system's free profiles, and LUT-based
// CMYK printer and Lab profiles made with Little CMS from a simple
// subtractive model (version 2 writes lut16 tags, version 4 lutAtoB/lutBtoA).

#include <QByteArray>
#include <QString>

namespace Pelor::CMM::Test {

QByteArray systemProfileBytes(const char* name);
// A CMYK printer profile with a Lab connection space.
QByteArray makeCmykProfile(double version);
// Little CMS's Lab identity profile (D50).
QByteArray makeLabProfile(double version);
// A Little CMS profile handle's bytes.
QByteArray saveLcms(void* profile);

} // namespace Pelor::CMM::Test
