#pragma once

// The post-processing tab of the painting window while its option panels
// are not built: it keeps the post-processing options the window was given
// (stored by the host or carried by a preset), lists the steps they use,
// and runs them over the result and, on the preview thread's own engine,
// over the preview, with the texture library it opened. It has no controls,
// so it never reports a change.

#include "datastorage/planes/PixelPlane.h"
#include "filter/postart/PostArtEngine.h"
#include "filter/postart/PostArtOptions.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
struct PresetValues;

namespace Pelor::DataStorage {
class DataPyramid;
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
    void writePreset(PresetValues& values) const;
    // Both option sets back to their defaults, no photograph.
    void resetOptions();

    // Opens the texture library archive for the result's and the preview's
    // engines; false when it does not open.
    bool openTextureLibrary(const QString& archive);
    bool hasTextureLibrary() const { return libraryOpen_; }
    // The photograph the adjust step lays over the painting (the working
    // image); an empty plane forgets it.
    void setPhoto(const Pelor::DataStorage::PixelPlane& photo);

    // The result post-processed from the painting over the region: the
    // painting stays as the style made it, the result pyramid shows the
    // processed picture. False when a step failed (the steps that worked
    // are shown, the errors logged and kept for the caller).
    bool applyToResult(const Pelor::DataStorage::PixelPlane& painting, Pelor::DataStorage::DataPyramid& result,
                       const Pelor::DataStorage::Region& region);
    const QStringList& lastErrors() const { return errors_; }
    // The options of the last pass; one not in use after a reset.
    const PostArtOptions& lastPass() const { return lastPass_; }
    void resetLastPass();

    PostArtEngine& previewEngine() { return *previewEngine_; }

signals:
    void valueChanged();

public slots:
    void Retranslate();

private:
    void showSummary();

    PostArtOptions options_;
    PostArtOptions lastPass_;
    PostArtEngine engine_;
    std::unique_ptr<PostArtEngine> previewEngine_;
    Pelor::DataStorage::PixelPlane processed_;
    QStringList errors_;
    bool libraryOpen_ = false;
    QLabel* summary_ = nullptr;
};
