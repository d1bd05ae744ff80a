#pragma once
// A short name for a white point: a standard illuminant when the point is
// close to one, otherwise its correlated colour temperature, otherwise null.

#include <QString>

namespace Pelor::CMM {

QString IlluminantName(double x, double y);

} // namespace Pelor::CMM
