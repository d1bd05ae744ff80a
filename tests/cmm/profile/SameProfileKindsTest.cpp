// One profile met as two objects, over the kinds of profiles a picture
// carries (matrix RGB, grey of one curve, CMYK tables, Lab, RGB tables) and
// the ways it arrives twice: the same bytes read twice, embedded by another
// program under another header (date, flags, intent, a fresh identifier),
// under another minor version and CMM without an identifier (Little CMS
// asks only whether a profile is of version 4), saved again by Little CMS under another description, and written by this
// engine itself under another rendering intent. No conversion is made between them, so a plane keeps its samples
// byte for byte. Profiles that differ only slightly (one table entry, one
// curve entry, a colorant) are two, and Little CMS, the judge, sees their
// colours differ.

#include "cmm/processing/CMMProcessing.h"
#include "cmm/profile/Profile.h"
#include "cmm/profile/ProfileMatch.h"
#include "tests/cmm/common/Lcms.h"
#include "tests/cmm/common/TestProfiles.h"
#include "tests/common/EmbeddedProfiles.h"

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace SameProfileKindsTestFile {

using namespace Pelor::CMM;
using namespace Pelor::CMM::Test;
using namespace Pelor::DataStorage;
using Pelor::Test::iccTagOffset;
using Pelor::Test::profileOfBytes;

namespace {

// As another program embeds a profile: another date, flags, rendering
// intent and creator, and (version 4) an identifier of its own.
QByteArray otherHeader(QByteArray bytes)
{
    bytes.replace(24, 4, "\x07\xea\0\x01", 4);
    bytes.replace(44, 4, "\0\0\0\1", 4);
    bytes.replace(64, 4, "\0\0\0\1", 4);
    bytes.replace(80, 4, "ZZZZ", 4);
    if (uint8_t(bytes[8]) >= 4) {
        LcmsProfile p = lcmsOpen(bytes);
        if (p && cmsMD5computeID(p.get())) {
            cmsUInt8Number id[16];
            cmsGetHeaderProfileID(p.get(), id);
            bytes.replace(84, 16, reinterpret_cast<const char*>(id), 16);
        }
    }
    return bytes;
}

// As a program of another minor version of the format writes it: the
// version 2.1 or 4.3 header saying 2.4 or 4.2, another CMM, and no profile
// identifier.
QByteArray otherMinorVersion(QByteArray bytes)
{
    bytes[9] = char(uint8_t(bytes[9]) == 0x40 ? 0x20 : 0x40);
    bytes.replace(4, 4, "ZZZZ", 4);
    bytes.replace(84, 16, QByteArray(16, '\0'));
    return bytes;
}

// Saved again by Little CMS under another description.
QByteArray lcmsRenamed(const QByteArray& bytes)
{
    LcmsProfile p = lcmsOpen(bytes);
    if (!p)
        return {};
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", "The same colours under another name");
    cmsWriteTag(p.get(), cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    return saveLcms(p.get());
}

// Written by this engine under another rendering intent (as the readers
// give a picture's intent to the profile it embeds).
QByteArray ourWriting(const QByteArray& bytes)
{
    const cProfile::ptr_t p = profileOfBytes(bytes);
    if (!p)
        return {};
    p->SetIntent(p->renderingIntent == 1 ? 0 : 1);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    return p->SaveToDevice(&buffer) ? out : QByteArray();
}

// The bytes with the middle entry of a table tag's grid raised by `by`
// steps of its precision (lut8, lut16 and lutAtoB tags): a node in the
// middle of the colour space, which the judge's grid samples.
QByteArray tableEntryRaised(QByteArray bytes, const char* signature, int by)
{
    const int tag = iccTagOffset(bytes, signature);
    const auto word32 = [&](int at) { return int(qFromBigEndian<quint32>(bytes.constData() + at)); };
    const auto word16 = [&](int at) { return int(qFromBigEndian<quint16>(bytes.constData() + at)); };
    const QByteArray type = bytes.mid(tag, 4);
    const int inputs = uint8_t(bytes[tag + 8]), outputs = uint8_t(bytes[tag + 9]);
    int grid = 0, points = 0, precision = 0;
    if (type == "mft1" || type == "mft2") {
        points = uint8_t(bytes[tag + 10]);
        precision = type == "mft1" ? 1 : 2;
        grid = tag + 48 + (type == "mft1" ? 256 * inputs : 4 + 2 * inputs * word16(tag + 48));
    } else if (type == "mAB ") {
        const int clut = tag + word32(tag + 24);
        points = uint8_t(bytes[clut]);
        precision = uint8_t(bytes[clut + 16]);
        grid = clut + 20;
    }
    int node = 0;
    for (int i = 0; i < inputs; ++i)
        node = node * points + (points - 1) / 2;
    const int at = grid + node * outputs * precision;
    if (precision == 1) {
        bytes[at] = char(std::min(255, int(uint8_t(bytes[at])) + by));
    } else {
        const int v = std::min(65535, word16(at) + by * 257);
        bytes[at] = char(v >> 8);
        bytes[at + 1] = char(v);
    }
    return bytes;
}

// A curve tag's entry raised by `by` (a 'curv' of entries).
QByteArray curveEntryRaised(QByteArray bytes, const char* signature, int entry, int by)
{
    const int at = iccTagOffset(bytes, signature) + 12 + 2 * entry;
    const int v = std::min(65535, int(qFromBigEndian<quint16>(bytes.constData() + at)) + by);
    bytes[at] = char(v >> 8);
    bytes[at + 1] = char(v);
    return bytes;
}

// A colorant's X raised by 1e-3.
QByteArray colorantMoved(QByteArray bytes, const char* signature)
{
    const int at = iccTagOffset(bytes, signature) + 8;
    qToBigEndian<quint32>(qFromBigEndian<quint32>(bytes.constData() + at) + 66, bytes.data() + at);
    return bytes;
}

struct Kind {
    const char* what;
    QByteArray bytes;
    int channels;
    cmsUInt32Number lcmsFormat;
    PixelFormat format;
    // A change that makes another profile of nearly the same colours.
    std::function<QByteArray(const QByteArray&)> slightly;
};

PixelFormat format16(std::initializer_list<int> ids)
{
    return PixelFormat(ids, ElementType::UInt16);
}

std::vector<Kind> kinds()
{
    const auto gs = [](const char* name) { return readAll(systemProfile(name)); };
    const PixelFormat rgb = format16({ChannelId::Red, ChannelId::Green, ChannelId::Blue});
    const PixelFormat cmyk = format16({ChannelId::Cyan, ChannelId::Magenta, ChannelId::Yellow, ChannelId::Black});
    const PixelFormat lab = format16({ChannelId::L, ChannelId::A, ChannelId::B});
    const PixelFormat grey = format16({ChannelId::Gray});
    return {
        {"matrix RGB (Adobe RGB of colord)", gs("colord/AdobeRGB1998.icc"), 3, TYPE_RGB_16, rgb,
         [](const QByteArray& b) { return colorantMoved(b, "rXYZ"); }},
        {"matrix RGB of version 4 (Ghostscript's ps_rgb)", gs("ghostscript/ps_rgb.icc"), 3, TYPE_RGB_16, rgb,
         [](const QByteArray& b) { return colorantMoved(b, "gXYZ"); }},
        {"grey of one curve (Ghostscript's default_gray)", gs("ghostscript/default_gray.icc"), 1, TYPE_GRAY_16, grey,
         [](const QByteArray& b) { return curveEntryRaised(b, "kTRC", 300, 300); }},
        {"CMYK tables of version 4 (Ghostscript's ps_cmyk)", gs("ghostscript/ps_cmyk.icc"), 4, TYPE_CMYK_16, cmyk,
         [](const QByteArray& b) { return tableEntryRaised(b, "A2B0", 8); }},
        {"CMYK tables of version 2 (Ghostscript's default_cmyk)", gs("ghostscript/default_cmyk.icc"), 4, TYPE_CMYK_16,
         cmyk, [](const QByteArray& b) { return tableEntryRaised(b, "A2B0", 8); }},
        {"CMYK tables of Little CMS, version 4", makeCmykProfile(4.3), 4, TYPE_CMYK_16, cmyk,
         [](const QByteArray& b) { return tableEntryRaised(b, "A2B0", 8); }},
        {"Lab (Ghostscript's lab)", gs("ghostscript/lab.icc"), 3, TYPE_Lab_16, lab,
         [](const QByteArray& b) { return tableEntryRaised(b, "A2B0", 8); }},
        {"Lab identity of Little CMS, version 2", makeLabProfile(2.1), 3, TYPE_Lab_16, lab, {}},
        {"RGB tables of version 2", makeRgbTableProfile(2.1), 3, TYPE_RGB_16, rgb,
         [](const QByteArray& b) { return tableEntryRaised(b, "A2B0", 8); }},
        {"RGB tables of version 4", makeRgbTableProfile(4.3), 3, TYPE_RGB_16, rgb,
         [](const QByteArray& b) { return tableEntryRaised(b, "A2B0", 8); }},
    };
}

// Samples of every channel over a grid of 17 a side (the nodes of tables of
// 5, 9 and 17 points), 16-bit.
std::vector<uint16_t> gridSamples(int channels)
{
    const int steps = channels == 1 ? 4096 : 17;
    const int step = 65535 / (steps - 1);
    int total = 1;
    for (int c = 0; c < channels; ++c)
        total *= steps;
    std::vector<uint16_t> out;
    for (int i = 0; i < total; ++i)
        for (int c = 0, n = i; c < channels; ++c, n /= steps)
            out.push_back(uint16_t(std::min(65535, (n % steps) * step)));
    return out;
}

// Little CMS's Lab colours of the samples through the profile (to Lab D50,
// perceptual: through the tables that the changes below change); empty
// where it makes no transform.
std::vector<cmsCIELab> lcmsLab(const QByteArray& bytes, cmsUInt32Number format, int channels)
{
    LcmsProfile lab(cmsCreateLab4Profile(nullptr));
    const std::vector<uint16_t> in = gridSamples(channels);
    const cmsUInt32Number count = cmsUInt32Number(in.size() / size_t(channels));
    LcmsProfile p = lcmsOpen(bytes);
    LcmsTransform t(cmsCreateTransform(p.get(), format, lab.get(), TYPE_Lab_DBL, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
    if (!t)
        return {};
    std::vector<cmsCIELab> out(count);
    cmsDoTransform(t.get(), in.data(), out.data(), count);
    return out;
}

// The largest difference of Little CMS's Lab colours of the samples through
// the one profile (its colours `x`, made once per kind) and the other.
double lcmsLabDifference(const std::vector<cmsCIELab>& x, const QByteArray& b, cmsUInt32Number format, int channels)
{
    const std::vector<cmsCIELab> y = lcmsLab(b, format, channels);
    if (x.empty() || y.size() != x.size())
        return -1;
    double worst = 0;
    for (size_t i = 0; i < x.size(); ++i)
        worst = std::max(worst, cmsDeltaE(&x[i], &y[i]));
    return worst;
}

} // namespace

TEST(SameProfileKinds, OneProfileArrivingTwiceConvertsNothingAndNearlyTheSameIsAnother)
{
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.what);
        ASSERT_FALSE(kind.bytes.isEmpty()) << "scripts/install-deps.sh installs the colour packages' profiles";
        const std::vector<cmsCIELab> own = lcmsLab(kind.bytes, kind.lcmsFormat, kind.channels);
        const struct {
            const char* how;
            QByteArray bytes;
            bool one;
        } arrivals[] = {
            {"the same bytes read twice", kind.bytes, true},
            {"embedded under another header", otherHeader(kind.bytes), true},
            {"of another minor version and CMM, without an identifier", otherMinorVersion(kind.bytes), true},
            {"saved again by Little CMS under another description", lcmsRenamed(kind.bytes), true},
            {"written by this engine under another rendering intent", ourWriting(kind.bytes), true},
            {"one entry changed", kind.slightly ? kind.slightly(kind.bytes) : QByteArray(), false},
        };
        for (const auto& arrival : arrivals) {
            if (arrival.bytes.isEmpty() && !arrival.one)
                continue;
            SCOPED_TRACE(arrival.how);
            ASSERT_FALSE(arrival.bytes.isEmpty());
            const cProfile::ptr_t a = profileOfBytes(kind.bytes), b = profileOfBytes(arrival.bytes);
            ASSERT_TRUE(a && b);
            // The judge: Little CMS sees the same colours in one profile's
            // two forms and other colours in two profiles.
            const double difference = lcmsLabDifference(own, arrival.bytes, kind.lcmsFormat, kind.channels);
            ASSERT_GE(difference, 0.0);
            if (arrival.one)
                EXPECT_LT(difference, 1e-6);
            else
                EXPECT_GT(difference, 0.05);
            EXPECT_EQ(SameProfile(a.get(), b.get()), arrival.one);
            EXPECT_EQ(SameProfile(b.get(), a.get()), arrival.one);
            cProfile::ptr_t from = a, to = b;
            EXPECT_EQ(!createCMMProcessing(kind.format, from, kind.format, to, sXFormOptions{}), arrival.one);
        }
    }
}

} // namespace SameProfileKindsTestFile
