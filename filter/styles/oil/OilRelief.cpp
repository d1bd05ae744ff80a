// Luma lift or drop from the light of a grey height field, colour kept.

#include "filter/styles/oil/OilRelief.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/oil/OilDirectionField.h"
#include "filter/styles/outline/ToolSupport.h"

#include <algorithm>
#include <cmath>

namespace Oil {

using Outline::Detail::cancelled;

bool applyRelief(float* canvas, float* grey, int width, int height, int strength,
                 Pelor::DataStorage::ProgressData* progress)
{
    if (strength <= 0)
        return true;
    const size_t W = size_t(width);
    // The heights are taken from the whole canvas before any row is lit. The rows below read their
    // neighbours from this plane only, so lighting one row cannot change the light of the next.
    computeGrey(canvas, W * size_t(height), grey);
    if (cancelled(progress))
        return false;
    if (width <= 2 || height <= 2)
        return true;
    const float k = float(strength);
    const float sqrt2 = std::sqrt(2.0f);
    // The count height - 1 leaves out the last row and the test inside skips row 0, so both z - W
    // and z + W stay within the plane.
    return Outline::Detail::forRowsCancellable(height - 1, width * 8, progress, [&](int y) {
        if (y < 1)
            return;
        const float* z = grey + size_t(y) * W;
        for (int x = 1; x <= width - 2; ++x) {
            const float gx = z[x + 1] - z[x - 1];
            const float gy = z[ptrdiff_t(x) + ptrdiff_t(W)] - z[ptrdiff_t(x) - ptrdiff_t(W)];
            const float gz = 0.1f * z[x];
            const float len = std::sqrt(gx * gx + gy * gy + gz * gz);
            // A length of zero means black without slope; the numerator is then 0 too, and this
            // avoids 0 / 0. Flat paint of grey 100 has gz = 10 and len = 10, so l = 0.707; at
            // strength 50 its luma rises by 0.457 squared x 50, about 10.4.
            float l = len == 0.0f ? (gy + gz) / sqrt2 : (gy + gz) / len / sqrt2;
            if (l < 0.0f)
                l = 0.0f;
            float* c = canvas + (size_t(y) * W + size_t(x)) * 4;
            const float R = c[0], G = c[1], B = c[2];
            const float Y = 0.299f * R + 0.587f * G + 0.114f * B;
            const float Cb = -0.16874f * R - 0.33126f * G + 0.5f * B;
            const float Cr = 0.5f * R - 0.41869f * G - 0.08131f * B;
            float Yl;
            if (l > 0.25f) {
                const float e = l - 0.25f;
                Yl = std::min(255.0f, Y + e * e * k);
            } else {
                const float e = 0.25f - l;
                Yl = std::max(0.0f, Y - e * e * k);
            }
            // Only the luma is limited, so a strongly coloured pixel may leave 0 to 255 here; the
            // caller clamps when it rounds to bytes.
            c[0] = Yl + 1.402f * Cr;
            c[1] = Yl - 0.34414f * Cb - 0.71414f * Cr;
            c[2] = Yl + 1.772f * Cb;
        }
    });
}

} // namespace Oil
