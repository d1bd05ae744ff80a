// Float fields: edge rules for reads outside the field and the
// mean/spread normalisation into an 8-bit grey picture.

#include "Field.h"

#include <algorithm>
#include <cmath>

namespace Pelor::TextureLib {

float Field::wrapped(int x, int y) const
{
    // The remainder keeps the sign of x, so adding w once is enough: with w = 100, x = -1 gives
    // 99. Neither size may be zero.
    x %= w;
    y %= h;
    return at(x < 0 ? x + w : x, y < 0 ? y + h : y);
}

float Field::clamped(int x, int y) const
{
    return at(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1));
}

QImage toGrey(const Field& field, float mean, float spread)
{
    double sum = 0.0;
    for (float value : field.v)
        sum += value;
    const double fieldMean = field.v.empty() ? 0.0 : sum / double(field.v.size());
    double squares = 0.0;
    for (float value : field.v)
        squares += (value - fieldMean) * (value - fieldMean);
    const double deviation = field.v.empty() ? 0.0 : std::sqrt(squares / double(field.v.size()));
    // A nearly flat field gets gain 0 instead of a division by almost nothing. Otherwise deviation
    // 0.1 and spread 20 give gain 200, so 0.05 above the mean adds 10 grey levels.
    const double gain = deviation > 1e-12 ? spread / deviation : 0.0;

    QImage grey(field.w, field.h, QImage::Format_Grayscale8);
    for (int y = 0; y < field.h; ++y) {
        uchar* line = grey.scanLine(y);
        for (int x = 0; x < field.w; ++x) {
            const double g = mean + (field.at(x, y) - fieldMean) * gain;
            // Clamped before narrowing, since 260 stored in a uchar would become 4.
            line[x] = uchar(std::clamp(std::lround(g), 0L, 255L));
        }
    }
    return grey;
}

} // namespace Pelor::TextureLib
