#pragma once

// The coverage of one stroke of the colour, history and blur brushes: a 16-bit
// channel the size of the picture (0 untouched, 65535 fully covered) into
// which the brush stamp is merged at the press point and at even spacing
// along each mouse movement, with the 64-pixel tiles that changed since the
// owner last composited. Dabs merge as m + K - mK, so overlapping dabs of one
// stroke approach full coverage and never pass it.
//
// Runs on the brush's work thread, except reset (GUI thread, while the work
// thread waits); no lock.

#include "app/Geometry.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/Region.h"

#include <cstdint>
#include <vector>

namespace Pelor {

class BrushStamp;

namespace Document {
class WorkJobContext;
}

// What a stroke reads of its brush.
struct StrokeBrush {
    const BrushStamp* stamp = nullptr;
    int size = 100;    // pixels
    int inner = 50;    // hardness, 0..100
    float aspect = 1.0f;
    // Receives the changed tiles as well as the mask's own pending region.
    DataStorage::Region* changed = nullptr;
    // A disabled job ends a segment without writing it; null: always enabled.
    const Document::WorkJobContext* job = nullptr;
};

// The distance between two dabs of a segment along (dx, dy): a share of the
// brush size that falls with the hardness, at least half a pixel along the
// dominant axis.
float dabStep(const StrokeBrush& brush, float dx, float dy);

class StrokeMask {
public:
    // How a dab value K merges into a coverage m: Screen m + K - mK (the
    // colour and restore brushes), Max max(m, K) (the blur brush). Either
    // leaves a fully covered pixel alone.
    enum class Merge { Screen, Max };
    explicit StrokeMask(Merge merge = Merge::Screen) : merge_(merge) {}

    // Clears the mask, or replaces it by an empty one of the new size.
    void reset(const ISize& size);
    // Frees the memory.
    void release();
    // A press: leftover 0 and one dab. True when a pixel was touched.
    bool stampPoint(const StrokeBrush& brush, float x, float y);
    // A move from (x0, y0) to (x1, y1): the dabs that fall on it.
    bool stampSegment(const StrokeBrush& brush, float x0, float y0, float x1, float y1);
    // The bounding rectangle of the tiles changed since the last call.
    IRect takePendingRect();

    const DataStorage::DataChannel& mask() const { return mask_; }
    float leftover() const { return leftover_; }

private:
    // Merges one dab into scratch_, which holds `box` of the mask; adds the
    // touched tiles. True when a pixel was touched.
    bool placeDab(const StrokeBrush& brush, float x, float y, const IRect& box);
    void read(const IRect& box);
    void write(const IRect& box);

    Merge merge_;
    DataStorage::DataChannel mask_;
    std::vector<uint16_t> scratch_;
    float leftover_ = 0.0f;
    DataStorage::Region pending_;
};

} // namespace Pelor
