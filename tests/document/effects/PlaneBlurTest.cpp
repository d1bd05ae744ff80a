// The plane blur: premultiplied colours against a scipy reference (no
// colour bleeds out of transparent pixels), the same pipeline composed of
// the tested channel blur at every sample type, and the edge rules (zero
// sigmas, no overlap, a uniform Alpha, channels 10 and 11 without Alpha).

#include "document/effects/PlaneBlur.h"

#include "datastorage/blur/ChannelGaussBlur.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PixelPlane.h"
#include "tests/document/support/PythonOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace PlaneBlurTestFile {
namespace {

using namespace Pelor;
using namespace Pelor::DataStorage;
using Pelor::Document::GaussBlurPlane;

// Width and height differ, so swapping them or using the wrong row stride changes the result
// instead of passing unnoticed.
constexpr int kPbW = 96, kPbH = 80;

// The stored number that stands for 1.0. Any type other than the two integer ones counts as Float,
// whose values are already fractions.
double planeFull(int type)
{
    return type == ElementType::UInt8 ? 255.0 : type == ElementType::UInt16 ? 65535.0 : 1.0;
}

// Stores fractions of full scale in the channel's own type. The vector must hold width * height
// values, row by row, each between 0 and 1; beyond that the integer casts would not keep the
// value.
void planeWrite(DataChannel& c, const std::vector<double>& v)
{
    const int type = c.elementType();
    const double full = planeFull(type);
    const unsigned w = unsigned(c.width());
    if (type == ElementType::UInt8) {
        std::vector<uint8_t> b(v.size());
        // Rounds to the nearest step, halves upwards: 0.5 * 255 = 127.5 is stored as 128 and reads
        // back as about 0.502. Tests that need exact references therefore read the stored plane
        // again.
        for (size_t i = 0; i < v.size(); ++i)
            b[i] = uint8_t(std::lround(v[i] * full));
        setData(c, c.rect(), b.data(), w, CopyThreads::Caller);
    } else if (type == ElementType::UInt16) {
        std::vector<uint16_t> b(v.size());
        for (size_t i = 0; i < v.size(); ++i)
            b[i] = uint16_t(std::lround(v[i] * full));
        // Strides are counted in bytes, so the width is multiplied by the element's size: 1, 2 or
        // 4.
        setData(c, c.rect(), b.data(), w * 2, CopyThreads::Caller);
    } else {
        std::vector<float> b(v.begin(), v.end());
        setData(c, c.rect(), b.data(), w * 4, CopyThreads::Caller);
    }
}

// Fractions of full scale, as stored.
std::vector<double> planeRead(const DataChannel& c)
{
    // Undoes planeWrite except for its rounding. The full-scale values 0 and 1 come back exactly
    // in every type, which the tests with exact comparisons use.
    const size_t n = size_t(c.width()) * size_t(c.height());
    const unsigned w = unsigned(c.width());
    std::vector<double> out(n);
    if (c.elementType() == ElementType::UInt8) {
        std::vector<uint8_t> b(n);
        getData(c, c.rect(), b.data(), w, CopyThreads::Caller);
        for (size_t i = 0; i < n; ++i)
            out[i] = b[i] / 255.0;
    } else if (c.elementType() == ElementType::UInt16) {
        std::vector<uint16_t> b(n);
        getData(c, c.rect(), b.data(), w * 2, CopyThreads::Caller);
        for (size_t i = 0; i < n; ++i)
            out[i] = b[i] / 65535.0;
    } else {
        std::vector<float> b(n);
        getData(c, c.rect(), b.data(), w * 4, CopyThreads::Caller);
        out.assign(b.begin(), b.end());
    }
    return out;
}

// Red on the left half, blue on the right, a ramp in green; Alpha an opaque
// disc with a soft rim, 0 outside it, and a transparent red strip that must
// not bleed into the disc.
struct PlaneBlurInput {
    // Plain colours, not multiplied by Alpha; element k ends up in channel 2 + k.
    std::vector<double> colour[3];
    std::vector<double> alpha;
};

PlaneBlurInput planeBlurInput()
{
    PlaneBlurInput in;
    for (auto& c : in.colour)
        c.resize(size_t(kPbW) * kPbH);
    in.alpha.resize(size_t(kPbW) * kPbH);
    for (int y = 0; y < kPbH; ++y)
        for (int x = 0; x < kPbW; ++x) {
            const size_t i = size_t(y) * kPbW + size_t(x);
            // The colours change at column 48, four columns left of the disc's centre, so the disc
            // covers both red and blue.
            const bool left = x < kPbW / 2;
            in.colour[0][i] = left ? 1.0 : 0.0;
            in.colour[1][i] = double(x) / (kPbW - 1);
            in.colour[2][i] = left ? 0.0 : 1.0;
            const double d = std::hypot(x - 52.0, y - 40.0);
            // Alpha is 1 up to 26 pixels from the centre and 0 from 30 on. At a distance of 28 it
            // is (30 - 28) / 4 = 0.5. The clamp keeps the values in the range that planeWrite
            // needs.
            in.alpha[i] = std::clamp((30.0 - d) / 4.0, 0.0, 1.0);
        }
    return in;
}

// Builds a plane with channels 2, 3, 4 and 13, the bits of 0x201c, from the same input in any of
// the three types. Channel 13 is the Alpha.
PixelPlane planeOf(const PlaneBlurInput& in, int type)
{
    PixelPlane p(ChannelSet(0x201cu), type, ISize{kPbW, kPbH});
    for (int k = 0; k < 3; ++k)
        planeWrite(*p.channelForWrite(2 + k), in.colour[k]);
    planeWrite(*p.channelForWrite(13), in.alpha);
    return p;
}

// Picks the template instance for a type known only at run time. Both planes must have been
// created with this type; the same plane may be passed as source and destination.
void planeBlurOf(int type, const PixelPlane& src, PixelPlane& dst, const float sigma[2], const IRect& rect,
                 ChannelSet set, const IRect& clip, bool clamp, bool alphaMode)
{
    if (type == ElementType::UInt8)
        GaussBlurPlane<uint8_t>(src, dst, sigma, rect, set, clip, nullptr, clamp, alphaMode);
    else if (type == ElementType::UInt16)
        GaussBlurPlane<uint16_t>(src, dst, sigma, rect, set, clip, nullptr, clamp, alphaMode);
    else
        GaussBlurPlane<float>(src, dst, sigma, rect, set, clip, nullptr, clamp, alphaMode);
}

// The reference blur runs on Float whatever type is under test, so neither the sums nor the later
// quotient are rounded to an integer step on the way.
std::vector<double> channelBlurred(const std::vector<double>& v, const float sigma[2])
{
    DataChannel c(ISize{kPbW, kPbH}, ElementType::Float);
    planeWrite(c, v);
    gaussianBlurChannel<float>(&c, &c, sigma, c.rect(), c.rect(), nullptr, false);
    return planeRead(c);
}

TEST(PlaneBlur, PremultipliedColoursMatchScipy)
{
    static const char* kScript = R"(
import sys
import numpy as np
from scipy import ndimage
w, h, sigma = [float(s) for s in sys.stdin.readline().split()]
a = np.array([float(s) for s in sys.stdin.readline().split()]).reshape(int(h), int(w))
ba = ndimage.gaussian_filter(a, sigma, mode='nearest')
rows = [ba]
for k in range(3):
    c = np.array([float(s) for s in sys.stdin.readline().split()]).reshape(int(h), int(w))
    bc = ndimage.gaussian_filter(c * a, sigma, mode='nearest')
    rows.append(np.where(ba > 1e-6, bc / np.maximum(ba, 1e-12), bc))
for r in rows:
    print(' '.join('%.7f' % v for v in np.clip(r, 0, 1).ravel()))
)";
    const PlaneBlurInput in = planeBlurInput();
    const float sg = 4.0f;
    // The script reads five lines in a fixed order: the sizes with sigma, then Alpha, then the
    // three colours. Alpha has to come first because each colour is multiplied by it as it is
    // read.
    QByteArray input = QByteArray::number(kPbW) + ' ' + QByteArray::number(kPbH) + ' ' + QByteArray::number(sg) + '\n';
    auto line = [](const std::vector<double>& v) {
        QByteArray s;
        // Nine significant digits are enough to carry any float value without loss. The space left
        // at the end of the line does no harm, since the script splits on whitespace.
        for (double d : v)
            s += QByteArray::number(d, 'g', 9) + ' ';
        return s + '\n';
    };
    input += line(in.alpha);
    for (const auto& c : in.colour)
        input += line(c);
    const Pelor::Test::PythonRun run = Pelor::Test::runPython(QString::fromLatin1(kScript), input, {"numpy", "scipy"});
    if (!run.skipReason.isEmpty())
        GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    std::vector<std::vector<double>> ref;
    // One output line becomes one row of the reference: Alpha first, then the colours, so channel
    // 2 + k is compared with row k + 1. Trimming each line also removes a carriage return.
    for (const QByteArray& l : run.output.trimmed().split('\n')) {
        std::vector<double> v;
        for (const QByteArray& t : l.trimmed().split(' '))
            v.push_back(t.toDouble());
        ref.push_back(v);
    }
    ASSERT_EQ(ref.size(), 4u);

    PixelPlane p = planeOf(in, ElementType::Float);
    const float sigma[2] = {sg, sg};
    // Source and destination are the same plane, so this also covers blurring in place, where the
    // colours and the Alpha they depend on are overwritten by the result.
    GaussBlurPlane<float>(p, p, sigma, IRect(ISize{kPbW, kPbH}), ChannelSet(0x201cu), IRect(ISize{kPbW, kPbH}),
                          nullptr, true, true);
    const std::vector<double> alpha = planeRead(*p.channel(13));
    for (size_t i = 0; i < alpha.size(); ++i)
        ASSERT_NEAR(alpha[i], ref[0][i], 0.03) << "alpha at " << i % kPbW << "," << i / kPbW;
    for (int k = 0; k < 3; ++k) {
        const std::vector<double> got = planeRead(*p.channel(2 + k));
        for (size_t i = 0; i < got.size(); ++i) {
            // An error in the blurred product is divided by Alpha too: at 0.05 it grows twenty
            // times, so 0.002 would already use up the whole tolerance of 0.04.
            if (ref[0][i] < 0.05) // the division magnifies the blur's approximation
                continue;
            ASSERT_NEAR(got[i], ref[k + 1][i], 0.04) << "channel " << 2 + k << " at " << i % kPbW << "," << i / kPbW;
        }
    }
    // Inside the disc's right part, next to the red transparent half, the
    // colour stays blue: nothing bleeds from where Alpha is 0.
    const size_t inside = size_t(40) * kPbW + 80;
    EXPECT_LT(planeRead(*p.channel(2))[inside], 0.02);
    EXPECT_GT(planeRead(*p.channel(4))[inside], 0.98);
}

// At every sample type the blur equals the channel blur of the
// premultiplied colours divided by the channel blur of Alpha, within one
// step of the type (and a float's rounding).
TEST(PlaneBlur, EqualsTheChannelBlurOfPremultipliedColoursAtEveryType)
{
    const PlaneBlurInput in = planeBlurInput();
    // The two sigmas differ, so a blur that swaps the axes does not pass.
    const float sigma[2] = {3.0f, 2.0f};
    for (int type : {int(ElementType::UInt8), int(ElementType::UInt16), int(ElementType::Float)}) {
        const PixelPlane src = planeOf(in, type);
        // The input as stored (rounded to the type).
        std::vector<double> a = planeRead(*src.channel(13));
        PixelPlane dst(ChannelSet(0x201cu), type, ISize{kPbW, kPbH});
        planeBlurOf(type, src, dst, sigma, IRect(ISize{kPbW, kPbH}), ChannelSet(0x201cu), IRect(ISize{kPbW, kPbH}),
                    true, true);
        // One step is about 0.0039 for UInt8 and 0.000015 for UInt16. Float has no fixed step, so
        // a small allowance takes its place.
        const double step = type == ElementType::Float ? 1e-5 : 1.0 / planeFull(type);
        const std::vector<double> gotA = planeRead(*dst.channel(13));
        const std::vector<double> refA = channelBlurred(a, sigma);
        for (size_t i = 0; i < gotA.size(); ++i)
            ASSERT_NEAR(gotA[i], refA[i], step + 1e-6) << "type " << type << " alpha at " << i;
        for (int k = 0; k < 3; ++k) {
            const std::vector<double> c = planeRead(*src.channel(2 + k));
            std::vector<double> pre(c.size());
            // The product uses the Alpha read back from the source plane, so the reference starts
            // from the same rounded numbers as the blur under test.
            for (size_t i = 0; i < c.size(); ++i)
                pre[i] = c[i] * a[i];
            const std::vector<double> bc = channelBlurred(pre, sigma);
            const std::vector<double> got = planeRead(*dst.channel(2 + k));
            for (size_t i = 0; i < got.size(); ++i) {
                // The fallback just avoids dividing by almost nothing. Pixels that take it are
                // left out of the comparison below, as their Alpha is under 0.02.
                const double expected = refA[i] > 1e-6 ? std::clamp(bc[i] / refA[i], 0.0, 1.0) : bc[i];
                // Near Alpha 0 the quotient magnifies every rounding of the
                // sums (and one step of a stored Alpha); there the colour
                // only has to be a colour: it is hardly seen.
                ASSERT_TRUE(got[i] >= 0.0 && got[i] <= 1.0);
                if (refA[i] < 0.02)
                    continue;
                // For UInt8 this allows about 0.008 where Alpha is above 0.1, and about 0.054
                // between 0.02 and 0.1, where the division enlarges the rounding.
                const double tol = refA[i] > 0.1 ? 2 * step + 2e-4 : 0.05 + step;
                ASSERT_NEAR(got[i], expected, tol) << "type " << type << " channel " << 2 + k << " at " << i % kPbW
                                                   << "," << i / kPbW;
            }
        }
    }
}

// Zero sigmas copy, no overlap writes nothing, a uniform Alpha gives the
// plain blur with Alpha copied, and channels 10 and 11 blur in place each on
// its own.
TEST(PlaneBlur, EdgeRules)
{
    const PlaneBlurInput in = planeBlurInput();
    const IRect all(ISize{kPbW, kPbH});
    const float zeros[2] = {0.0f, 0.0f};
    const float sigma[2] = {2.5f, 2.5f};
    for (int type : {int(ElementType::UInt8), int(ElementType::UInt16), int(ElementType::Float)}) {
        const PixelPlane src = planeOf(in, type);
        {
            PixelPlane dst(ChannelSet(0x201cu), type, ISize{kPbW, kPbH});
            // Covers columns 10 to 49 and rows 12 to 39; the right and bottom values are
            // exclusive. It takes in red pixels left of the disc, where Alpha is 0.
            const IRect r(10, 12, 50, 40);
            // 0x2004 selects channels 2 and 13, though both planes also hold 3 and 4.
            planeBlurOf(type, src, dst, zeros, r, ChannelSet(0x2004u), all, true, true);
            const std::vector<double> s = planeRead(*src.channel(2)), d = planeRead(*dst.channel(2));
            const std::vector<double> sa = planeRead(*src.channel(13)), da = planeRead(*dst.channel(13));
            for (int y = 0; y < kPbH; ++y)
                for (int x = 0; x < kPbW; ++x) {
                    const size_t i = size_t(y) * kPbW + size_t(x);
                    const bool inside = r.contains(IPoint{x, y});
                    // The comparison is exact. Multiplying by Alpha and dividing again would lose
                    // the red where Alpha is 0, so zero sigmas have to copy the colour as it
                    // stands. Outside the rectangle the new plane keeps its zeros.
                    ASSERT_EQ(d[i], inside ? s[i] : 0.0) << type;
                    ASSERT_EQ(da[i], inside ? sa[i] : 0.0) << type;
                }
            EXPECT_EQ(planeRead(*dst.channel(3)), std::vector<double>(size_t(kPbW) * kPbH, 0.0)); // not in the set
        }
        {
            PixelPlane dst(ChannelSet(0x201cu), type, ISize{kPbW, kPbH});
            // The rectangle lies wholly outside the 96 by 80 plane, so the destination must still
            // be zero in all four channels.
            planeBlurOf(type, src, dst, sigma, IRect(200, 200, 240, 240), ChannelSet(0x201cu), all, true, true);
            for (int id : {2, 3, 4, 13})
                EXPECT_EQ(planeRead(*dst.channel(id)), std::vector<double>(size_t(kPbW) * kPbH, 0.0));
        }
        {
            // A uniform Alpha (opaque): colours blurred plainly, Alpha copied.
            PlaneBlurInput opaque = in;
            opaque.alpha.assign(opaque.alpha.size(), 1.0);
            const PixelPlane s2 = planeOf(opaque, type);
            PixelPlane dst(ChannelSet(0x201cu), type, ISize{kPbW, kPbH});
            planeBlurOf(type, s2, dst, sigma, all, ChannelSet(0x201cu), all, true, true);
            // Exact in every type, because a constant 1 is stored as the full-scale value and has
            // to come through without a rounding error.
            EXPECT_EQ(planeRead(*dst.channel(13)), std::vector<double>(size_t(kPbW) * kPbH, 1.0));
            // A copy of the source channel, blurred in place at the plane's own type. No tolerance
            // is given, so the colours must take the same path as a plain channel blur, with no
            // multiplying and dividing in between.
            DataChannel plain(*s2.channel(3));
            if (type == ElementType::UInt8)
                gaussianBlurChannel<uint8_t>(&plain, &plain, sigma, all, all, nullptr, true);
            else if (type == ElementType::UInt16)
                gaussianBlurChannel<uint16_t>(&plain, &plain, sigma, all, all, nullptr, true);
            else
                gaussianBlurChannel<float>(&plain, &plain, sigma, all, all, nullptr, true);
            EXPECT_EQ(planeRead(*dst.channel(3)), planeRead(plain)) << type;
        }
        {
            // The work planes of satin and the emboss family: 10 and 11, in
            // place, each the channel blur of itself.
            PixelPlane work(ChannelSet(0xc00u), type, ISize{kPbW, kPbH});
            // The disc and the ramp are quite different, so a blur that mixed the two channels, or
            // took one as the other's Alpha, would show.
            planeWrite(*work.channelForWrite(10), in.alpha);
            planeWrite(*work.channelForWrite(11), in.colour[1]);
            // The copies have to be taken before the call, since it overwrites the work plane;
            // taken later, they would be blurred twice.
            DataChannel ten(*work.channel(10)), eleven(*work.channel(11));
            const IRect r(8, 8, 90, 70);
            // The plane has no channel 13, and the last argument is false here, unlike in the
            // calls with Alpha above.
            planeBlurOf(type, work, work, sigma, r, ChannelSet(0xc00u), all, true, false);
            for (DataChannel* c : {&ten, &eleven}) {
                if (type == ElementType::UInt8)
                    gaussianBlurChannel<uint8_t>(c, c, sigma, r, all, nullptr, true);
                else if (type == ElementType::UInt16)
                    gaussianBlurChannel<uint16_t>(c, c, sigma, r, all, nullptr, true);
                else
                    gaussianBlurChannel<float>(c, c, sigma, r, all, nullptr, true);
            }
            // The whole channels are compared, not just the rectangle, so this also checks that
            // pixels outside it match the channel blur's result.
            EXPECT_EQ(planeRead(*work.channel(10)), planeRead(ten)) << type;
            EXPECT_EQ(planeRead(*work.channel(11)), planeRead(eleven)) << type;
        }
    }
}

} // namespace
} // namespace PlaneBlurTestFile
