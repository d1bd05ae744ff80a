/*
 * Keeps two undo histories that work differently. The outline history stores whole copies of the
 * line list, and a step replaces the live list with one of them. The brush history stores just the
 * pixels under a stroke, and a step swaps them with the image, so undo and redo must get the image
 * as the previous step left it. In both, recording something new drops whatever could still be
 * redone.
 */
#include "filter/window/DataUtils.h"

#include "datastorage/planes/PlaneCopy.h"

#include <QtGlobal>

namespace Pelor {

using DataStorage::ChannelSet;
using DataStorage::kPlaneChannels;
using DataStorage::PixelPlane;
using DataStorage::Region;

DataUtils::DataUtils()
    : history(std::make_unique<OutlineHistory>())
{
    // The empty list becomes snapshot 0, because outlineRevision() indexes the revisions with
    // current and makes no check.
    snapshot();
}

DataUtils::~DataUtils()
{
    qWarning("~DataUtils()");
}

void DataUtils::snapshot()
{
    OutlineHistory& h = *history;
    const int32_t c = h.current;
    h.current = c + 1;
    // Drops the redo branch: with current 2 of 5 snapshots, entries 3 and 4 go and the new one
    // takes index 3. States and revisions are cut alike to stay parallel.
    if (c >= -1 && c + 1 < h.states.size()) {
        h.states.erase(h.states.begin() + (c + 1), h.states.end());
        h.revisions.erase(h.revisions.begin() + (c + 1), h.revisions.end());
    }
    h.states.append(outlines);
    h.revisions.append(h.nextRevision++);
    // With capacity 25, a 26th snapshot pushes out the oldest, and current falls from 25 back to
    // 24, still naming the newest.
    if (h.states.size() > h.capacity) {
        h.states.removeFirst();
        h.revisions.removeFirst();
        --h.current;
    }
}

void DataUtils::pushState()
{
    qWarning("DataUils::pushState() enter\n");
    snapshot();
    qWarning("DataUils::pushState() exit\n");
    emit UndoRedoChanged();
}

void DataUtils::undo()
{
    if (history->current < 1)
        return;
    qWarning("DataUils::undo() enter\n");
    --history->current;
    outlines = history->states[history->current];
    qWarning("DataUils::undo() exit\n");
    emit UndoRedoChanged();
}

void DataUtils::redo()
{
    if (history->current >= history->states.size() - 1)
        return;
    qWarning("DataUils::redo() enter\n");
    ++history->current;
    outlines = history->states[history->current];
    qWarning("DataUils::redo() exit\n");
    emit UndoRedoChanged();
}

void DataUtils::resetOutlines()
{
    outlines.clear();
    history->states.clear();
    history->revisions.clear();
    // From -1, snapshot() lands on index 0. The revision counter is not restarted, so results
    // computed along earlier lines cannot match the new empty list.
    history->current = -1;
    snapshot();
    emit UndoRedoChanged();
}

BrushUndoRedo::BrushUndoRedo() = default;
BrushUndoRedo::~BrushUndoRedo() = default;

void BrushUndoRedo::pushStroke(const PixelPlane& before, const Region& region)
{
    if (region.isEmpty())
        return;
    entries_.erase(entries_.begin() + std::ptrdiff_t(position_), entries_.end());
    const IRect bounds = region.boundingRect();
    const ChannelSet channels = before.presentChannels(kPlaneChannels);
    Entry entry{region, PixelPlane(channels, before.commonType(), bounds.size())};
    // The entry is only as large as the stroke's bounds, so pixels move by the negated corner:
    // with bounds starting at (40, 30), image pixel (45, 32) is stored at (5, 2).
    DataStorage::copyRegion(entry.pixels, before, channels, region, IPoint{-bounds.left, -bounds.top});
    entries_.push_back(std::move(entry));
    position_ = entries_.size();
    qWarning("BrushUndoRedo::pushStroke() %d\n", int(position_));
    emit UndoRedoChanged();
}

void BrushUndoRedo::exchange(Entry& entry, PixelPlane& image)
{
    const IRect bounds = entry.region.boundingRect();
    const IPoint corner{bounds.left, bounds.top};
    const ChannelSet channels = entry.pixels.presentChannels(kPlaneChannels);
    PixelPlane replaced(entry.pixels.pixelFormat(channels), entry.pixels.size());
    // The image's pixels must be saved before the next copy overwrites them. That copy runs the
    // other way, so its region is in entry coordinates and is shifted back by the corner.
    DataStorage::copyRegion(replaced, image, channels, entry.region, IPoint{-corner.x, -corner.y});
    DataStorage::copyRegion(image, entry.pixels, channels, entry.region.translated(IPoint{-corner.x, -corner.y}),
                            corner);
    entry.pixels.swap(replaced);
}

void BrushUndoRedo::undo(PixelPlane& image, Region& changed)
{
    if (position_ == 0)
        return;
    --position_;
    exchange(entries_[position_], image);
    changed = entries_[position_].region;
    qWarning("BrushUndoRedo::undo() %d\n", int(position_));
    emit UndoRedoChanged();
}

void BrushUndoRedo::redo(PixelPlane& image, Region& changed)
{
    if (position_ >= entries_.size())
        return;
    exchange(entries_[position_], image);
    changed = entries_[position_].region;
    ++position_;
    qWarning("BrushUndoRedo::redo() %d\n", int(position_));
    emit UndoRedoChanged();
}

void BrushUndoRedo::clear()
{
    entries_.clear();
    position_ = 0;
    emit UndoRedoChanged();
}

} // namespace Pelor
