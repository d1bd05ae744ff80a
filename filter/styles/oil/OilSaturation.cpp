// HSV round trip with a saturation curve that lifts mid saturations most.

#include "filter/styles/oil/OilSaturation.h"

#include "filter/styles/common/StyleJobs.h"

#include <algorithm>

namespace Oil {

namespace {

void boostPixel(float* px, float strength)
{
    const float R = px[0], G = px[1], B = px[2];
    const float mx = std::max(std::max(R, G), B);
    const float mn = std::min(std::min(R, G), B);
    const float d = mx - mn;
    const float V = mx / 2.55f;
    float hue = 0.0f;
    float S = 0.0f;
    // With channels of 0 or more, a positive spread also means mx is above 0, so neither division
    // below can be by zero.
    if (d > 0.0f) {
        S = 100.0f * d / mx;
        const float Rc = 60.0f * (mx - R) / d;
        const float Gc = 60.0f * (mx - G) / d;
        const float Bc = 60.0f * (mx - B) / d;
        if (std::abs(B - mx) < 0.1f)
            hue = 240.0f + Gc - Rc;
        else if (std::abs(G - mx) < 0.1f)
            hue = 120.0f + Rc - Bc;
        else
            hue = Bc - Gc;
        if (hue < 0.0f)
            hue += 360.0f;
        else if (hue > 360.0f)
            hue -= 360.0f;
    }
    // The added term vanishes at S = 0 and S = 100. For (200, 100, 50), S is 75 and the hue 20;
    // strength 50 adds 25 x 75 x 50 x 0.0002 = 18.75, giving 93.75 and the colour (200, 75, 12.5).
    const float boosted = std::min(100.0f, S + (100.0f - S) * S * strength * 0.0002f);
    // Without saturation the hue means nothing, so the value goes straight back to all three
    // channels.
    if (boosted == 0.0f) {
        px[0] = px[1] = px[2] = V * 2.55f;
        return;
    }
    float h = hue / 60.0f;
    // A hue of exactly 360 passes the wrap above. Left at 6 it would take the default case with f
    // = 0 and turn pure red into magenta.
    if (h == 6.0f)
        h = 0.0f;
    const int i = int(h);
    const float f = h - float(i);
    const float v = V / 100.0f;
    const float s = boosted / 100.0f;
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    float r, g, b;
    switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    px[0] = r * 255.0f;
    px[1] = g * 255.0f;
    px[2] = b * 255.0f;
}

} // namespace

void boostSaturation(float* rgba, size_t pixels, int strength)
{
    if (strength <= 0)
        return;
    const float k = float(strength);
    // Each pixel depends on itself alone, so the ranges can be worked on in any order.
    Pelor::Styles::forPixels(pixels, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            boostPixel(rgba + 4 * i, k);
    });
}

} // namespace Oil
