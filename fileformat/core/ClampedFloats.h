// The floating-point samples a read holds within 0 to 1 (the range of the
// program's floating-point colours and alpha) that the file held outside
// it, by more than half a 16-bit step: how many lay above 1 and below 0,
// and how far, for the read's note.

#pragma once

#include <QString>

#include <algorithm>
#include <cstdint>

namespace Pelor::Document::FileFormat {

struct ClampedFloats {
    uint64_t above = 0;
    uint64_t below = 0;
    double highest = 1.0;
    double lowest = 0.0;

    // Within half a step of 16 bits past either end the clamp changes
    // nothing a picture of integer samples could show (a program's float
    // noise about 0, -1.3e-10, is no loss to tell).
    static constexpr double kNegligible = 0.5 / 65535.0;

    // Counts a sample as the file holds it (NaN is not counted: it stays).
    void Note(double v)
    {
        if (v > 1.0 + kNegligible) {
            ++above;
            highest = std::max(highest, v);
        } else if (v < -kNegligible) {
            ++below;
            lowest = std::min(lowest, v);
        }
    }

    // "3 floating-point samples above 1 (the highest 3) are read as 1, and
    // 1 floating-point sample below 0 (the lowest -0.25) is read as 0: ...";
    // empty when every sample lay within 0 to 1.
    QString Told() const;
};

} // namespace Pelor::Document::FileFormat
