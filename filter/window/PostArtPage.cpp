#include "filter/window/PostArtPage.h"

#include "app/PelorApplication.h"
#include "datastorage/core/Region.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "document/combiner/BlendModeCatalogue.h"
#include "filter/postart/PostArtLog.h"
#include "filter/postart/PostArtPipeline.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

using namespace Pelor::DataStorage;

namespace {

QString pageText(const char* text)
{
    return QCoreApplication::translate("PostArtPage", text);
}

// Options that do nothing: the record of a pass that did not run.
PostArtOptions unusedPass()
{
    PostArtOptions o;
    o.adjust.method = 2;
    o.adjust.blend = 0;
    o.order[0] = o.order[1] = o.order[2] = 0;
    o.sign.use = o.surf.use = o.frame.enabled = false;
    return o;
}

} // namespace

PostArtPage::PostArtPage(QWidget* parent)
    : QWidget(parent)
    , lastPass_(unusedPass())
    , previewEngine_(std::make_unique<PostArtEngine>(engine_))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("postArtSummary"));
    summary_->setWordWrap(true);
    summary_->setTextFormat(Qt::RichText);
    layout->addWidget(summary_);
    layout->addStretch(1);
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        connect(app, &PelorApplication::languageChanged, this, &PostArtPage::Retranslate);
    Retranslate();
}

PostArtPage::~PostArtPage() = default;

void PostArtPage::Retranslate()
{
    setWindowTitle(pageText("Post processing"));
    showSummary();
}

void PostArtPage::showSummary()
{
    QStringList steps;
    if (options_.adjust.blend > 0)
        steps << pageText("Adjustment: %1, %2 %").arg(Pelor::Document::BlendModeName(options_.adjust.method)).arg(options_.adjust.blend);
    for (int code : options_.order) {
        if (code == 1 && options_.sign.use)
            steps << pageText("Signature");
        if (code == 2 && options_.surf.use)
            steps << pageText("Canvas");
        if (code == 3 && options_.frame.enabled)
            steps << pageText("Frame");
    }
    QString text = QStringLiteral("<p>") +
                   (steps.isEmpty() ? pageText("No post-processing step is in use.")
                                    : pageText("Steps in use, in this order:") + QStringLiteral("<br>&nbsp;&nbsp;") +
                                          steps.join(QStringLiteral("<br>&nbsp;&nbsp;"))) +
                   QStringLiteral("</p><p>") +
                   pageText("The steps come with the parameters the host stored; their panels are not part of "
                            "this version.") +
                   QStringLiteral("</p>");
    if (!libraryOpen_ && options_.isUsed())
        text += QStringLiteral("<p>") + pageText("The texture library is not open: canvas and frame pictures "
                                                 "cannot be loaded.") + QStringLiteral("</p>");
    summary_->setText(text);
}

void PostArtPage::getOptions(PostArtOptions& options) const
{
    options = options_;
}

void PostArtPage::setOptions(const PostArtOptions& options)
{
    options_ = options;
    showSummary();
}

void PostArtPage::setPresetValues(const PresetValues& values)
{
    PostArtOptions o;
    PostArtReadPreset(values, o);
    setOptions(o);
}

void PostArtPage::writePreset(PresetValues& values) const
{
    PostArtWritePreset(values, options_);
}

void PostArtPage::resetOptions()
{
    options_ = PostArtOptions();
    engine_.adjustState.photo = PixelPlane();
    previewEngine_->adjustState.photo = PixelPlane();
    processed_ = PixelPlane();
    showSummary();
}

bool PostArtPage::openTextureLibrary(const QString& archive)
{
    // The preview's engine borrows the result engine's archive model, which
    // stays the same object when it opens an archive: the preview engine is
    // kept, so the preview thread's pointer to it stays valid.
    libraryOpen_ = engine_.openLibrary(archive);
    showSummary();
    return libraryOpen_;
}

void PostArtPage::setPhoto(const PixelPlane& photo)
{
    const PixelPlane adjust = photo.width() > 0 ? postArtAdjustPhoto(photo) : PixelPlane();
    engine_.adjustState.photo = adjust;
    previewEngine_->adjustState.photo = adjust;
}

void PostArtPage::resetLastPass()
{
    lastPass_ = unusedPass();
}

bool PostArtPage::applyToResult(const PixelPlane& painting, DataPyramid& result, const Region& region)
{
    errors_.clear();
    lastPass_ = options_;
    if (!options_.isUsed() || painting.width() <= 0 || painting.height() <= 0) {
        processed_ = PixelPlane();
        result.assign(painting);
        return true;
    }
    if (processed_.size() != painting.size())
        processed_ = painting;
    const Pelor::IRect bounds = region.boundingRect().intersected(painting.rect());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = PostArtMakeResult(engine_, options_, bounds, painting, processed_, nullptr, &errors_);
    QApplication::restoreOverrideCursor();
    if (!ok)
        qCCritical(postArtLogCategory, "Post-processing failed (%s): the result shows the steps that worked",
                   qUtf8Printable(errors_.join(QStringLiteral(", "))));
    result.assign(processed_);
    return ok;
}
