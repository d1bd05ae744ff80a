#pragma once

// The post-processing filter of the Decoration page: it applies the options
// to regions of the painted result (the source plane, at working size) and
// writes the processed pixels into the pyramid the result view shows (the
// target). The processed picture is kept between calls (the result cache,
// while the source keeps its size and pixel format), so that a region costs
// only its bounding rectangle: the brushes call it after every batch of a
// stroke, the window after option edits, style runs, undo and redo.
//
// The filter runs on the GUI thread. Its engine is also lent to the preview
// thread's engine (the archive model only) and takes no lock.

#include "datastorage/planes/PixelPlane.h"
#include "filter/postart/BasePostFilter.h"
#include "filter/postart/PostArtEngine.h"
#include "filter/postart/PostArtOptions.h"

#include <QStringList>

class PostArtFilter : public Pelor::GUI::PostFilter::BasePostFilter {
public:
    PostArtFilter();
    ~PostArtFilter() override;
    PostArtFilter(const PostArtFilter&) = delete;
    PostArtFilter& operator=(const PostArtFilter&) = delete;

    // Both pointers kept; ready, and no longer scaling.
    void setImage(Pelor::DataStorage::PixelPlane* source, Pelor::DataStorage::DataPyramid* target) override;
    // Both option records cleared (clearedOptions), the cache emptied, not
    // ready, not scaling, both pointers null.
    void resetOptions() override;
    // When ready: the target's level 0 (an empty rectangle without levels),
    // a rectangle, a region, the source's rectangle.
    void updateAll() override;
    void updateRect(const Pelor::IRect& rect) override;
    void updateRegion(const Pelor::DataStorage::Region& region) override;
    void updateSource() override;
    bool applyRect(const Pelor::IRect& rect) override;
    // Processes the region's bounding rectangle of the source with the
    // current options into the cache and copies the region into the
    // target's level 0, then announces the target's update. True at once for
    // an empty region, a filter that is not ready or a missing plane. False,
    // the target untouched, for an empty source, a source whose size or
    // pixel format differs from the target's level 0, a call made while
    // another runs, a cancelled run and an invalid step order. A step that
    // fails is logged and its message kept (lastErrors): the region then
    // shows the steps that worked, and the result is false.
    bool applyRegion(const Pelor::DataStorage::Region& region) override;

    bool ready() const { return ready_; }
    bool scalesImage() const { return scalesImage_; }
    Pelor::DataStorage::PixelPlane* source() const { return source_; }
    Pelor::DataStorage::DataPyramid* target() const { return target_; }
    PostArtEngine& engine() { return engine_; }

    // The options to apply next (the page fills them before each run) and
    // the options last applied.
    const PostArtOptions& currentOptions() const { return current_; }
    void setCurrentOptions(const PostArtOptions& options) { current_ = options; }
    const PostArtOptions& appliedOptions() const { return applied_; }
    // The window forgets what was applied when it shows another style's
    // painting, so that the next comparison applies the options again.
    void clearAppliedOptions() { applied_ = clearedOptions(); }
    // The messages of the steps that failed in the last run, and what the
    // user is told of each: the step's name and the cause.
    const QStringList& lastErrors() const { return errors_; }
    const QStringList& lastFailures() const { return failures_; }

    // A record that applies nothing: method 2, blend 0, step codes 0, the
    // signature, canvas and frame steps off (records with every step off
    // compare equal whatever else they hold).
    static PostArtOptions clearedOptions();

private:
    bool ready_ = false;
    Pelor::DataStorage::PixelPlane* source_ = nullptr;
    Pelor::DataStorage::DataPyramid* target_ = nullptr;
    PostArtEngine engine_;
    PostArtOptions applied_;
    PostArtOptions current_;
    Pelor::DataStorage::PixelPlane resultCache_;
    QStringList errors_;
    QStringList failures_;
};
