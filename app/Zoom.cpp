/*
 * Steps a zoom factor along one ascending table and converts it to and from a slider position.
 * Both conversions find the table interval holding the value and interpolate inside it, with
 * position() as the spacing they share, so each undoes the other up to rounding.
 */
#include "app/Zoom.h"

#include <cmath>

namespace {

constexpr double kZoom[24] = {0.01, 0.05, 0.1, 0.15, 0.2, 0.25, 0.33, 0.5, 0.66, 1,  1.25, 1.5,
                              1.75, 2,    3,   4,    5,   6,    8,    10,  12,   16, 32,   64};
constexpr int kOne = 9; // kZoom[9] == 1

double position(int k)
{
    // Nine intervals fill the lower half, fourteen the upper: k = 9 gives 0.5, k = 16 gives 0.75,
    // k = 23 gives 1.
    return k <= kOne ? k / 18.0 : 0.5 + (k - kOne) / 28.0;
}

} // namespace

double zoomMin()
{
    return kZoom[0];
}

double zoomMax()
{
    return kZoom[23];
}

double zoomStepUp(double zoom)
{
    // The margin makes a zoom just short of a factor count as on it: 0.9999 steps to 1.25, not to
    // 1.
    const double v = zoom + 0.001;
    if (v >= 32)
        return 64;
    for (double f : kZoom)
        if (f > v)
            return f;
    return 64; // not a number
}

double zoomStepDown(double zoom)
{
    const double v = zoom - 0.001;
    if (v <= 0.05)
        return 0.01;
    for (int k = 23; k >= 0; --k)
        if (kZoom[k] < v)
            return kZoom[k];
    return 0.01; // not a number
}

double zoomToSlider(double zoom)
{
    // Written as a negation so that NaN also ends here.
    if (!(zoom > 0.01))
        return 0;
    if (zoom >= 64)
        return 1;
    if (zoom == 1)
        return 0.5;
    int k;
    if (zoom < 1) {
        k = kOne - 1;
        while (kZoom[k] > zoom)
            --k;
    } else {
        k = kOne + 1;
        while (kZoom[k] <= zoom)
            ++k;
        --k;
    }
    const double t = (zoom - kZoom[k]) / (kZoom[k + 1] - kZoom[k]);
    return position(k) + t * (position(k + 1) - position(k));
}

double sliderToZoom(double position)
{
    if (position >= 1)
        return 64;
    if (position == 0.5)
        return 1;
    if (!(position > 0))
        return 0.01;
    int k;
    double t;
    if (position < 0.5) {
        k = int(std::floor(position * 18));
        t = position * 18 - k;
    } else {
        k = kOne + int(std::floor((position - 0.5) * 28));
        t = (position - 0.5) * 28 - (k - kOne);
    }
    // Keeps k + 1 inside the table below.
    if (k >= 23)
        return 64;
    return kZoom[k] + t * (kZoom[k + 1] - kZoom[k]);
}
