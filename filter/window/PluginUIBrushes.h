#pragma once

// The painting window's retouching tools: the four brushes (with the colour
// brush and the colour eraser as two instances of one), the direction-line
// tool with its overlay, the stroke history of every style and the bridge
// through which a stroke's tiles are post-processed again.

#include "filter/brushes/BlurTool.h"
#include "filter/brushes/ColorTool.h"
#include "filter/brushes/HistoryTool.h"
#include "filter/brushes/LineTool.h"
#include "filter/brushes/SmudgeTool.h"
#include "filter/postart/BasePostFilter.h"
#include "filter/window/DataUtils.h"

#include <array>
#include <functional>

namespace Pelor {

// Hands a stroke's changed region to the window's post-processing.
class WindowPostFilter : public GUI::PostFilter::BasePostFilter {
public:
    std::function<void(const DataStorage::Region&)> refresh;
    void RefreshRegion(const DataStorage::Region& region) override
    {
        if (refresh)
            refresh(region);
    }
};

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
    WindowPostFilter post;
    std::array<BrushUndoRedo, kStyleCount> strokes;
};

} // namespace Pelor
