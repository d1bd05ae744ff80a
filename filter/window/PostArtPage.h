#pragma once

// The "Decoration" tab of the painting window: the adjust panel (kept
// hidden: its settings come from presets and the host), and movable tabs
// "Text", "Canvas" and "Frame" whose order is the order the three steps run
// in. It shows and collects the post-processing options, reports every user
// change by valueChanged(), and runs the steps over the result (through the
// post-processing filter it owns) and, on the preview thread's own engine,
// over the preview, with the texture library it opened.

#include "datastorage/planes/PixelPlane.h"
#include "filter/postart/PostArtEngine.h"
#include "filter/postart/PostArtFilter.h"
#include "filter/postart/PostArtOptions.h"

#include <QWidget>

#include <memory>

class PostAdjustUI;
class PostFrameUI;
class PostSignUI;
class PostSurfUI;
class QTabWidget;
struct PresetValues;

namespace Pelor {
class SettingsGroupRO;
class SettingsGroupRW;
} // namespace Pelor

namespace Pelor::DataStorage {
class Region;
} // namespace Pelor::DataStorage

class PostArtPage : public QWidget {
    Q_OBJECT
public:
    explicit PostArtPage(QWidget* parent = nullptr);
    ~PostArtPage() override;

    void getOptions(PostArtOptions& options) const;
    void setOptions(const PostArtOptions& options);
    // The post-processing codes of a preset over default options.
    void setPresetValues(const PresetValues& values);
    // The options setPresetValues shows for a preset.
    static void presetOptions(const PresetValues& values, PostArtOptions& options);
    void writePreset(PresetValues& values) const;
    // The panels' settings in the subgroups "PostText", "PostCanvas" and
    // "PostFrame" of the named subgroup of the group.
    void readSettings(const Pelor::SettingsGroupRO& group, const QString& name);
    void writeSettings(Pelor::SettingsGroupRW& group, const QString& name) const;

    PostAdjustUI* adjustPanel() const { return adjustPanel_; }
    PostSignUI* signPanel() const { return signPanel_; }
    PostSurfUI* surfPanel() const { return surfPanel_; }
    PostFrameUI* framePanel() const { return framePanel_; }
    QTabWidget* tabs() const { return tabs_; }
    // The panels show the defaults; the filter is reset (detached).
    void resetOptions();

    // Opens the texture library archive for the result's and the preview's
    // engines; false when it does not open.
    bool openTextureLibrary(const QString& archive);
    bool hasTextureLibrary() const { return libraryOpen_; }
    // The photograph the adjust step lays over the painting (the working
    // image); an empty plane forgets it.
    void setPhoto(const Pelor::DataStorage::PixelPlane& photo);

    // The post-processing filter over the painting and the result pyramid
    // (attached by the window with setImage).
    PostArtFilter& filter() { return filter_; }
    const PostArtFilter& filter() const { return filter_; }
    // Applies the options the panels show to a region of the result
    // through the filter, under the wait cursor. A request that arrives
    // while a run is under way (from an event handled during it) is merged
    // with the others that arrive then and applied in one further run once
    // the run ends. False when a run this call made failed (the steps that
    // worked are shown; the filter keeps the messages).
    bool updateResult(const Pelor::DataStorage::Region& region);

    PostArtEngine& previewEngine() { return *previewEngine_; }

signals:
    void valueChanged();

public slots:
    void Retranslate();
    void my_tabMoved();
    void my_valueChanged();

protected:
    bool event(QEvent* event) override;

private:
    // Moves the tabs into the order of three step codes.
    void orderTabs(const int32_t order[3]);
    void setTabShape();

    PostArtOptions options_;
    PostArtFilter filter_;
    std::unique_ptr<PostArtEngine> previewEngine_;
    bool libraryOpen_ = false;
    bool updating_ = false;
    PostAdjustUI* adjustPanel_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    PostSignUI* signPanel_ = nullptr;
    PostSurfUI* surfPanel_ = nullptr;
    PostFrameUI* framePanel_ = nullptr;
    // The tab pages of the three panels (a panel's parent need not be its
    // page: the window may hold it in a scroll area of the page).
    QWidget* signPage_ = nullptr;
    QWidget* surfPage_ = nullptr;
    QWidget* framePage_ = nullptr;
};
