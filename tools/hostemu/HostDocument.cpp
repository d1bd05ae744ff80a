/*
 * Converts pictures between the picture library's pixel planes and a host document, which keeps
 * one plane per colour channel and, with transparency, one more after them. Host samples are 8
 * bits, 16 bits from 0 to 32768, or floats from 0 to 1, and CMYK planes are inverted. A document
 * is laid out from the table of modes, then filled block by block from a picture; an image is
 * first made into such a picture. The way back reads the planes in the same blocks, or shares them
 * where the samples already agree. Other conversions pass through 16-bit values from 0 to 65535.
 * Blocks run at the same time on the job pool, each writing only its own tiles.
 */
#include "tools/hostemu/HostDocument.h"

#include "app/JobsPool.h"
#include "cmm/planes/PlaneConversion.h"
#include "datastorage/planes/PlaneTransfer.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

namespace Pelor::HostEmu {

namespace {

// One row of the mode table. The count of colour planes leaves out transparency, and the sample
// size of 1, 2 or 4 bytes also picks the encoding in putSample and getSample.
struct ModeInfo {
    const char* name;
    int16_t number;
    int colourPlanes;
    int bytesPerSample;
    // The order matters: profileOfModel uses these values as indexes into its list of colour
    // spaces, so a change here has to be made there too.
    enum Model { Grey, RGB, CMYK, Lab } model;
};

// Lookups take the first row that matches, so each name and each number must stand here once.
// Float modes exist for grey and RGB only.
constexpr ModeInfo Modes[] = {
    {"grey8", 1, 1, 1, ModeInfo::Grey},   {"rgb8", 3, 3, 1, ModeInfo::RGB},    {"cmyk8", 4, 4, 1, ModeInfo::CMYK},
    {"lab8", 9, 3, 1, ModeInfo::Lab},     {"grey16", 10, 1, 2, ModeInfo::Grey}, {"rgb16", 11, 3, 2, ModeInfo::RGB},
    {"lab16", 12, 3, 2, ModeInfo::Lab},   {"cmyk16", 13, 4, 2, ModeInfo::CMYK}, {"rgbf", 16, 3, 4, ModeInfo::RGB},
    {"greyf", 17, 1, 4, ModeInfo::Grey},
};

const ModeInfo& modeInfo(const std::string& name)
{
    for (const ModeInfo& m : Modes)
        if (name == m.name)
            return m;
    // An unknown name throws here, while HostDocument::modeNumber answers -1 for it. Callers that
    // only want to ask should use that one.
    throw std::invalid_argument("unknown document mode " + name);
}

const ModeInfo& modeInfo(int16_t number)
{
    for (const ModeInfo& m : Modes)
        if (number == m.number)
            return m;
    throw std::invalid_argument("unknown host mode " + std::to_string(number));
}

// Host samples from a value in 0..65535 and back.
void putSample(unsigned char* at, int bytes, uint32_t v16)
{
    switch (bytes) {
    // 255 * 257 is 65535, so dividing by 257 maps the full range onto a byte, and adding 128
    // rounds to the nearest: 32768 gives 128.
    case 1: {
        *at = static_cast<unsigned char>((v16 + 128) / 257);
        break;
    }
    case 2: {
        // The host's 16-bit white is 32768, not 65535. 65535 becomes 32768 and 32768 becomes
        // 16384, rounded to the nearest.
        const uint16_t h = static_cast<uint16_t>((uint64_t(v16) * 32768 + 32767) / 65535);
        // Copied as bytes because `at` points into a byte buffer and need not be aligned for the
        // sample's type.
        std::memcpy(at, &h, 2);
        break;
    }
    default: {
        const float f = float(v16) / 65535.0f;
        std::memcpy(at, &f, 4);
        break;
    }
    }
}

uint32_t getSample(const unsigned char* at, int bytes)
{
    switch (bytes) {
    case 1:
        return uint32_t(*at) * 257;
    case 2: {
        // A stored value above 32768 counts as 32768, so the result never passes 65535. 16384
        // reads as 32768, which putSample turns back into 16384.
        uint16_t h = 0;
        std::memcpy(&h, at, 2);
        // The nearest 16-bit sample, as the host's is written from one:
        // the two meet again for every host sample.
        return uint32_t((std::min<uint64_t>(h, 32768) * 65535 + 16384) / 32768);
    }
    default: {
        float f = 0;
        std::memcpy(&f, at, 4);
        // Floats may lie outside the range a picture holds: 1.5 reads as 65535 and -0.2 as 0.
        // Without the clamp the conversion to an unsigned number would go wrong.
        f = std::clamp(f, 0.0f, 1.0f);
        return uint32_t(f * 65535.0f + 0.5f);
    }
    }
}

// sRGB to Lab (D50), 16 bits, as a Lab document is made from a picture.
struct ToLab {
    cmsHTRANSFORM handle = nullptr;
    ToLab()
    {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        handle = cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_PERCEPTUAL, 0);
        // The transform does not need the profiles once it is made, so they are closed before the
        // check and are released on failure as well.
        cmsCloseProfile(srgb);
        cmsCloseProfile(lab);
        if (!handle)
            throw std::runtime_error("cannot create the Lab transform");
    }
    ~ToLab() { cmsDeleteTransform(handle); }
};


// Pictures go in and out in blocks of one row of tiles (64 rows) and at most
// 4096 columns, on the job pool: each block writes tiles of its own, and
// what the workers hold at once stays small however wide the picture.
constexpr int kBand = 64;
// A multiple of the 64-sample tile width, as kBand is the tile height. Block edges therefore fall
// on tile edges; with another value two workers could write into one tile.
constexpr int kBlockColumns = 4096;

// `convert` is called from several threads at once and must keep its working buffers to itself. An
// empty size makes no blocks, so it is then not called.
void forEachBlock(const ISize& size, const std::function<void(const IRect&)>& convert)
{
    const int columns = (size.w + kBlockColumns - 1) / kBlockColumns;
    const unsigned blocks = unsigned(columns * ((size.h + kBand - 1) / kBand));
    parallel_for(
        0, blocks,
        [&](unsigned first, unsigned end) {
            for (unsigned b = first; b < end; ++b) {
                // Blocks are numbered row by row. A picture of 5000 x 100 has 2 columns and 4
                // blocks; block 3 starts at (4096, 64) and is cut at the picture's edge to (5000,
                // 100).
                const int left = int(b) % columns * kBlockColumns, top = int(b) / columns * kBand;
                convert(IRect(left, top, std::min(size.w, left + kBlockColumns), std::min(size.h, top + kBand)));
            }
        },
        1, hardware_threads);
}

namespace ChannelId = DataStorage::ChannelId;
using DataStorage::ChannelSet;
using DataStorage::PixelFormat;
using DataStorage::PixelPlane;

} // namespace

int HostDocument::elementType() const
{
    // The library's types for bytes, 16-bit samples and floats. A 16-bit plane still holds the
    // host's 0 to 32768, so its tiles cannot serve as a picture's channel without conversion.
    return bytesPerSample == 1 ? -1 : bytesPerSample == 2 ? -2 : -3;
}

void HostDocument::readPlane(int p, const IRect& rect, void* out, size_t stride) const
{
    // Samples leave in the host's encoding, without conversion. `stride` is the distance between
    // rows in bytes, and a plane number out of range throws from at().
    DataStorage::getData(planes.at(size_t(p)), rect, out, unsigned(stride));
}

void HostDocument::writePlane(int p, const IRect& rect, const void* in, size_t stride)
{
    DataStorage::setData(planes.at(size_t(p)), rect, in, unsigned(stride));
}

void HostDocument::sampleBytes(int p, int x, int y, void* out) const
{
    // The tile arithmetic would not notice such a position: in a document 100 wide, x = 110 still
    // falls inside the second tile.
    if (x < 0 || y < 0 || x >= width || y >= height)
        throw std::out_of_range("HostDocument: a sample outside the document");
    const DataStorage::DataChannel& c = planes.at(size_t(p));
    const DataStorage::DataChannel::TileReadOnly tile(&c, c.tileNumber(x >> 6, y >> 6));
    // Tiles are 64 x 64 samples, row by row. The sample at (70, 3) is in tile (1, 0) at index 3 *
    // 64 + 6 = 198, which is byte 396 with 2-byte samples.
    std::memcpy(out, static_cast<const unsigned char*>(tile.data()) + size_t((y & 63) * 64 + (x & 63)) * bytesPerSample,
                size_t(bytesPerSample));
}

void HostDocument::setSampleBytes(int p, int x, int y, const void* in)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        throw std::out_of_range("HostDocument: a sample outside the document");
    // One sample: the tile's uniformity is left for the next query to find.
    DataStorage::DataChannel& c = planes.at(size_t(p));
    const DataStorage::DataChannel::TileReadWrite tile(&c, c.tileNumber(x >> 6, y >> 6), 0);
    std::memcpy(static_cast<unsigned char*>(tile.data()) + size_t((y & 63) * 64 + (x & 63)) * bytesPerSample, in,
                size_t(bytesPerSample));
}

int16_t HostDocument::modeNumber(const std::string& modeName)
{
    for (const ModeInfo& m : Modes)
        if (modeName == m.name)
            return m.number;
    return -1;
}

std::vector<std::string> HostDocument::modeNames()
{
    std::vector<std::string> names;
    for (const ModeInfo& m : Modes)
        names.push_back(m.name);
    return names;
}

HostDocument HostDocument::blank(const std::string& modeName, int width, int height, bool transparency)
{
    // An unknown mode name throws here, before any plane is made.
    const ModeInfo& m = modeInfo(modeName);
    HostDocument d;
    d.mode = m.number;
    d.width = width;
    d.height = height;
    d.colourPlanes = m.colourPlanes;
    d.transparency = transparency;
    // Zero samples are black in grey and RGB but full ink in CMYK, whose planes are inverted, and
    // a transparency plane of zeros is fully transparent. Callers that want white have to fill the
    // planes.
    d.bytesPerSample = m.bytesPerSample;
    // Copies of one blank channel: they share its zero tiles.
    d.planes.assign(size_t(m.colourPlanes + (transparency ? 1 : 0)),
                    DataStorage::DataChannel(ISize(width, height), d.elementType()));
    return d;
}

namespace {

// The colour channels of a mode's model in the picture library.
ChannelSet modelChannels(ModeInfo::Model model)
{
    // Channels and host planes are matched by position, the first channel with plane 0, so the
    // sets have to follow the host's plane order.
    switch (model) {
    case ModeInfo::Grey:
        return ChannelSet::of({ChannelId::Gray});
    case ModeInfo::RGB:
        return ChannelSet::of({ChannelId::Red, ChannelId::Green, ChannelId::Blue});
    case ModeInfo::CMYK:
        return ChannelSet::of({ChannelId::Cyan, ChannelId::Magenta, ChannelId::Yellow, ChannelId::Black});
    case ModeInfo::Lab:
        break;
    }
    return ChannelSet::of({ChannelId::L, ChannelId::A, ChannelId::B});
}

// Whether the profile is one of the mode's colour model.
bool profileOfModel(const PixelPlane::ProfilePtr& profile, ModeInfo::Model model)
{
    // In the order of ModeInfo::Model, which indexes the list below. Signatures have four
    // characters, hence the space after "RGB" and "Lab".
    const uint32_t spaces[] = {DataStorage::colorSpaceSignature("GRAY"), DataStorage::colorSpaceSignature("RGB "),
                               DataStorage::colorSpaceSignature("CMYK"), DataStorage::colorSpaceSignature("Lab ")};
    return profile && profile->colorSpace == spaces[model];
}

} // namespace

HostDocument HostDocument::fromPicture(const PixelPlane& input, const std::string& modeName, bool transparency,
                                       const PixelPlane::ProfilePtr& profile, bool srgbGreys)
{
    // The colours take one of three ways: straight into a profile of the mode's model, for Lab
    // through sRGB into the Lab profile, or through sRGB and the formulas below. A profile of
    // another model is passed over and the third way is taken.
    const ModeInfo& m = modeInfo(modeName);
    HostDocument d = blank(modeName, input.width(), input.height(), transparency);
    const int bytes = m.bytesPerSample;
    // Grey samples that are sRGB's greys are an sRGB picture of three equal
    // channels (the grey channel shared, nothing copied).
    PixelPlane greys;
    if (srgbGreys && input.hasChannel(ChannelId::Gray)) {
        // This plane gets no profile, which is what makes copyConverted read the three equal
        // channels as sRGB. The input's own grey profile is left out on purpose of the flag.
        greys = PixelPlane(ChannelSet(), input.colorType(), input.size());
        for (const int id : {ChannelId::Red, ChannelId::Green, ChannelId::Blue})
            greys.setChannel(id, *input.channel(ChannelId::Gray));
        if (input.hasChannel(ChannelId::Alpha))
            greys.setChannel(ChannelId::Alpha, *input.channel(ChannelId::Alpha));
    }
    // An empty size means that no grey picture was built above, so the input itself is read.
    const PixelPlane& picture = greys.size().isEmpty() ? input : greys;
    // Into the document's profile: the picture converted into the mode's
    // channels there, taken as they are.
    const bool inProfile = m.model != ModeInfo::Lab && profileOfModel(profile, m.model);
    // A Lab document in a profile of its own (its encoding of L*a*b*) holds
    // the picture converted into that profile, laid on white first where it
    // is opaque, as the other models are: the program reads its samples
    // through the profile.
    const bool labInProfile = m.model == ModeInfo::Lab && profileOfModel(profile, m.model);
    const ChannelSet target = inProfile ? modelChannels(m.model) : ChannelSet(0x1C);
    const int targetCount = target.count();
    const PixelFormat colour(target, -2), opacity({ChannelId::Alpha}, -2);
    // An opaque document of a picture with alpha holds the picture laid on
    // white: a transparent pixel's stored colour is no colour of the picture.
    const bool hasAlpha = !picture.presentChannels(ChannelSet::of({ChannelId::Alpha})).isEmpty();
    const bool onWhite = hasAlpha && !d.transparency;
    forEachBlock(ISize(d.width, d.height), [&](const IRect& block) {
        const int w = block.width(), rows = block.height();
        // Each block has a transform of its own, so no two workers share a handle, and it is freed
        // when the block ends.
        std::unique_ptr<ToLab> toLab;
        if (m.model == ModeInfo::Lab && !labInProfile)
            toLab = std::make_unique<ToLab>();
        const size_t n = size_t(targetCount);
        // Alpha starts opaque, so a picture without an alpha channel fills a transparency plane
        // with full opacity.
        std::vector<uint16_t> rgb(size_t(w) * n * size_t(rows)), alpha(size_t(w) * size_t(rows), 65535);
        std::vector<uint16_t> labRow(size_t(w) * 3);
        std::vector<std::vector<unsigned char>> out(d.planes.size(),
                                                    std::vector<unsigned char>(size_t(w) * size_t(rows) * bytes));
        // The block in sRGB, 16 bits (a plane without a profile is in sRGB),
        // or in the document's profile.
        PixelPlane srgb(target, -2, block.size(), inProfile ? profile : PixelPlane::ProfilePtr());
        copyConverted(srgb, picture, block, IPoint(0, 0));
        DataStorage::getData(srgb, srgb.rect(), rgb.data(), unsigned(size_t(w) * n * 2), colour);
        if (hasAlpha)
            DataStorage::getData(picture, block, alpha.data(), unsigned(w * 2), opacity);
        // Paper white: the top of grey and RGB, no ink.
        const bool inks = inProfile && m.model == ModeInfo::CMYK;
        if (onWhite)
            for (size_t i = 0; i < alpha.size(); ++i)
                for (size_t c = 0; c < n; ++c) {
                    // Over white, black at alpha 32768 becomes 0 + 65535 - 32768 = 32767. Inks
                    // only fade, full ink becoming 32768. The product of two 16-bit values just
                    // fits 32 bits, and the sum cannot pass 65535.
                    uint16_t& v = rgb[n * i + c];
                    v = inks ? uint16_t(uint32_t(v) * alpha[i] / 65535)
                             : uint16_t(uint32_t(v) * alpha[i] / 65535 + 65535 - alpha[i]);
                }
        if (labInProfile) {
            // The colours go back into a plane because `srgb` still holds them as they were before
            // being laid on white. The Lab samples then replace them in `rgb`, which has room
            // since both sets have three channels.
            PixelPlane onPaper(target, -2, block.size());
            DataStorage::setData(onPaper, onPaper.rect(), rgb.data(), unsigned(size_t(w) * n * 2), colour);
            PixelPlane lab(modelChannels(ModeInfo::Lab), -2, block.size(), profile);
            copyConverted(lab, onPaper, onPaper.rect(), IPoint(0, 0));
            DataStorage::getData(lab, lab.rect(), rgb.data(), unsigned(size_t(w) * n * 2),
                                 PixelFormat(modelChannels(ModeInfo::Lab), -2));
        }
        for (int y = 0; y < rows; ++y) {
            const uint16_t* px = rgb.data() + size_t(y) * size_t(w) * n;
            auto at = [&](int p, int x) { return out[size_t(p)].data() + (size_t(y) * size_t(w) + size_t(x)) * bytes; };
            for (int x = 0; x < w; ++x) {
                // These samples are already in the mode's own channels, so the pixel ends here and
                // the formulas for sRGB values below are skipped.
                if (inProfile) {
                    // The samples in the document's profile; the host keeps
                    // CMYK planes inverted (0 is full ink).
                    for (int c = 0; c < targetCount; ++c) {
                        const uint32_t v = px[n * size_t(x) + size_t(c)];
                        putSample(at(c, x), bytes, inks ? 65535 - v : v);
                    }
                    if (d.transparency)
                        putSample(at(d.colourPlanes, x), bytes, alpha[size_t(y) * size_t(w) + size_t(x)]);
                    continue;
                }
                const uint32_t r = px[3 * x], g = px[3 * x + 1], b = px[3 * x + 2];
                switch (m.model) {
                case ModeInfo::Grey:
                    // The weights add up to 32, so white stays 65535 and equal channels keep their
                    // value. Pure red gives 65535 * 11 / 32 = 22527.
                    putSample(at(0, x), bytes, (r * 11 + g * 16 + b * 5) / 32);
                    break;
                case ModeInfo::RGB:
                    putSample(at(0, x), bytes, r);
                    putSample(at(1, x), bytes, g);
                    putSample(at(2, x), bytes, b);
                    break;
                case ModeInfo::CMYK: {
                    // Inks from RGB; the host keeps CMYK planes inverted (0 is full ink).
                    const uint32_t c = 65535 - r, mg = 65535 - g, ye = 65535 - b;
                    // Black takes the part all three inks share. For r = g = b = 16384 each ink is
                    // 49151 and so is k: the colour planes hold 65535, no ink, and the black plane
                    // 16384.
                    const uint32_t k = std::min({c, mg, ye});
                    putSample(at(0, x), bytes, 65535 - (c - k));
                    putSample(at(1, x), bytes, 65535 - (mg - k));
                    putSample(at(2, x), bytes, 65535 - (ye - k));
                    putSample(at(3, x), bytes, 65535 - k);
                    break;
                }
                // Lab colours are written after this loop, a whole row at a time. Only the
                // transparency sample is stored for the pixel here.
                case ModeInfo::Lab:
                    break;
                }
                if (d.transparency)
                    putSample(at(d.colourPlanes, x), bytes, alpha[size_t(y) * size_t(w) + size_t(x)]);
            }
            if (toLab) {
                cmsDoTransform(toLab->handle, px, labRow.data(), cmsUInt32Number(w));
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 3; ++c)
                        putSample(at(c, x), bytes, labRow[3 * size_t(x) + size_t(c)]);
            } else if (labInProfile) {
                // With a Lab profile the row already holds Lab samples, put there before the loop
                // over the rows, so they only need the host's encoding.
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 3; ++c)
                        putSample(at(c, x), bytes, px[3 * size_t(x) + size_t(c)]);
            }
        }
        // Several blocks write to the same plane at once. That works because their edges are tile
        // edges and the planes themselves were laid out by blank() beforehand.
        for (int p = 0; p < d.planeCount(); ++p)
            DataStorage::setData(d.planes[size_t(p)], block, out[size_t(p)].data(), unsigned(size_t(w) * bytes),
                                 DataStorage::CopyThreads::Caller);
    });
    return d;
}

HostDocument HostDocument::fromImage(const QImage& image, const std::string& modeName, bool keepAlpha,
                                     const PixelPlane::ProfilePtr& profile)
{
    // The 16-bit form has colour not multiplied by alpha, and an alpha channel even when the image
    // had none; that one is opaque.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA64);
    PixelPlane picture(ChannelSet::of({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}), -2,
                       ISize(rgba.width(), rgba.height()));
    // Rows are copied in bands of one tile row. Within the image they lie bytesPerLine() apart, so
    // one pointer serves a whole band.
    for (int top = 0; top < rgba.height(); top += kBand) {
        const int rows = std::min(kBand, rgba.height() - top);
        DataStorage::setData(picture, IRect(0, top, rgba.width(), top + rows), rgba.constScanLine(top),
                             unsigned(rgba.bytesPerLine()), PixelFormat(picture.presentChannels(0x201C), -2));
    }
    // A transparency plane is made only when some pixel is not opaque. If keepAlpha is false,
    // fromPicture lays the picture on white, which leaves opaque pixels unchanged.
    const bool transparent = image.hasAlphaChannel() &&
                             !DataStorage::IsAlphaUniformlyOpaque(*picture.channel(ChannelId::Alpha), false);
    return fromPicture(picture, modeName, keepAlpha && transparent, profile);
}

PixelPlane HostDocument::toPicture(const PixelPlane::ProfilePtr& profile) const
{
    // Throws when the document's mode number is not in the table, as in one that was never given a
    // mode.
    const ModeInfo& m = modeInfo(mode);
    const bool grey = m.model == ModeInfo::Grey;
    // 8-bit documents give 8-bit pictures. 16-bit and float ones both give 16 bits, so floats are
    // cut to 0..1 and lose their finer steps.
    const int type = bytesPerSample == 1 ? -1 : -2;
    ChannelSet channels = modelChannels(m.model);
    if (transparency)
        channels.insert(ChannelId::Alpha);
    const PixelFormat format(channels, type);
    const int n = format.count();
    // The samples are kept and take the document's profile when it is one
    // of their colour model.
    const bool profiled = profileOfModel(profile, m.model);
    PixelPlane picture(channels, type, ISize(width, height), profiled ? profile : PixelPlane::ProfilePtr());
    // 8-bit grey and RGB planes hold the picture's samples as they are: they
    // become its channels, their tiles shared, nothing copied.
    if (bytesPerSample == 1 && (grey || m.model == ModeInfo::RGB)) {
        // A grey document has one colour plane, so the loop uses only the first entry. 8-bit CMYK
        // cannot take this way because its planes are inverted.
        const int colours[3] = {grey ? ChannelId::Gray : ChannelId::Red, ChannelId::Green, ChannelId::Blue};
        for (int p = 0; p < colourPlanes; ++p)
            picture.setChannel(colours[p], planes.at(size_t(p)));
        if (transparency)
            picture.setChannel(ChannelId::Alpha, planes.at(size_t(colourPlanes)));
        return picture;
    }
    forEachBlock(ISize(width, height), [&](const IRect& block) {
        const int w = block.width(), rows = block.height();
        std::vector<std::vector<unsigned char>> in(planes.size(),
                                                   std::vector<unsigned char>(size_t(w) * size_t(rows) * bytesPerSample));
        std::vector<uint16_t> values(size_t(w) * size_t(rows) * size_t(n));
        for (int p = 0; p < planeCount(); ++p)
            DataStorage::getData(planes[size_t(p)], block, in[size_t(p)].data(), unsigned(size_t(w) * bytesPerSample),
                                 DataStorage::CopyThreads::Caller);
        for (int y = 0; y < rows; ++y) {
            // Samples are interleaved in the order `format` expects, n to a pixel, with the
            // colours first and alpha, if there is one, last.
            uint16_t* px = values.data() + size_t(y) * size_t(w) * size_t(n);
            for (int x = 0; x < w; ++x) {
                const auto sample = [&](int p) {
                    return getSample(in[size_t(p)].data() + (size_t(y) * size_t(w) + size_t(x)) * bytesPerSample,
                                     bytesPerSample);
                };
                uint16_t* o = px + size_t(x) * size_t(n);
                // The host keeps CMYK planes inverted (0 is full ink); the
                // picture holds the inks.
                for (int p = 0; p < colourPlanes; ++p)
                    o[p] = uint16_t(m.model == ModeInfo::CMYK ? 65535 - sample(p) : sample(p));
                if (transparency)
                    o[colourPlanes] = uint16_t(sample(colourPlanes));
            }
        }
        // Only 8-bit CMYK and Lab get here with bytes. The way through 16 bits loses nothing: a
        // CMYK byte of 200 becomes 51400, inverted 14135, and that is 55 again, or 255 - 200.
        if (type == -1) {
            std::vector<uint8_t> eight(values.size());
            for (size_t i = 0; i < values.size(); ++i)
                eight[i] = uint8_t((uint32_t(values[i]) + 128) / 257);
            DataStorage::setData(picture, block, eight.data(), unsigned(w * n), format);
        } else {
            DataStorage::setData(picture, block, values.data(), unsigned(w * n * 2), format);
        }
    });
    return picture;
}

bool HostDocument::operator==(const HostDocument& other) const
{
    // The layouts are compared first, since the loop below reads both documents with the same
    // stride, bands and plane numbers.
    if (mode != other.mode || width != other.width || height != other.height || colourPlanes != other.colourPlanes ||
        transparency != other.transparency || bytesPerSample != other.bytesPerSample ||
        planes.size() != other.planes.size())
        return false;
    const size_t stride = size_t(width) * size_t(bytesPerSample);
    std::vector<unsigned char> a(stride * kBand), b(stride * kBand);
    for (int p = 0; p < planeCount(); ++p)
        for (int top = 0; top < height; top += kBand) {
            const IRect band(0, top, width, std::min(height, top + kBand));
            readPlane(p, band, a.data(), stride);
            other.readPlane(p, band, b.data(), stride);
            // Only the rows of this band count: with a height of 100 the second band has 36, and
            // the buffers still hold rows of the first after them. The comparison is by bytes, so
            // floats of 0 and -0 differ.
            if (std::memcmp(a.data(), b.data(), stride * size_t(band.height())) != 0)
                return false;
        }
    return true;
}

} // namespace Pelor::HostEmu
