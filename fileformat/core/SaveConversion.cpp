// The save side of the format interface: the plane-level loss analysis (with
// the kinds of metadata the document carries), the hand-over of the plane to
// the save record, the conversion of the plane to what the format keeps, and
// the compositing of a dropped alpha over white (paper: no ink in CMYK,
// neutral a and b in Lab).
//
// Edge rules: a plane of zero area, or whose chosen depth is not one of the
// four standard element types, is not converted (there is nothing a format
// could write differently); a plane whose colour model changes is always
// transformed (kept as it is when no transform exists), never copied
// channel by channel, into the working profile of the format's model,
// which a file that keeps a profile carries (but for greys read without a
// profile, which go without one); a plane whose profile the file will not carry (the
// format keeps none, or the user leaves it out) is converted to the working
// profile (a grey one to RGB where the format keeps no profile and takes
// RGB, else to the greys of the working RGB), unless its colours are in
// that profile already (a grey one's when its greys are the working RGB's,
// or when it was read from a file without profile and holds the built-in
// grey still): those, and colours that keep their profile, change their
// depth alone (the grey read without a profile also goes without one where
// it stays grey: m_withoutProfile); grey that goes to RGB takes the green
// of its conversion in all three channels (a grey stays R = G = B), as
// they are where its greys are the working RGB's; a transparent alpha the
// file will not hold is composited over white; FlattenAlpha on a plane
// without alpha does nothing. A layered file that leaves its profile out
// takes its raster layers in the working profile (DocumentInWorkingProfile).

#include "fileformat/core/FileFormatBase.h"

#include "cmm/manager/ManagerProfile.h"
#include "cmm/planes/PlaneConversion.h"
#include "cmm/profile/ProfileMatch.h"
#include "cmm/processing/CMMProcessing.h"
#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "document/core/MetaData.h"
#include "document/workspace/DocumentComposite.h"
#include "document/effects/BufferManager.h"
#include "document/effects/ColorOverlay.h"
#include "document/effects/ColorStroke.h"
#include "document/effects/DropShadow.h"
#include "document/effects/Emboss.h"
#include "document/effects/InnerGlow.h"
#include "document/effects/InnerShadow.h"
#include "document/effects/OuterGlow.h"
#include "document/effects/Satin.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/LayerVisitor.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/TextLayer.h"
#include "fileformat/core/FileSaveOptions.h"
#include "fileformat/metadata/MetadataFields.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace Pelor::Document::FileFormat {

namespace {

constexpr int kSaveTile = 64;

template <class T>
bool saveIsOpaque(T value)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return value == 255;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return value == 65535;
    else
        return value == T(1);
}

// v over the channel's value of white paper w at alpha a; for w at the top
// of the range, v a + (1 - a).
template <class T>
T saveComposite(T v, T a, T w)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return T(uint32_t(v) * a / 255u + uint32_t(w) * (255u - a) / 255u);
    else if constexpr (std::is_same_v<T, uint16_t>)
        return T(uint32_t(v) * a / 65535u + uint32_t(w) * (65535u - a) / 65535u);
    else
        return v * a + w * (T(1) - a);
}

// The value of white paper in a colour channel: no ink in C, M, Y and K,
// the neutral middle in Lab's a and b, the top of the range elsewhere.
template <class T>
T paperWhite(int id)
{
    namespace Id = DataStorage::ChannelId;
    if (id >= Id::Cyan && id <= Id::Black)
        return T(0);
    const T top = std::is_floating_point_v<T> ? T(1) : std::numeric_limits<T>::max();
    if (id == Id::A || id == Id::B) {
        if constexpr (std::is_same_v<T, uint8_t>)
            return T(128);
        else if constexpr (std::is_same_v<T, uint16_t>)
            return T(32896); // (0 + 128) x 257
        else
            return T(0.5);
    }
    return top;
}

// Composites every 64 x 64 tile of the colour channels `ids` (alpha last in
// the pixel layout) over white.
template <class T>
void saveFlattenTiles(DataStorage::PixelPlane& plane, const std::vector<int>& ids, int type)
{
    std::vector<T> white;
    for (const int id : ids)
        white.push_back(paperWhite<T>(id));
    std::vector<int> layout = ids;
    layout.push_back(DataStorage::ChannelId::Alpha);
    layout.push_back(-1);
    const DataStorage::PixelFormat format(layout.data(), type);
    const int channels = int(ids.size());
    const int stride = channels + 1;
    const DataStorage::DataChannel* alpha = plane.channel(DataStorage::ChannelId::Alpha);
    const ISize size = plane.size();
    std::vector<T> pixels;
    for (int top = 0; top < size.h; top += kSaveTile)
        for (int left = 0; left < size.w; left += kSaveTile) {
            const IRect rect(left, top, std::min(left + kSaveTile, size.w), std::min(top + kSaveTile, size.h));
            T uniform{};
            const bool isUniform = alpha->isUniform(rect, &uniform);
            if (isUniform && saveIsOpaque(uniform))
                continue;
            const size_t count = size_t(rect.width()) * size_t(rect.height());
            pixels.resize(count * size_t(stride));
            const unsigned rowBytes = unsigned(rect.width() * stride * int(sizeof(T)));
            DataStorage::getData(plane, rect, pixels.data(), rowBytes, format);
            for (size_t i = 0; i < count; ++i) {
                T* px = &pixels[i * size_t(stride)];
                const T a = isUniform ? uniform : px[channels];
                if (saveIsOpaque(a))
                    continue;
                for (int c = 0; c < channels; ++c)
                    px[c] = saveComposite(px[c], a, white[size_t(c)]);
            }
            DataStorage::setData(plane, rect, pixels.data(), rowBytes, format);
        }
}

// The colour manager's working profile of a model (1 grey, 2 RGB, 3 CMYK,
// 4 Lab), or none.
CMM::cProfile::ptr_t workingProfileOf(int model)
{
    auto* manager = DataStorage::cManagerCMM_Profile::Instance();
    return manager ? manager->GetProfile(manager->WorkingProfileName(model)) : CMM::cProfile::ptr_t();
}

// Whether the colours of a plane in this profile are those a reader takes a
// file without profile for, so that dropping the profile changes nothing:
// the working profile's of its kind; for grey, the greys of the working RGB
// profile (readers show grey samples as sRGB's greys, which no grey curve of
// gamma 2.2 or 1.8 gives: the built-in "Gray Gamma 2.2" too is converted).
// The colours are the working profile's as a picture of `elementType`
// samples sees them (CMM::SameColors: a profile an 8-bit picture takes for
// the working one moves 16-bit samples).
bool inWorkingProfile(const CMM::cProfile& profile, int model, int elementType)
{
    const CMM::cProfile::ptr_t working = workingProfileOf(model == 1 ? 2 : model);
    if (!working)
        return false;
    if (model == 1)
        return CMM::ShowsGreysOf(profile, *working);
    return CMM::SameColors(profile, *working, elementType);
}

} // namespace

bool GreyReadWithoutProfile(const MetaData::ptr& metadata, const CMM::cProfile::ptr_t& profile)
{
    const MetaDataSection::ptr& hints = metadata ? metadata->GetSection("/TMP/FileHints") : MetaDataSection::ptr();
    if (!profile || !hints || !hints->GetValue("MissingProfile").toBool())
        return false;
    auto* manager = DataStorage::cManagerCMM_Profile::Instance();
    return manager && manager->GetProfile(DataStorage::cManagerCMM_Profile::DefaultProfileName(1)) == profile;
}

bool HasTransparentAlpha(const DataStorage::PixelPlane& plane)
{
    const DataStorage::DataChannel* alpha = plane.channel(DataStorage::ChannelId::Alpha);
    return alpha && !IsAlphaUniformlyOpaque(*alpha, true);
}

void FlattenAlpha(DataStorage::PixelPlane& plane)
{
    if (!plane.hasChannel(DataStorage::ChannelId::Alpha))
        return;
    DataStorage::ChannelSet present = plane.presentChannels(kDocumentChannels);
    present.remove(DataStorage::ChannelId::Alpha);
    const int type = plane.channelType(DataStorage::ChannelId::Alpha);
    std::vector<int> ids;
    bool oneType = true;
    for (int id = 1; id <= DataStorage::ChannelId::MaxId; ++id)
        if (present.contains(id)) {
            ids.push_back(id);
            oneType = oneType && plane.channelType(id) == type;
        }
    if (oneType && !ids.empty()) {
        switch (type) {
        case DataStorage::ElementType::UInt8:
            saveFlattenTiles<uint8_t>(plane, ids, type);
            break;
        case DataStorage::ElementType::UInt16:
            saveFlattenTiles<uint16_t>(plane, ids, type);
            break;
        case DataStorage::ElementType::Float:
            saveFlattenTiles<float>(plane, ids, type);
            break;
        case DataStorage::ElementType::Double:
            saveFlattenTiles<double>(plane, ids, type);
            break;
        default:
            break;
        }
    }
    plane.removeChannel(DataStorage::ChannelId::Alpha);
}

namespace {

// A "/PELOR" holding only records a PSD read kept for its layers' records
// (the global light): no metadata a user set, nothing another format loses.
bool keptRecordsOnly(const MetaDataSection& section)
{
    return section.Name() == "PELOR" && section.Subsections().empty() && !section.Values().empty() &&
           std::all_of(section.Values().begin(), section.Values().end(),
                       [](const MetaDataSection::Entry& e) { return IsKeptDocumentRecordKey(e.name); });
}

} // namespace

uint32_t metadataFeatures(const MetaData::ptr& metadata)
{
    if (!metadata)
        return 0;
    const MetaDataSection::ptr& root = metadata->Root();
    if (!root || (root->Values().empty() && root->Subsections().empty()))
        return 0;
    QList<QByteArray> names;
    for (const MetaDataSection::ptr& section : root->Subsections())
        if (section && !keptRecordsOnly(*section))
            names.append(section->Name());
    bool known = false;
    for (const char* name : {"EXIF", "IPTC", "XMP"})
        if (names.removeAll(QByteArray(name)) > 0)
            known = true;
    names.removeAll(QByteArray("GPS"));
    names.removeAll(QByteArray("TEXT"));
    names.removeAll(QByteArray("STD"));
    // The author and copyright are looked up by path, whose names compare
    // without regard to case, whether or not the section is spelt "STD".
    if (!known) {
        const MetaDataSection::ptr& standard = metadata->GetSection("/STD");
        known = standard && (standard->HasValue("Author") || standard->HasValue("Copyright"));
    }
    // So are the picture's other texts that writers of EXIF keep: its
    // description, maker and model, the first directory's other texts and
    // a JPEG's comments (under "/TMP", which is otherwise passed over).
    known = known || HoldsTextFields(*metadata);
    // And the orientation of pixels kept as stored (a PNG's, of its eXIf
    // chunk), without which they show unturned.
    known = known || StoredOrientation(*metadata) != 1;
    names.removeAll(QByteArray("TMP"));
    uint32_t features = 0;
    if (!names.isEmpty())
        features |= OtherMetadata;
    if (known)
        features |= ExifIptc;
    return features;
}

void FileFormatBase::LostPlaneFeatures(const DataStorage::PixelPlane& plane, const CMM::cProfile::ptr_t& profile,
                                       const MetaData::ptr& metadata, uint32_t& used, uint32_t& lost)
{
    used = 0;
    lost = 0;
    const int model = colorModelOfChannels(plane.presentChannels(kDocumentChannels));
    const int depth = plane.colorType();
    if (ChooseColorModel(model) != model)
        lost |= LostColorModel;
    if (ChooseDepth(depth) != depth)
        lost |= LostDepth;
    const uint32_t caps = uint32_t(Capabilities());
    if (profile && !(lost & LostColorModel)) {
        used |= Profile;
        if (!(caps & Profile))
            lost |= LostProfile;
    }
    if (HasTransparentAlpha(plane)) {
        used |= Alpha;
        if (!(caps & Alpha))
            lost |= LostAlpha;
    }
    const uint32_t kinds = metadataFeatures(metadata);
    if (kinds & OtherMetadata) {
        used |= OtherMetadata;
        if (!(caps & OtherMetadata))
            lost |= LostOtherMetadata;
    }
    if (kinds & ExifIptc) {
        used |= ExifIptc;
        if (!(caps & ExifIptc))
            lost |= LostExifIptc;
    }
}

CMM::cProfile::ptr_t PlaneProfile(const DataStorage::PixelPlane& plane, const CMM::cProfile::ptr_t& documentProfile)
{
    if (plane.profile())
        return CMM::profileOf(plane.profile());
    return documentProfile && plane.isProfileSuitable(documentProfile) ? documentProfile : CMM::cProfile::ptr_t();
}

void FileFormatBase::SetPlaneForSave(const FileSaveOptionsPtr& options, const DataStorage::PixelPlane& plane,
                                     const CMM::cProfile::ptr_t& profile, const MetaData::ptr& metadata)
{
    if (!options)
        return;
    options->m_plane = plane;
    options->m_plane.setProfile(PlaneProfile(plane, profile));
    options->m_metadata = metadata;
}

void FileFormatBase::ConvertForSave(const FileSaveOptionsPtr& options)
{
    if (!options)
        return;
    const bool untaggedGrey = GreyReadWithoutProfile(options->m_metadata, CMM::profileOf(options->m_plane.profile()));
    ConvertPlaneForSave(*options, options->m_plane);
    // A grey picture read without a profile goes out without one where it
    // stays grey: the built-in grey it holds shows other greys than every
    // reader shows the file's.
    options->m_withoutProfile =
        untaggedGrey && colorModelOfChannels(options->m_plane.presentChannels(kDocumentChannels)) == 1;
    // Transparency that the file will not hold, because the format has no
    // alpha or the user leaves it out, goes as the picture over white: the
    // lost word tells only the second (LostFeatures clears what the format
    // cannot keep in any case).
    const bool alphaKept = (options->m_capabilities & Alpha) && (options->m_usedFeatures & Alpha);
    const bool transparent = HasTransparentAlpha(options->m_plane);
    // A format without alpha loses the transparency whatever the user
    // chose: the save says so, as it says what else it leaves out.
    if (transparent && !(Capabilities() & Alpha))
        m_warnings << QStringLiteral("the transparency is not kept (the %1 writer writes no alpha): the picture is "
                                     "saved over white")
                          .arg(WriterName(Extension()));
    if ((options->m_lostFeatures & LostAlpha) || (!alphaKept && transparent))
        FlattenAlpha(options->m_plane);
}

namespace {

// Whether the plane's colours go out as they are, as a reader takes a file
// without profile: in the working profile already, or a grey picture read
// from a file without one; `elementType` the samples the file gets.
bool shownWithoutProfile(const FileSaveOptionsBase& options, const CMM::cProfile::ptr_t& profile, int model,
                         int elementType)
{
    return profile &&
           (inWorkingProfile(*profile, model, elementType) ||
            (model == 1 && GreyReadWithoutProfile(options.m_metadata, profile)));
}

// A grey plane's greys as the working RGB profile shows them, into the grey
// target, for a file that holds grey without a profile (readers show grey
// samples as that profile's greys): the green of the plane converted to it,
// a neutral's three samples being one. False when there is no transform
// (the profile is the working RGB's grey already: the samples are copied).
bool convertToWorkingGreys(DataStorage::PixelPlane& target, const DataStorage::PixelPlane& source,
                           CMM::cProfile::ptr_t sourceProfile)
{
    DataStorage::PixelPlane rgb(DataStorage::kRgbChannels, target.channelType(DataStorage::ChannelId::Gray),
                                target.size());
    CMM::cProfile::ptr_t working;
    const DataStorage::ProcessingPtr processing = DataStorage::createCMMProcessing(
        source.pixelFormat(DataStorage::kColorChannels), sourceProfile, rgb.pixelFormat(DataStorage::kColorChannels),
        working, DataStorage::sXFormOptions{});
    if (!processing)
        return false;
    DataStorage::processRect(rgb, source, processing.get(), IRect(source.size()), IPoint(0, 0));
    target.swapChannel(DataStorage::ChannelId::Gray, rgb, DataStorage::ChannelId::Green);
    return true;
}

// The greys of a grey plane into the grey channel of `grey` (of the
// target's depth): as they are where they are the working RGB's greys
// already (a picture read without a profile, or one in a profile with
// those greys), else as the working RGB shows them; where no transform
// converts them, as they are in their profile (false).
bool workingGreys(DataStorage::PixelPlane& grey, const DataStorage::PixelPlane& source,
                  const CMM::cProfile::ptr_t& profile, bool asTheyAre)
{
    if (!asTheyAre && convertToWorkingGreys(grey, source, profile))
        return true;
    DataStorage::copyRect(grey, source, DataStorage::ChannelSet(kGrayChannels), IRect(source.size()), IPoint(0, 0));
    return asTheyAre;
}

// Grey into the RGB target in the working RGB profile: each grey's three
// samples one (the green of its conversion, so that a grey stays R = G = B,
// where a conversion of each channel left some a step apart).
bool greysToRgb(DataStorage::PixelPlane& target, const DataStorage::PixelPlane& source,
                const CMM::cProfile::ptr_t& profile, bool asTheyAre)
{
    namespace Id = DataStorage::ChannelId;
    DataStorage::PixelPlane grey(DataStorage::ChannelSet(kGrayChannels), target.channelType(Id::Green),
                                 source.size());
    if (!workingGreys(grey, source, profile, asTheyAre))
        return false;
    for (const int id : {Id::Red, Id::Green, Id::Blue})
        target.setChannel(id, *grey.channel(Id::Gray));
    return true;
}

} // namespace

void FileFormatBase::ConvertPlaneForSave(const FileSaveOptionsBase& options, DataStorage::PixelPlane& source)
{
    const uint32_t caps = options.m_capabilities;
    const uint32_t lost = options.m_lostFeatures;
    const DataStorage::ChannelSet present = source.presentChannels(kDocumentChannels);
    const int model = colorModelOfChannels(present);
    CMM::cProfile::ptr_t sourceProfile = CMM::profileOf(source.profile());
    // A file that keeps no profile, because the format keeps none or the
    // user leaves it out, gets the colours as a reader takes a file without
    // one: in the working profile. The lost word does not tell (LostFeatures
    // clears what the format cannot keep in any case).
    const bool profileKept = (caps & Profile) && (options.m_usedFeatures & Profile);
    const int depth = ChooseDepth(source.colorType());
    const bool asTheyAre = shownWithoutProfile(options, sourceProfile, model, depth);
    const bool profileGoes = !profileKept && sourceProfile && !asTheyAre;
    const bool due = (lost & (LostProfile | LostColorModel | LostDepth)) || ((caps & Profile) && !profileKept) ||
                     profileGoes;
    const ISize size = source.size();
    if (!due || size.w <= 0 || size.h <= 0 || !DataStorage::isStandardElementType(depth))
        return;
    DataStorage::ChannelSet chosen = ChooseChannels(present);
    if (profileGoes && model == 1 && !(caps & Profile)) {
        // Grey in a profile of its own goes to a format without profiles
        // as RGB in the working RGB profile, which every reader assumes for
        // such a file.
        const DataStorage::ChannelSet rgb = ChooseChannels(
            DataStorage::ChannelSet(DataStorage::kRgbChannels.bits() | (present.bits() & kAlphaChannel)));
        if ((rgb.bits() & DataStorage::kColorChannels.bits()) == DataStorage::kRgbChannels.bits())
            chosen = rgb;
    }
    const DataStorage::ChannelSet targetSet = (chosen.bits() & ~kAlphaChannel) | (present.bits() & kAlphaChannel);
    DataStorage::PixelPlane target(targetSet, depth, size);
    const IRect whole(size);
    // Copying keeps the pixels only when the colour channels stay the same;
    // across models the copy would find none of the target's channels and
    // save a blank picture, so the transform runs.
    const bool sameColors =
        (chosen.bits() & DataStorage::kColorChannels.bits()) == (present.bits() & DataStorage::kColorChannels.bits());
    const bool rgbTarget = (chosen.bits() & DataStorage::kColorChannels.bits()) == DataStorage::kRgbChannels.bits();
    if (model == 1 && (rgbTarget || (sameColors && profileGoes))) {
        // Grey to RGB, or grey whose profile the file leaves out: the greys
        // of the working RGB, as they are where they are those already
        // (a picture read without a profile shows them in every reader).
        if (rgbTarget ? !greysToRgb(target, source, sourceProfile, asTheyAre)
                      : !workingGreys(target, source, sourceProfile, false)) {
            // No transform from the profile: the plane stays as it is in
            // it (the format refuses what it cannot take).
            if (rgbTarget)
                return;
            target.setProfile(source.profile());
        } else if (rgbTarget && profileKept && !asTheyAre) {
            // Greys of a profile of their own, converted: the file carries
            // the profile of their RGB (greys read without a profile go
            // without one, as read).
            target.setProfile(workingProfileOf(DataStorage::ColorSpace_RGB));
        }
        if (present.contains(DataStorage::ChannelId::Alpha))
            DataStorage::copyRect(target, source, kAlphaChannel, whole, IPoint(0, 0));
        source.swap(target);
        return;
    }
    // Colours that go out as they are, and colours that keep their profile,
    // change their depth alone; others go to the working profile.
    CMM::cProfile::ptr_t destination = sameColors && (profileKept || asTheyAre) ? sourceProfile : CMM::cProfile::ptr_t();
    DataStorage::ProcessingPtr processing = DataStorage::createCMMProcessing(
        source.pixelFormat(DataStorage::kColorChannels), sourceProfile, target.pixelFormat(DataStorage::kColorChannels),
        destination, DataStorage::sXFormOptions{});
    if (!processing && !sameColors) {
        // No way to the format's model: the plane stays as it is and the
        // format refuses it.
        return;
    }
    if (!processing || (sameColors && profileKept)) {
        DataStorage::copyRect(target, source, present, whole, IPoint(0, 0));
        target.setProfile(source.profile());
    } else {
        DataStorage::processRect(target, source, processing.get(), whole, IPoint(0, 0));
        if (present.contains(DataStorage::ChannelId::Alpha))
            DataStorage::copyRect(target, source, kAlphaChannel, whole, IPoint(0, 0));
        // A file that keeps a profile carries the one its samples are in
        // now, the working profile of the format's model (a CMYK or Lab
        // picture saved as PNG holds sRGB's colours).
        if (profileKept)
            target.setProfile(destination);
    }
    source.swap(target);
}

namespace {

// The ids of a document's layers: raster layers with a plane, and every
// layer whose colours (effects, a shapes layer's fill and stroke, a text
// layer's runs and pixels) go with the pixels.
class LayerIds : public LayerVisitor {
public:
    LayerIds() : LayerVisitor(true, true) {}
    void VisitRasterLayer(RasterLayer& layer) override
    {
        if (layer.GetPlane())
            rasters.push_back(layer.Id());
        else
            VisitLayer(layer);
    }
    void VisitShapesLayer(ShapesLayer& layer) override { shapes.push_back(layer.Id()); }
    void VisitTextLayer(TextLayer& layer) override { texts.push_back(layer.Id()); }
    void VisitLayer(Layer& layer) override
    {
        if (!layer.Effects().empty())
            others.push_back(layer.Id());
    }
    void VisitGroup(LayerGroup& group) override
    {
        if (group.Id() != 0)
            VisitLayer(group);
    }
    std::vector<uint32_t> rasters, shapes, texts, others;
};

// The colours of a text's runs, of the document's profile, into the working
// profile: each run's own colour is set anew over its range. Text without
// an application for its layout is not written editable, and stays so.
bool textInWorkingProfile(QTextDocument& text, const CMM::cProfile::ptr_t& profile)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return true;
    struct Run {
        int from, length;
        QColor colour;
    };
    std::vector<Run> runs;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next())
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (fragment.isValid() && format.hasProperty(QTextFormat::ForegroundBrush))
                runs.push_back({fragment.position(), fragment.length(), format.foreground().color()});
        }
    for (Run& run : runs) {
        DataStorage::ColorExchange colour(DataStorage::ColorSpace_RGB);
        colour.values[0] = float(run.colour.redF());
        colour.values[1] = float(run.colour.greenF());
        colour.values[2] = float(run.colour.blueF());
        colour.values[3] = float(run.colour.alphaF());
        colour.profile = profile;
        if (!ColourInWorkingProfile(colour))
            return false;
        QTextCursor cursor(&text);
        cursor.setPosition(run.from);
        cursor.setPosition(run.from + run.length, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setForeground(QColor::fromRgbF(colour.values[0], colour.values[1], colour.values[2], run.colour.alphaF()));
        cursor.mergeCharFormat(format);
    }
    return true;
}

// Calls `convert` on the colour of an effect of one of the kinds Effects
// (each holding one, params.color); false where it is of none of them.
template <class... Effects, class Convert>
bool convertOneColour(LayerEffect* effect, const Convert& convert)
{
    const auto one = [&](auto* e) {
        if (e)
            convert(e->params.color);
        return e != nullptr;
    };
    return (one(dynamic_cast<Effects*>(effect)) || ...);
}

// The colours of a layer's effects into the working profile.
bool effectsInWorkingProfile(Layer& layer)
{
    bool converted = true;
    const auto convert = [&](DataStorage::ColorExchange& colour) {
        converted = ColourInWorkingProfile(colour) && converted;
    };
    for (LayerEffect::ptr_t& effect : layer.EffectsRW()) {
        if (!effect)
            continue;
        LayerEffect* own = effect.Detach();
        if (convertOneColour<ColorOverlay, ColorStroke, DropShadow, InnerShadow, OuterGlow, InnerGlow, Satin>(own,
                                                                                                          convert))
            continue;
        if (auto* e = dynamic_cast<BaseEmboss*>(own)) {
            convert(e->params.highlightColor);
            convert(e->params.shadowColor);
        }
    }
    return converted;
}

// A layer's plane with its colours in the working profile of their model
// (grey: the working RGB's greys), every other channel as it is; null when
// no transform converts them.
DataStorage::PixelPlane::ptr_t planeInWorkingProfile(const DataStorage::PixelPlane& plane,
                                                     const CMM::cProfile::ptr_t& profile)
{
    const DataStorage::ChannelSet present = plane.presentChannels(kDocumentChannels);
    const DataStorage::ChannelSet colours(present.bits() & DataStorage::kColorChannels.bits());
    const int model = colorModelOfChannels(present);
    const IRect whole(plane.size());
    DataStorage::PixelPlane::ptr_t converted(new DataStorage::PixelPlane(plane));
    if (model == 1) {
        if (!convertToWorkingGreys(*converted, plane, profile))
            return {};
    } else {
        CMM::cProfile::ptr_t source = profile, working;
        const DataStorage::ProcessingPtr processing = DataStorage::createCMMProcessing(
            plane.pixelFormat(colours), source, plane.pixelFormat(colours), working, DataStorage::sXFormOptions{});
        if (!processing)
            return {};
        DataStorage::PixelPlane target(colours, plane.colorType(), plane.size());
        DataStorage::processRect(target, plane, processing.get(), whole, IPoint(0, 0));
        for (int id = 1; id <= DataStorage::ChannelId::MaxId; ++id)
            if (colours.contains(id))
                converted->setChannel(id, *target.channel(id));
    }
    converted->setProfile(DataStorage::PixelPlane::ProfilePtr());
    return converted;
}

} // namespace

bool ColourInWorkingProfile(DataStorage::ColorExchange& colour)
{
    if (colour.profile && colour.colorSpace == DataStorage::ColorSpace_Gray) {
        DataStorage::ColorExchange rgb(DataStorage::ColorSpace_RGB);
        colour.convertToSpaceOf(rgb);
        if (!std::isfinite(rgb.values[1]))
            return false;
        colour.values[0] = std::clamp(rgb.values[1], 0.0f, 1.0f);
        colour.profile.reset();
        return true;
    }
    if (!colour.profile ||
        (colour.colorSpace != DataStorage::ColorSpace_RGB && colour.colorSpace != DataStorage::ColorSpace_CMYK))
        return true;
    DataStorage::ColorExchange working(colour.colorSpace);
    working.extraChannel = colour.extraChannel;
    colour.convertToSpaceOf(working);
    const int channels = colour.colorSpace == DataStorage::ColorSpace_CMYK ? 4 : 3;
    for (int k = 0; k < channels; ++k) {
        if (!std::isfinite(working.values[k]))
            return false;
        working.values[k] = std::clamp(working.values[k], 0.0f, 1.0f);
    }
    working.values[channels] = colour.values[channels];
    working.profile.reset();
    colour = working;
    return true;
}

DocumentData::ptr_t DocumentInWorkingProfile(const DocumentData& document)
{
    const CMM::cProfile::ptr_t& profile = document.Profile();
    const int model = colorModelOfChannels(document.Channels());
    if (!profile || inWorkingProfile(*profile, model, document.ColorType()) ||
        (model == 1 && GreyReadWithoutProfile(document.GetMetaData(), profile)))
        return {};
    LayerIds visitor;
    document.Root()->Accept(visitor);
    DocumentData::ptr_t copy(document.Clone());
    // Every colour the save writes goes with the pixels: the layers' planes,
    // their effects' colours, a shapes layer's fill, gradient and stroke
    // colours with the pixels it shows, and a text layer's run colours
    // with its pixels.
    const auto layerOf = [&](uint32_t id) -> Layer* {
        Layer::ptr_t& slot = copy.Detach()->FindLayerRW(id);
        return slot ? slot.Detach() : nullptr;
    };
    for (const uint32_t id : visitor.rasters) {
        auto* raster = dynamic_cast<RasterLayer*>(layerOf(id));
        if (!raster)
            continue;
        const DataStorage::PixelPlane::ptr_t converted =
            planeInWorkingProfile(*raster->GetPlane(), PlaneProfile(*raster->GetPlane(), profile));
        if (!converted || !effectsInWorkingProfile(*raster))
            return {};
        raster->SetPlane(converted);
    }
    for (const uint32_t id : visitor.shapes) {
        auto* shapes = dynamic_cast<ShapesLayer*>(layerOf(id));
        if (!shapes || !shapes->Data())
            continue;
        ShapesLayer::sDataHolder& data = *shapes->GetDataRW().Detach();
        bool converted = ColourInWorkingProfile(data.fill.color) && ColourInWorkingProfile(data.stroke.color);
        for (DataStorage::GradientData::Point& point : data.fill.gradient.points)
            converted = ColourInWorkingProfile(point.color) && converted;
        if (data.plane && !data.pixelsAsRead) {
            // Shapes drawn from their data are drawn again from the colours
            // converted, as a reader of the file draws them: the pixels of
            // the drawing converted are others wherever a gradient or an
            // edge mixes colours.
            const int type = DataStorage::isStandardElementType(document.ColorType()) ? document.ColorType()
                                                                                       : DataStorage::ElementType::UInt8;
            data.plane = DataStorage::PixelPlane::ptr_t(new DataStorage::PixelPlane(
                DataStorage::ChannelSet((document.Channels().bits() & 0x1FFEu) | 0x2000u), type, ISize()));
            ShapesLayer::Buffers buffers;
            data.Render(document.Size(), buffers, nullptr);
        } else if (data.plane) {
            const DataStorage::PixelPlane::ptr_t plane =
                planeInWorkingProfile(*data.plane, PlaneProfile(*data.plane, profile));
            if (!plane)
                return {};
            data.plane = plane;
        }
        if (!converted || !effectsInWorkingProfile(*shapes))
            return {};
    }
    for (const uint32_t id : visitor.texts) {
        auto* text = dynamic_cast<TextLayer*>(layerOf(id));
        if (!text || !text->Data())
            continue;
        TextLayer::sDataHolder& data = *text->GetDataRW().Detach();
        if (data.document && model == 2 && !textInWorkingProfile(*data.document, profile))
            return {};
        if (data.plane) {
            const DataStorage::PixelPlane::ptr_t plane =
                planeInWorkingProfile(*data.plane, PlaneProfile(*data.plane, profile));
            if (!plane)
                return {};
            data.plane = plane;
        }
        if (!effectsInWorkingProfile(*text))
            return {};
    }
    for (const uint32_t id : visitor.others)
        if (Layer* layer = layerOf(id); layer && !effectsInWorkingProfile(*layer))
            return {};
    copy.Detach()->SetProfile(CMM::cProfile::ptr_t());
    // Its colours are those of a file without a profile, as the document a
    // reader makes of such a file holds them (a grey one's the working
    // RGB's greys): its hints say so.
    MetaData::ptr metadata(copy->GetMetaData() ? copy->GetMetaData()->Clone() : new MetaData());
    metadata->GetSectionRW("/TMP/FileHints").Detach()->SetValue("MissingProfile", true);
    copy.Detach()->SetMetaData(metadata);
    return copy;
}

DataStorage::PixelPlane PictureOfConverted(const DocumentData::ptr_t& converted)
{
    if (!converted)
        return {};
    // The workspace the composite opens takes its documents as it opens any
    // (a profile given where missing): it gets a copy of its own.
    NamedDocumentList list;
    list.documents.push_back(NamedDocument{DocumentData::ptr_t(converted->Clone()), QString()});
    list.current = 0;
    // Without a profile of its own (a picture layer's plane carries none)
    // it is in the one a reader gives a file without a profile.
    DataStorage::PixelPlane picture = DocumentPicture(list);
    if (!picture.profile()) {
        CMM::cProfile::ptr_t working;
        ResolveVirtualProfile(working, colorModelOfChannels(converted->Channels()));
        picture.setProfile(working);
    }
    return picture;
}

} // namespace Pelor::Document::FileFormat
