#include "filter/postart/canvas/CanvasShading.h"

#include "datastorage/conversions/SampleConversion.h"

#include "filter/postart/PostSurfOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Canvas {

using Pelor::DataStorage::scaledFloatToByte;

namespace {

// Truncation toward zero, saturated to the int range.
int truncated(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483520.0f)
        return 2147483647;
    if (v <= -2147483648.0f)
        return -2147483647 - 1;
    return int(v);
}

} // namespace

Normal normalAt(const uint8_t* h, int tw, int th, int x, int y)
{
    auto at = [&](int cx, int cy) {
        return int(h[size_t(std::clamp(cy, 0, th - 1)) * size_t(tw) + size_t(std::clamp(cx, 0, tw - 1))]);
    };
    const int gx = 3 * (at(x + 1, y) - at(x - 1, y)) + (at(x + 2, y) - at(x - 2, y));
    const int gy = 3 * (at(x, y + 1) - at(x, y - 1)) + (at(x, y + 2) - at(x, y - 2));
    const int gz = 4 * at(x, y);
    const float fx = float(gx), fy = float(gy), fz = float(gz);
    const float q = fx * fx + fy * fy + fz * fz;
    if (q == 0.0f)
        return Normal{};
    const float len = std::sqrt(q);
    return Normal{fx / len, fy / len, fz / len};
}

Light lightOf(const PostSurfOptions& o)
{
    Light l;
    l.lz = float(std::sqrt(std::max(0.0, 1.0 - o.lightX * o.lightX - o.lightY * o.lightY)));
    l.lx = float(-o.lightX);
    l.ly = float(-o.lightY);
    l.ref = 1.0f - float(o.brightness) / 150.0f;
    l.e = float(o.embossment) / 100.0f;
    l.d = float(o.distortion) * 0.8f;
    return l;
}

int smearMargin(int distortion)
{
    return truncated(0.8f * float(distortion) + 1.0f);
}

void shadePixel(const Light& light, const Normal& n, const uint8_t* src, const Pelor::IRect& area, int x, int y,
                uint8_t* out)
{
    const int aw = area.right - area.left;
    auto pixel = [&](int px, int py) {
        return src + (size_t(py - area.top) * size_t(aw) + size_t(px - area.left)) * 4;
    };
    const uint8_t* p0 = pixel(x, y);
    int R = p0[0], G = p0[1], B = p0[2], A = p0[3];

    if (light.d > 0.0f) {
        const int tx = std::clamp(truncated(float(x) + light.d * n.x), area.left, area.right - 1);
        const int ty = std::clamp(truncated(float(y) + light.d * n.y), area.top, area.bottom - 1);
        const int k = std::max(std::abs(tx - x), std::abs(ty - y));
        if (k > 0) {
            int64_t S = 0, sr = 0, sg = 0, sb = 0;
            for (int j = 0; j <= k; ++j) {
                const int px = std::clamp(int(std::round(float(x) + float(j) * float(tx - x) / float(k))), area.left,
                                          area.right - 1);
                const int py = std::clamp(int(std::round(float(y) + float(j) * float(ty - y) / float(k))), area.top,
                                          area.bottom - 1);
                const uint8_t* p = pixel(px, py);
                const int64_t w = int64_t(k + 1 - j) * p[3];
                S += w;
                sr += w * p[0];
                sg += w * p[1];
                sb += w * p[2];
            }
            if (S > 0) {
                R = int((sr + S / 2) / S);
                G = int((sg + S / 2) / S);
                B = int((sb + S / 2) / S);
            }
            A = int(S / (int64_t(k + 1) * (k + 2) / 2));
        }
    }

    if (A > 0) {
        const float shade = std::max(0.0f, n.z * light.lz + n.x * light.lx + n.y * light.ly);
        if (shade != light.ref) {
            const float fr = float(R), fg = float(G), fb = float(B);
            const float Y = 0.299f * fr + 0.587f * fg + 0.114f * fb;
            const float Cb = -0.16874f * fr - 0.33126f * fg + 0.5f * fb;
            const float Cr = 0.5f * fr - 0.41869f * fg - 0.08131f * fb;
            const float Y2 = Y + (shade - light.ref) * light.e * 255.0f;
            out[0] = scaledFloatToByte(Y2 + 1.402f * Cr);
            out[1] = scaledFloatToByte(Y2 - 0.34414f * Cb - 0.71414f * Cr);
            out[2] = scaledFloatToByte(Y2 + 1.772f * Cb);
        } else {
            out[0] = uint8_t(R);
            out[1] = uint8_t(G);
            out[2] = uint8_t(B);
        }
    }
    out[3] = uint8_t(std::min(A, 255));
}

} // namespace Canvas
