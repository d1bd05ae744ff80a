#include "filter/postart/signature/SignatureEffect.h"

#include "app/MemoryFailure.h"
#include "cmm/planes/PlaneConversion.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PlaneCopy.h"
#include "filter/ParameterItems.h"
#include "filter/postart/library/LibraryImage.h"
#include "filter/postart/signature/SignatureRender.h"

using namespace Pelor;
using namespace Pelor::DataStorage;

PostSignLook PostSignLook::of(const PostSignOptions& o)
{
    PostSignLook l;
    l.useImage = o.useImage;
    l.fontFamily = o.fontFamily;
    l.bold = o.bold;
    l.italic = o.italic;
    l.underline = o.underline;
    l.fontSize = o.fontSize;
    l.stretch = o.stretch;
    l.textColor = o.textColor;
    l.outlineColor = o.outlineColor;
    l.text = o.text;
    l.outline = o.outline;
    l.outlineSize = o.outlineSize;
    l.imageScale = o.imageScale;
    l.imageTurn = o.imageTurn;
    l.grayscale = o.grayscale;
    l.imageUrl = o.imageUrl;
    return l;
}

bool PostSignLook::serves(const PostSignOptions& o) const
{
    if (useImage != o.useImage)
        return false;
    if (!o.useImage)
        return fontFamily == o.fontFamily && bold == o.bold && italic == o.italic && underline == o.underline &&
               fontSize == o.fontSize && stretch == o.stretch && textColor == o.textColor &&
               outlineColor == o.outlineColor && text == o.text && outline == o.outline &&
               outlineSize == o.outlineSize;
    return imageScale == o.imageScale && imageTurn == o.imageTurn && grayscale == o.grayscale &&
           imageUrl == o.imageUrl;
}

PostSignState::PostSignState()
    : signPlane(PixelFormat::BGRA8(), ISize(0, 0))
{
}

namespace {

const ChannelSet kEveryChannelId(0xFFFFFFFFu);

void moveTo(ProgressData* progress, const StageWeights& weights, const char* name)
{
    if (progress)
        progress->nextStage(weights.share(QString::fromLatin1(name)));
}

// Load, render and convert: afterwards convertedSign holds the signature in
// the target's format and profile. Writes nothing into the target.
bool prepare(PostSignState& state, const PostSignOptions& o, const PixelPlane& target, ProgressData* progress,
             StageWeights& weights)
{
    const bool load = o.useImage && state.pictureUrl != o.imageUrl;
    const bool render = state.signPlane.width() <= 0 || state.signPlane.height() <= 0 || !state.builtLook.serves(o);
    weights.add(QStringLiteral("LoadImage"), load ? 0.1 : 0.0);
    weights.add(QStringLiteral("MakeSign"), render ? 0.4 : 0.0);
    weights.add(QStringLiteral("MakeResult"), 0.5);

    if (load) {
        moveTo(progress, weights, "LoadImage");
        QImage picture;
        if (!loadImageByUrl(nullptr, o.imageUrl, picture, PictureLimits::forPainting(target.size()), &state.failure))
            return false;
        state.picture = picture;
        state.pictureUrl = picture.text(QStringLiteral("Url"));
    }
    if (render) {
        moveTo(progress, weights, "MakeSign");
        state.convertedSign = PixelPlane();
        // A half-rendered plane must not pass for the look it was built
        // from: after a failed or cancelled render the next run renders
        // again.
        const auto forgetSign = [&state] { state.signPlane = PixelPlane(PixelFormat::BGRA8(), ISize(0, 0)); };
        bool rendered = false;
        try {
            rendered = renderSignature(o, state.picture, state.signPlane, progress, &state.failure);
        } catch (...) {
            forgetSign();
            throw;
        }
        if (!rendered) {
            forgetSign();
            return false;
        }
        state.builtLook = PostSignLook::of(o);
    }

    // The target's layout with an alpha channel, in the target's profile.
    PixelFormat format = target.pixelFormat(kEveryChannelId);
    const bool addAlpha = !target.hasChannel(ChannelId::Alpha);
    int alphaType = ElementType::UInt8;
    for (int id = 1; id <= 12; ++id)
        if (target.hasChannel(id)) {
            alphaType = target.channelType(id);
            break;
        }
    const ISize size = state.signPlane.size();
    const PixelPlane& c = state.convertedSign;
    PixelFormat wanted = format;
    if (addAlpha) {
        PixelPlane probe(format, ISize(0, 0));
        probe.addChannel(ChannelId::Alpha, alphaType);
        wanted = probe.pixelFormat(kEveryChannelId);
    }
    if (c.size() == size && c.pixelFormat(kEveryChannelId) == wanted && c.profile() == target.profile())
        return true;
    PixelPlane converted(format, size, target.profile());
    if (addAlpha)
        converted.addChannel(ChannelId::Alpha, alphaType);
    copyConverted(converted, state.signPlane, state.signPlane.rect(), IPoint(0, 0));
    state.convertedSign = converted;
    return true;
}

// Runs one entry of the step, which throws nothing: what `body` returns,
// or false when it throws, with the failure's words (a want of memory as
// "not enough memory") kept in the state for the pipeline to tell.
template <class Body>
bool runStep(PostSignState& state, const char* entry, const Body& body)
{
    state.failure.clear();
    try {
        return body();
    } catch (...) {
        state.failure = QString::fromStdString(describeCurrentFailure().text);
        qCCritical(Filter::panelsLogCategory(), "%s: %s", entry, qUtf8Printable(state.failure));
        return false;
    }
}

} // namespace

bool PostSignMakePreview(PostSignState& state, const PostSignOptions& options, const IPoint& areaTopLeft,
                         const IPoint& areaBottomRight, const ISize& frameSize, PixelPlane& target,
                         ProgressData* progress, IPoint edgeInset)
{
    if (!options.use)
        return true;
    ProgressStage stage(progress);
    return runStep(state, "PostSignMakePreview", [&] {
        StageWeights weights;
        if (!prepare(state, options, target, progress, weights))
            return false;
        moveTo(progress, weights, "MakeResult");
        return composeSignature(options, areaTopLeft, areaBottomRight, frameSize, state.convertedSign, target,
                                progress, edgeInset);
    });
}

bool PostSignMakeResult(PostSignState& state, const PostSignOptions& options, const IPoint& areaTopLeft,
                        const IPoint& areaBottomRight, const PixelPlane& source, PixelPlane& destination,
                        ProgressData* progress, IPoint edgeInset)
{
    const IRect area(areaTopLeft.x, areaTopLeft.y, areaBottomRight.x, areaBottomRight.y);
    auto copyArea = [&] {
        if (&source != &destination)
            copyRect(destination, source, destination.presentChannels(kEveryChannelId), area, areaTopLeft);
    };
    ProgressStage stage(progress);
    return runStep(state, "PostSignMakeResult", [&] {
        if (!options.use) {
            copyArea();
            return true;
        }
        StageWeights weights;
        if (!prepare(state, options, destination, progress, weights))
            return false;
        copyArea();
        moveTo(progress, weights, "MakeResult");
        return composeSignature(options, areaTopLeft, areaBottomRight, source.size(), state.convertedSign,
                                destination, progress, edgeInset);
    });
}
