#pragma once

// The images of one filter run and the two undo histories of the painting
// window.
//
// DataUtils holds the source pyramid that receives the host image as loaded
// (scaled and converted to 8-bit sRGB), the result pyramid written back to
// the host, the last result of every style, the working result that the
// calculation thread paints and the brushes retouch, and the direction lines
// drawn with the line tool with their bounded snapshot history. The main
// window keeps one; the render without the window makes its own.
//
// BrushUndoRedo is the stroke history of one painting style: each entry keeps
// the pixels under one stroke that are not in the image at present, so that
// one exchange serves undo and redo alike.
//
// All operations run on the GUI thread; every change is announced with
// UndoRedoChanged().

#include "datastorage/pyramids/DataPyramid.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/core/Region.h"

#include <QObject>
#include <QVector>

#include <array>
#include <memory>

namespace Pelor {

// One direction line in pixels of the working image.
struct OutlineLine {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const OutlineLine&) const = default;
};
using OutlineList = QVector<OutlineLine>;

// Snapshots of the outline list, oldest first. After every operation of
// DataUtils: 0 <= current < states.size() <= capacity, and revisions holds
// one entry per snapshot.
//
// The position of a snapshot does not name its lines: it repeats after an
// undo followed by a new line, and stays at capacity - 1 once the history is
// full. Each snapshot therefore carries a revision, taken from a counter that
// only grows, so that results computed along one list of lines are never
// taken for another.
struct OutlineHistory {
    QVector<OutlineList> states;
    QVector<uint64_t> revisions;
    int32_t current = -1;
    int32_t capacity = 25;
    uint64_t nextRevision = 1;
};

class DataUtils : public QObject {
    Q_OBJECT
public:
    static constexpr int kStyleCount = 9;

    DataUtils();
    ~DataUtils() override;

    // Appends a snapshot of the live outline list (dropping the redo branch
    // and, beyond the capacity, the oldest snapshot).
    void pushState();
    // Steps back or forward one snapshot; nothing at either end.
    void undo();
    void redo();
    // An empty outline list as the only snapshot.
    void resetOutlines();

    bool canUndoOutlines() const { return history->current > 0; }
    // The revision of the snapshot that equals the live outline list: equal
    // revisions mean equal lines.
    uint64_t outlineRevision() const { return history->revisions[history->current]; }
    bool canRedoOutlines() const { return history->current < history->states.size() - 1; }

    DataStorage::DataPyramid sourcePyramid;
    DataStorage::DataPyramid resultPyramid;
    std::array<DataStorage::PixelPlane, kStyleCount> styleResults;
    DataStorage::PixelPlane secondPlane;
    DataStorage::PixelPlane workingResult;
    OutlineList outlines;
    std::unique_ptr<OutlineHistory> history;

signals:
    void UndoRedoChanged();

private:
    void snapshot();
};

class BrushUndoRedo : public QObject {
    Q_OBJECT
public:
    BrushUndoRedo();
    ~BrushUndoRedo() override;

    // Records one stroke: `before` holds the pixels as they were before the
    // stroke, `region` the pixels it changed. Deletes the redo branch. An
    // empty region records nothing and announces nothing.
    void pushStroke(const DataStorage::PixelPlane& before, const DataStorage::Region& region);
    // Exchanges the pixels of the entry before the position with the image
    // and steps back; `changed` receives the entry's region. Nothing at the
    // first entry.
    void undo(DataStorage::PixelPlane& image, DataStorage::Region& changed);
    // Exchanges the pixels of the entry at the position with the image and
    // steps forward. Nothing at the end.
    void redo(DataStorage::PixelPlane& image, DataStorage::Region& changed);
    // Deletes every entry.
    void clear();

    bool canUndo() const { return position_ > 0; }
    bool canRedo() const { return position_ < entries_.size(); }
    size_t size() const { return entries_.size(); }
    size_t position() const { return position_; }

signals:
    void UndoRedoChanged();

private:
    struct Entry {
        DataStorage::Region region;
        DataStorage::PixelPlane pixels;
    };
    static void exchange(Entry& entry, DataStorage::PixelPlane& image);

    std::vector<Entry> entries_;
    size_t position_ = 0;
};

} // namespace Pelor
