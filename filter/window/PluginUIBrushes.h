#pragma once

// The painting window's retouching tools: the four brushes (with the colour
// brush and the colour eraser as two instances of one), the direction-line
// tool with its overlay and the stroke history of every style. The brushes
// post-process a stroke's tiles again through the Decoration page's filter.

#include "filter/brushes/BlurTool.h"
#include "filter/brushes/ColorTool.h"
#include "filter/brushes/HistoryTool.h"
#include "filter/brushes/LineTool.h"
#include "filter/brushes/SmudgeTool.h"
#include "filter/window/DataUtils.h"

#include <array>

namespace Pelor {

struct WindowBrushes {
    static constexpr int kStyleCount = 9;

    WindowBrushes();

    // The brush of a tool number 4..8 of the window's tool map, else null.
    BrushTool* brush(int tool);
    // Whether any brush has a stroke in hand.
    bool busy() const;

    SmudgeTool smudge;
    BlurTool blur;
    HistoryTool history;
    ColorTool colour;
    ColorTool eraser;
    LineTool lines;
    GPU::Decoration lineShape;
    std::array<BrushUndoRedo, kStyleCount> strokes;
};

} // namespace Pelor
