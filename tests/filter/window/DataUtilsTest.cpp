// The outline snapshot history and the brush-stroke history of the painting
// window's data set.

#include "datastorage/planes/PlaneTransfer.h"
#include "filter/window/DataUtils.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace DataUtilsTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

// Consecutive k give overlapping but unequal lines, e.g. line(2) is 2, 3, 4, 5, so a comparison of
// lists shows which commits they hold. The small whole numbers are exact as floats, so comparing
// with == is dependable.
OutlineLine line(int k)
{
    return OutlineLine{float(k), float(k + 1), float(k + 2), float(k + 3)};
}

// The expected outlines after n commits that appended line(0) to line(n - 1) in order; n = 0 gives
// an empty list.
OutlineList firstLines(int n)
{
    OutlineList list;
    for (int k = 0; k < n; ++k)
        list.append(line(k));
    return list;
}

// An RGBA 8-bit plane whose pixel (x, y) holds (x, y, seed, 255).
PixelPlane patternPlane(int w, int h, int seed)
{
    // The order of the channels here fixes the byte offsets below: red at 0, green at 1, blue at
    // 2, alpha at 3.
    const PixelFormat rgba({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}, ElementType::UInt8);
    PixelPlane plane(rgba, ISize(w, h));
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            // The casts keep the low eight bits, so coordinates would repeat from 256 on; the
            // planes in these tests are at most 100 wide and 70 high.
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(seed);
            p[3] = 255;
        }
    setData(plane, plane.rect(), px.data(), 0, rgba);
    return plane;
}

// The plane's pixels as tightly packed RGBA bytes, with channel c of pixel (x, y) at (y * width +
// x) * 4 + c. It uses the same format as patternPlane, so two planes can be compared as vectors.
std::vector<uint8_t> pixels(const PixelPlane& plane)
{
    const PixelFormat rgba({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}, ElementType::UInt8);
    std::vector<uint8_t> px(size_t(plane.width()) * plane.height() * 4);
    getData(plane, plane.rect(), px.data(), 0, rgba);
    return px;
}

} // namespace

TEST(OutlineHistory, NewDataSetHasOneEmptySnapshotAndNothingToUndo)
{
    DataUtils data;
    QSignalSpy spy(&data, &DataUtils::UndoRedoChanged);
    EXPECT_EQ(data.history->current, 0);
    // A failed size check must end the test here, because the next line indexes the first
    // snapshot.
    ASSERT_EQ(data.history->states.size(), 1);
    EXPECT_TRUE(data.history->states[0].isEmpty());
    data.undo();
    data.redo();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(data.canUndoOutlines());
    EXPECT_FALSE(data.canRedoOutlines());
}

TEST(OutlineHistory, KeepsTwentyFiveSnapshotsOfThirtyCommits)
{
    DataUtils data;
    for (int k = 0; k < 30; ++k) {
        data.outlines.append(line(k));
        data.pushState();
    }
    // The initial empty snapshot and 30 commits make 31 states. The limit of 25 drops the six
    // oldest, those with 0 to 5 lines, and leaves those with 6 to 30 lines at indices 0 to 24.
    EXPECT_EQ(data.history->states.size(), 25);
    EXPECT_EQ(data.history->current, 24);
    // 24 steps lead from index 24 to index 0, the oldest snapshot kept, which has six lines rather
    // than none.
    for (int k = 0; k < 24; ++k)
        data.undo();
    EXPECT_EQ(data.outlines, firstLines(6));
    // Created after the 24 undos that do move, so that it counts only signals of the one at the
    // end of the history.
    QSignalSpy spy(&data, &DataUtils::UndoRedoChanged);
    data.undo();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(data.outlines, firstLines(6));
}

TEST(OutlineHistory, CommitAfterUndoDropsTheRedoBranch)
{
    DataUtils data;
    for (int k = 0; k < 4; ++k) {
        data.outlines.append(line(k));
        data.pushState();
    }
    data.undo();
    data.undo();
    EXPECT_EQ(data.outlines, firstLines(2));
    data.redo();
    EXPECT_EQ(data.outlines, firstLines(3));
    data.undo();
    data.outlines.append(line(99));
    data.pushState();
    EXPECT_FALSE(data.canRedoOutlines());
    // The commit was made at the two-line snapshot: those with 0, 1 and 2 lines stay, the ones
    // with 3 and 4 go, and the new one makes four.
    EXPECT_EQ(data.history->states.size(), 4);
    data.redo();
    EXPECT_EQ(data.outlines.back(), line(99));
}

// Equal revisions mean equal lines: the revision of a snapshot comes back
// with undo and redo, and a new snapshot never reuses one, even where its
// position in the history does.
TEST(OutlineHistory, RevisionsNameTheLinesNotThePosition)
{
    DataUtils data;
    // Seeded with the initial empty snapshot, so that the first undo below finds its revision
    // already known.
    std::map<uint64_t, OutlineList> seen{{data.outlineRevision(), data.outlines}};
    const auto check = [&](const char* what) {
        // emplace leaves an existing entry alone, so a revision seen before is compared with the
        // lines first stored under it. The result is true only for a revision not met until now.
        const auto [it, added] = seen.emplace(data.outlineRevision(), data.outlines);
        EXPECT_EQ(it->second, data.outlines) << what << ": revision " << data.outlineRevision();
        return added;
    };
    data.outlines = firstLines(1);
    data.pushState();
    EXPECT_TRUE(check("first line"));
    const uint64_t withFirst = data.outlineRevision();
    data.undo();
    EXPECT_FALSE(check("undo"));
    data.redo();
    EXPECT_EQ(data.outlineRevision(), withFirst);
    data.undo();
    data.outlines.append(line(42));
    data.pushState();
    // Index 1 held the snapshot of line(0) before; a revision derived from the index would be the
    // same for both and fail the next check.
    EXPECT_EQ(data.history->current, 1);
    EXPECT_TRUE(check("undo, then another line at the same position"));
    // Two snapshots exist here, so the history is full after 23 rounds. In the remaining 17 the
    // index stays at its maximum while the lines change, and each commit still needs a new
    // revision.
    for (int k = 0; k < 40; ++k) {
        data.outlines.append(line(k));
        data.pushState();
        EXPECT_TRUE(check("a line in a full history"));
    }
    EXPECT_EQ(data.history->revisions.size(), data.history->states.size());
    data.resetOutlines();
    // The list is empty as at the start, yet the revision is new: equal lines may have different
    // revisions, but not the reverse.
    EXPECT_TRUE(check("reset"));
}

TEST(OutlineHistory, ResetLeavesOneEmptySnapshot)
{
    DataUtils data;
    data.outlines = firstLines(3);
    data.pushState();
    // Set up after the commit, so the single signal expected is that of the reset.
    QSignalSpy spy(&data, &DataUtils::UndoRedoChanged);
    data.resetOutlines();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(data.outlines.isEmpty());
    EXPECT_EQ(data.history->states.size(), 1);
    EXPECT_EQ(data.history->current, 0);
}

TEST(BrushUndoRedo, EmptyRegionRecordsNothing)
{
    BrushUndoRedo history;
    QSignalSpy spy(&history, &BrushUndoRedo::UndoRedoChanged);
    history.pushStroke(patternPlane(8, 8, 1), Region());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(history.size(), 0u);
    EXPECT_FALSE(history.canUndo());
}

// pushStroke gets the image from before the stroke and the region painted. The painted pixels are
// first seen by undo, which has to keep them from the image it is given for redo to bring them
// back.
TEST(BrushUndoRedo, UndoAndRedoExchangeOnlyTheStrokePixels)
{
    const PixelPlane before = patternPlane(100, 70, 10);
    PixelPlane image = patternPlane(100, 70, 200); // the image after the stroke
    Region stroke(IRect(10, 5, 30, 20));
    stroke.addRect(IRect(60, 40, 90, 66));

    BrushUndoRedo history;
    history.pushStroke(before, stroke);
    ASSERT_TRUE(history.canUndo());
    const std::vector<uint8_t> painted = pixels(image);

    // After undo the stroke's pixels come from `before`, all others stay.
    Region changed;
    history.undo(image, changed);
    EXPECT_EQ(changed.rects(), stroke.rects());
    const std::vector<uint8_t> undone = pixels(image);
    const std::vector<uint8_t> original = pixels(before);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool inside = IRect(10, 5, 30, 20).contains(IPoint{x, y}) || IRect(60, 40, 90, 66).contains(IPoint{x, y});
            const size_t i = (size_t(y) * 100 + x) * 4;
            // The two patterns differ only in blue, 10 against 200, so the byte at offset 2 tells
            // which image a pixel came from.
            ASSERT_EQ(undone[i + 2], inside ? original[i + 2] : painted[i + 2]) << x << "," << y;
        }

    // The pair repeated always gives the same two images.
    for (int k = 0; k < 3; ++k) {
        history.redo(image, changed);
        EXPECT_EQ(pixels(image), painted);
        history.undo(image, changed);
        EXPECT_EQ(pixels(image), undone);
    }
}

TEST(BrushUndoRedo, RecordingAfterUndoDeletesTheUndoneEntryAndClearEmpties)
{
    PixelPlane image = patternPlane(32, 32, 5);
    BrushUndoRedo history;
    history.pushStroke(image, Region(IRect(0, 0, 4, 4)));
    history.pushStroke(image, Region(IRect(4, 4, 8, 8)));
    Region changed;
    history.undo(image, changed);
    EXPECT_TRUE(history.canRedo());
    history.pushStroke(image, Region(IRect(8, 8, 9, 9)));
    // Two strokes less the undone one, plus the new one.
    EXPECT_EQ(history.size(), 2u);
    EXPECT_FALSE(history.canRedo());

    QSignalSpy spy(&history, &BrushUndoRedo::UndoRedoChanged);
    history.clear();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(history.size(), 0u);
    EXPECT_FALSE(history.canUndo());
    history.undo(image, changed); // nothing to undo
    // Still the one signal from clear: an undo on an empty history emits none.
    EXPECT_EQ(spy.count(), 1);
}

} // namespace DataUtilsTestFile
