/*
 * Derives the frame's integer lengths in one pass, where order matters: the board width comes
 * first, the window and corner lengths use what it leaves, and the bevel is a share of it. The
 * shadow shift depends on the picture's shorter side instead. Negative picture sizes count as
 * zero.
 */
#include "filter/frames/PassePartoutGeometry.h"

#include "filter/frames/FrameOptions.h"
#include "filter/styles/StyleMath.h"

#include <algorithm>
#include <cmath>

using Pelor::Filter::roundHalfUp;

PassePartoutGeometry passePartoutGeometry(const PassePartoutOptions& options, const Pelor::ISize& size)
{
    PassePartoutGeometry g;
    g.width = std::max(size.w, 0);
    g.height = std::max(size.h, 0);
    const int m = std::min(g.width, g.height);
    const int frameWidth = std::clamp(options.frameWidth, 1, 100);
    const int shearWidth = std::clamp(options.shearWidth, 0, 100);
    const int cornerPercent = std::clamp(options.cornerSize, 0, 100);

    // A 600 x 400 picture with frameWidth 30 gives 0.3 x 400 / 3 = 40, hence a 520 x 320 window.
    const float k = float(frameWidth) / 100.0f * float(m) / 3.0f;
    g.boardWidth = std::max(2, int(std::floor(k + 0.5f)));
    const int K = g.boardWidth;
    g.window = Pelor::IRect{K, K, g.width - K, g.height - K};
    if (g.window.isEmpty())
        g.window = Pelor::IRect();

    g.cornerDivisor = options.cornerFully ? 3 : 2;
    const int S = g.cornerDivisor;
    const int inner = std::max(m - 2 * K, 0);
    const int innerLong = std::max(std::max(g.width, g.height) - 2 * K, 0);
    g.cornerSize = roundHalfUp(double(inner) / S * cornerPercent / 100.0);
    const int b = roundHalfUp(double(innerLong) / S * cornerPercent / 100.0);
    const int whole = int(double(inner) / S);
    // Equal radii hold while b fits the shorter side's share. With that window and S = 2,
    // cornerSize 50 gives 130 on both axes; 100 gives 260 by 160, an ellipse.
    if (whole >= b) {
        g.radiusX = g.radiusY = b;
    } else if (g.width < g.height) {
        g.radiusX = whole;
        g.radiusY = b;
    } else {
        g.radiusX = b;
        g.radiusY = whole;
    }
    if (cornerPercent >= 1) {
        g.cornerX = options.cornerRounded ? g.radiusX : g.cornerSize;
        g.cornerY = options.cornerRounded ? g.radiusY : g.cornerSize;
    }

    g.bevelWidth = std::clamp(int((K - 1) * shearWidth / 100.0 + 0.5), 1, std::max(K - 1, 1));
    g.shadowShift = roundHalfUp(shearWidth / 100.0 * m / 3.0);
    g.shadowOffset = g.shadowShift < 2 ? 1 : g.shadowShift;

    const QPointF light = options.lightPointFromAngles();
    g.lightX = light.x();
    g.lightY = light.y();
    return g;
}
