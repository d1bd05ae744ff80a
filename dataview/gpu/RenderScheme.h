#pragma once

// The ten ways of drawing image tiles, by number. A draw item calls Begin
// once (false: nothing is to be drawn, and neither DrawTile nor End follows),
// DrawTile once per visible grid cell and End once. Between Begin and End the
// GL state belongs to the scheme.
//
//  0 image over pattern          5 colour where the image is transparent
//  1 pattern through the alpha   6 colour where the image is opaque
//  2 image with opacity          7 image with opacity
//  3 alpha as grey               8 colour where the image is opaque
//  4 alpha in three levels       9 contrast mark by alpha
// Any other number draws nothing.

#include <QColor>

namespace Pelor::GPU {

class GPUWidget;
class cTexture;
struct FPoint;

struct RenderSchemeArgs {
    // Schemes 0, 1, 5, 6 and 8: the pattern on texture unit 0.
    const cTexture* pattern = nullptr;
    // Schemes 1, 2 and 7, clamped to 0..1.
    float opacity = 1.0f;
    // Schemes 2 and 7: the texture format of the image (0-7).
    int textureFormat = 7;
    // Schemes 5, 6 and 8.
    QColor color;
};

class RenderScheme {
public:
    enum : int {
        kImageOverPattern = 0,
        kPatternThroughAlpha = 1,
        kImageWithOpacity = 2,
        kAlphaAsGrey = 3,
        kAlphaLevels = 4,
        kColorWhereTransparent = 5,
        kColorWhereOpaque = 6,
        kImageWithOpacity2 = 7,
        kSelectionColor = 8,
        kContrastMark = 9,
    };

    static bool Begin(GPUWidget& widget, int scheme, const RenderSchemeArgs& args);
    // quad: corners top-left, top-right, bottom-right, bottom-left in viewport
    // pixels; origin: the first corner of the grid's first cell (anchors the
    // pattern); usedWidth × usedHeight: the texels of the tile holding data.
    static void DrawTile(GPUWidget& widget, int scheme, const FPoint quad[4], const FPoint& origin,
                         int usedWidth, int usedHeight, const cTexture& tile);
    static void End(GPUWidget& widget, int scheme);
};

} // namespace Pelor::GPU
