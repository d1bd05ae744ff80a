#pragma once
// Builds the program's default CMYK profile from printer characterisation
// data (a CGATS ".ti3" file of CMYK patches with measured XYZ): a version 2
// printer profile with a Lab connection space whose tables are sampled by
// local linear regression (device to Lab) and by the engine's own reverse
// search with grey-component replacement and an ink limit (Lab to device).

#include "cmm/profile/Profile.h"

#include <QString>

#include <vector>

namespace Pelor::CMM::Tools {

struct Patch {
    double cmyk[4]; // 0..1
    double xyz[3];  // absolute, Y of the perfect diffuser 1
};

// The patches of a CGATS file with CMYK_C.. and XYZ_X.. fields; empty on
// failure (message in error).
std::vector<Patch> ReadTi3(const QString& path, QString& error);

// The profile made from the patches (deterministic: a fixed creation date).
cProfile::ptr_t MakeCmykProfile(const std::vector<Patch>& patches);

} // namespace Pelor::CMM::Tools
