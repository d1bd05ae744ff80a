#pragma once

// One level of a DataPyramid shown as a grid of 128 x 128 textures. Cell
// (c, r) covers level pixels [128c, 128c + 128) x [128r, 128r + 128), clipped
// to the level. The grid keeps a node (texture, screen corners, flags) for
// every cell of the range its draw item shows, uploads the cells whose content
// changed or that came into view, hands textures of cells that scrolled out to
// cells that scrolled in, and spreads uploads over several paints with a
// budget of cells per 1/30 second, nearest cells first.
//
// The pixels come from a cache entry shared by every grid that shows the same
// pyramid with compatible channels, through a process-wide registry.
//
// GUI thread only; the registry is created under a mutex and used unlocked.

#include "app/DGeometry.h"
#include "app/Geometry.h"
#include "app/MatrixDynamic.h"
#include "cmm/profile/Profile.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/RefCounted.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Pelor::DataStorage {
class DataPyramid;
class Region;
} // namespace Pelor::DataStorage

namespace Pelor::GPU {

class cTexture;

class cTextureGrid {
public:
    struct sCacheEntry;
    using EntryPtr = SharedPtr<sCacheEntry>;

    // Cells are this many level pixels square.
    static constexpr int kCellSize = 128;
    // The upload budget's time unit: 33333 units are 1/30 second.
    static constexpr int64_t kFrameUnits = 33333;
    static constexpr int kMinBudget = 5;
    static constexpr int kMaxBudget = 500;
    // Textures of cells that left the view kept for cells that come in.
    static constexpr int kMaxRecycled = 256;

    // Node flag bits.
    enum : int {
        Uploaded = 0x1, // the texture shows the current content
        Drawn = 0x2,    // drawn since its geometry or content last changed
    };

    struct sCorner {
        float x = 0;
        float y = 0;
    };

    // One cell.
    struct sNodeInfo {
        int flags = 0;
        cTexture* texture = nullptr; // owned
        // Top-left, top-right, bottom-right, bottom-left on screen.
        sCorner corners[4];
        // Screen bounding box of the corners, right and bottom exclusive; all
        // zero for an empty cell.
        IRect box;
        // The cell rectangle's size in level pixels.
        ISize size;
    };

    // One queue entry.
    struct sUploadItem {
        int distance = 0; // squared, in cells
        IRect rect;       // the cell rectangle in level pixels, clipped
        sNodeInfo* node = nullptr;
    };

    // The nodes of the cell range, row-major; destruction deletes their
    // textures, last node first.
    class NodeMatrix : public MatrixDynamic<sNodeInfo> {
    public:
        NodeMatrix() = default;
        NodeMatrix(const NodeMatrix&) = delete;
        NodeMatrix& operator=(const NodeMatrix&) = delete;
        ~NodeMatrix() override { deleteTextures(); }
        void deleteTextures();
    };

    cTextureGrid();
    ~cTextureGrid();
    cTextureGrid(const cTextureGrid&) = delete;
    cTextureGrid& operator=(const cTextureGrid&) = delete;

    // Finds or makes the entry when a reconnection is due. True when the grid
    // has an entry whose pyramid has levels and whose format is not 8.
    bool Connect(DataStorage::DataPyramid* pyramid, DataStorage::ChannelSet channels,
                 const CMM::cProfile::ptr_t& monitorProfile);
    // Lays the grid out over the cell range of the level and uploads cells;
    // returns the number of cells still pending (non-zero: paint again).
    // Without a connected, valid entry nothing is uploaded and the range's
    // cell count is returned.
    int Update(const IRect& cellRange, int level, double scaleX, double scaleY, const DAffineTransform& transform,
               int minKind, int magKind, bool detectUniform);
    // Adds the clipped box of every non-empty node not yet drawn.
    void CollectRepaintRegion(DataStorage::Region& region, const IRect& clip) const;

    bool IsValid() const;
    bool IsColorIndependent() const;
    int TextureFormat() const;
    bool HasGPUResources() const;
    void ReleaseGPU();
    void Invalidate(int stamp);
    // The pyramid's Updated signal: marks the cells the last change touched.
    void SourceUpdated(int transaction);

    // Read access for the draw items (and tests).
    const IRect& levelBounds() const { return levelBounds_; }
    const IRect& cells() const { return cells_; }
    int level() const { return level_; }
    const IRect& screenBox() const { return screenBox_; }
    int minKind() const { return minKind_; }
    int magKind() const { return magKind_; }
    int pending() const { return pending_; }
    int budget() const { return budget_; }
    bool needsReconnect() const { return reconnect_; }
    int stamp() const { return stamp_; }
    const std::vector<sUploadItem>& queue() const { return queue_; }
    const sCacheEntry* entry() const { return entry_.get(); }
    int columns() const { return nodes_.cols; }
    int rows() const { return nodes_.rows; }
    // The nodes of the range, row-major; the draw items mark the nodes they
    // draw (Drawn).
    NodeMatrix& nodes() { return nodes_; }
    const NodeMatrix& nodes() const { return nodes_; }
    // Node of the cell at column c and row r of the range (indices relative
    // to the range's first cell).
    sNodeInfo& node(int c, int r) { return nodes_(r, c); }
    const sNodeInfo& node(int c, int r) const { return nodes_(r, c); }

    // The clock of the upload budget: a monotonic count of microseconds
    // (kFrameUnits per 1/30 second). Tests put their own clock in place.
    using Clock = std::function<int64_t()>;
    static void setClock(Clock clock);
    static int64_t now();
    // Sets the measured budget (-1: not measured).
    void setBudget(int budget) { budget_ = budget; }

    // The registry of shared entries, oldest first; null after process exit.
    static std::vector<EntryPtr>* entryRegistry();

    // Budget arithmetic, kept apart so it can be checked on its own.
    // The rate of n cells in elapsed units, clamped to 5..500; elapsed 0
    // gives 500.
    static int uploadRate(int64_t cells, int64_t elapsed);
    // The budget after a partial pass that used it all at the rate r.
    static int adaptBudget(int budget, int rate);
    // The cell range of a level-0 rectangle on a level (at least one cell
    // each way).
    static IRect cellsOfChange(const IRect& changed, int level);

private:
    void Layout(const IRect& range, const IRect& bounds, int level, double scaleX, double scaleY,
                const DAffineTransform& transform, int minKind, int magKind);
    void UpdateQuads(const DAffineTransform& transform);
    void BuildUploadQueue(int dx, int dy);
    bool UploadCell(sNodeInfo& node, const IRect& rect, int minKind, int magKind, bool detectUniform);
    void ReleaseEntry();
    // The cell rectangle of the node at column c, row r of the range, in
    // level pixels, clipped to the level.
    IRect cellRect(int c, int r) const;
    void setAllNotUploaded();

    IRect levelBounds_;
    IRect cells_;
    int level_ = -1;
    double scale_[2] = {0, 0};
    IRect screenBox_;
    int minKind_ = 3;
    int magKind_ = 0;
    NodeMatrix nodes_;
    int pending_ = 0;
    std::vector<sUploadItem> queue_;
    int budget_ = -1;
    bool reconnect_ = true;
    int stamp_ = -1;
    EntryPtr entry_;
};

} // namespace Pelor::GPU
