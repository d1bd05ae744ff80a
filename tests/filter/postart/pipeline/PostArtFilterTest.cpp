// The post-processing filter over a painting and the pyramid that shows it:
// attachment and reset, the planes it refuses, a region recomputed over its
// rectangle that equals a fresh pass over the whole picture, the flag of a
// frame that scales the picture, a call made during a run, and what a failed
// or refused run leaves in the target.

#include "filter/postart/PostArtFilter.h"

#include "datastorage/pyramids/DataPyramid.h"

#include "tests/filter/postart/pipeline/PlaneSupport.h"

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace PostArtFilterTestFile {

using namespace Pelor::DataStorage;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::Test::bytesOf;
using Pelor::Test::noiseBytes;
using Pelor::Test::planeOf;

constexpr int W = 150, H = 100;

std::vector<uint8_t> shown(const DataPyramid& pyramid, const IRect& rect = IRect(0, 0, W, H))
{
    return bytesOf(PixelPlane(pyramid), rgba8Format, rect);
}

// Sets every byte of a rectangle of the plane.
void paint(PixelPlane& plane, const IRect& rect, uint8_t value)
{
    const std::vector<uint8_t> bytes(size_t(rect.area()) * 4, value);
    setData(plane, rect, bytes.data(), unsigned(rect.width()) * 4, rgba8Format);
}

// A painting of noise, opaque.
PixelPlane painting(uint32_t seed, int w = W, int h = H)
{
    auto bytes = noiseBytes(size_t(w) * size_t(h) * 4, seed);
    for (size_t i = 3; i < bytes.size(); i += 4)
        bytes[i] = 255;
    return planeOf(rgba8Format, w, h, bytes);
}

PostArtOptions frameOf(int32_t type, bool scaleImage)
{
    PostArtOptions o;
    o.frame.enabled = true;
    o.frame.type = type;
    o.frame.classic.scaleImage = scaleImage;
    o.frame.passePartout.scaleImage = scaleImage;
    return o;
}

// What a new filter writes over the whole of the painting with the options:
// the reference for the incremental runs.
std::vector<uint8_t> freshPass(PixelPlane& source, const PostArtOptions& options, const PixelPlane* photo = nullptr)
{
    PostArtFilter filter;
    DataPyramid target(rgba8Format, source.size());
    if (photo)
        filter.engine().adjustState.photo = *photo;
    filter.setImage(&source, &target);
    filter.setCurrentOptions(options);
    EXPECT_TRUE(filter.applyRect(source.rect()));
    return shown(target, source.rect());
}

TEST(PostArtFilter, NothingHappensUntilAttachedAndAfterAReset)
{
    PixelPlane source = painting(1);
    DataPyramid target(rgba8Format, source.size());
    const std::vector<uint8_t> blank = shown(target);
    PostArtFilter filter;
    EXPECT_FALSE(filter.ready());
    EXPECT_TRUE(filter.applyRect(source.rect()));
    filter.updateAll();
    EXPECT_EQ(shown(target), blank);

    filter.setImage(&source, &target);
    EXPECT_TRUE(filter.ready());
    filter.updateSource();
    EXPECT_EQ(shown(target), bytesOf(source, rgba8Format)) << "every step off: the painting";

    filter.setCurrentOptions(frameOf(Partout, true));
    filter.updateAll();
    EXPECT_TRUE(filter.scalesImage());
    const std::vector<uint8_t> framed = shown(target);
    filter.resetOptions();
    EXPECT_FALSE(filter.ready());
    EXPECT_FALSE(filter.scalesImage());
    EXPECT_EQ(filter.source(), nullptr);
    EXPECT_EQ(filter.target(), nullptr);
    for (const PostArtOptions* o : {&filter.currentOptions(), &filter.appliedOptions()}) {
        EXPECT_FALSE(o->isUsed());
        EXPECT_EQ((std::vector<int32_t>{o->order[0], o->order[1], o->order[2]}), (std::vector<int32_t>{0, 0, 0}));
    }
    paint(source, source.rect(), 9);
    filter.updateAll();
    filter.updateRect(source.rect());
    filter.updateRegion(Region(source.rect()));
    filter.updateSource();
    EXPECT_TRUE(filter.applyRegion(Region(source.rect())));
    EXPECT_EQ(shown(target), framed) << "nothing until attached again";
}

TEST(PostArtFilter, PlanesThatDoNotMatchTheTargetAreRefused)
{
    const PixelFormat rgb8({ChannelId::Red, ChannelId::Green, ChannelId::Blue}, ElementType::UInt8);
    struct Case {
        const char* name;
        PixelPlane source;
    };
    Case cases[] = {
        {"empty", PixelPlane()},
        {"one pixel wider", painting(2, W + 1, H)},
        {"one pixel lower", painting(2, W, H + 1)},
        {"without alpha", PixelPlane(rgb8, ISize(W, H))},
        {"16-bit", PixelPlane(ChannelSet(0x201C), ElementType::UInt16, ISize(W, H), nullptr)},
    };
    for (Case& c : cases) {
        for (bool used : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (used ? ", a frame used" : ", nothing used"));
            DataPyramid target(rgba8Format, ISize(W, H));
            const std::vector<uint8_t> blank = shown(target);
            PostArtFilter filter;
            filter.setImage(&c.source, &target);
            filter.setCurrentOptions(used ? frameOf(Vignette, false) : PostArtOptions());
            EXPECT_FALSE(filter.applyRect(IRect(0, 0, W, H)));
            EXPECT_EQ(shown(target), blank);
            if (used) {
                EXPECT_FALSE(filter.appliedOptions() == filter.currentOptions());
            }
        }
    }
    // An empty region is nothing to do.
    PixelPlane source = painting(3);
    DataPyramid target(rgba8Format, source.size());
    PostArtFilter filter;
    filter.setImage(&source, &target);
    EXPECT_TRUE(filter.applyRegion(Region()));
}

// The scale flag follows the options last applied: a classic frame or a
// passe-partout that scales the picture into the frame sets it, any other
// frame, a frame switched off and a pass with every step off clear it.
TEST(PostArtFilter, TheScaleFlagFollowsAFrameThatScalesThePicture)
{
    const QString texture = Pelor::Test::writeRampPicture("moulding", 64);
    ASSERT_FALSE(texture.isEmpty());
    struct Case {
        int32_t type;
        bool scaleImage;
        bool enabled;
        bool scales;
    };
    PixelPlane source = painting(4);
    DataPyramid target(rgba8Format, source.size());
    PostArtFilter filter;
    filter.setImage(&source, &target);
    for (const Case c : {Case{Partout, true, true, true}, Case{Vignette, true, true, false},
                         Case{Classic, true, true, true}, Case{Strokes, true, true, false},
                         Case{Classic, false, true, false}, Case{Partout, true, false, false},
                         Case{Partout, false, true, false}, Case{Classic, true, false, false}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << (c.scaleImage ? " scaling" : "")
                                        << (c.enabled ? "" : ", off"));
        PostArtOptions o = frameOf(c.type, c.scaleImage);
        o.frame.enabled = c.enabled;
        o.frame.classic.textureUrl = QStringLiteral("osfile://") + texture;
        filter.setCurrentOptions(o);
        EXPECT_TRUE(filter.applyRect(source.rect())) << filter.lastErrors().join(", ").toStdString();
        EXPECT_EQ(filter.scalesImage(), c.scales);
        EXPECT_EQ(filter.ScaleChanged(), c.scales);
        EXPECT_TRUE(filter.appliedOptions() == o);
        // Attaching again clears the flag.
        filter.setImage(&source, &target);
        EXPECT_FALSE(filter.scalesImage());
    }
}

// A region recomputes its bounding rectangle and writes only the region: the
// rest of the target keeps the last pass, and the region shows what a fresh
// pass over the whole changed painting shows there.
TEST(PostArtFilter, ARegionShowsWhatAFreshPassShowsThereAndTheRestStays)
{
    auto photoBytes = noiseBytes(size_t(W) * H * 4, 21);
    for (size_t i = 3; i < photoBytes.size(); i += 4)
        photoBytes[i] = 255;
    const PixelPlane photo = planeOf(rgba8Format, W, H, photoBytes);
    PostArtOptions o = frameOf(Vignette, false);
    o.adjust = {21, 40};
    for (const PostArtOptions& options : {o, PostArtOptions()}) {
        SCOPED_TRACE(options.isUsed() ? "adjust and vignette" : "nothing used");
        PixelPlane source = painting(5);
        DataPyramid target(rgba8Format, source.size());
        PostArtFilter filter;
        filter.engine().adjustState.photo = photo;
        filter.setImage(&source, &target);
        filter.setCurrentOptions(options);
        ASSERT_TRUE(filter.applyRect(source.rect()));
        const std::vector<uint8_t> first = shown(target);
        EXPECT_EQ(first, freshPass(source, options, &photo));

        // Four changes; a region of two of them is asked for, whose bounding
        // rectangle also holds a third that is not asked for.
        const IRect a(10, 10, 30, 25), b(60, 40, 70, 90), between(35, 50, 55, 60), elsewhere(120, 5, 140, 30);
        paint(source, a, 0);
        paint(source, b, 250);
        paint(source, between, 77);
        paint(source, elsewhere, 128);
        Region asked;
        asked.addRect(a);
        asked.addRect(b);
        ASSERT_TRUE(filter.applyRegion(asked));
        const std::vector<uint8_t> after = shown(target);
        const std::vector<uint8_t> reference = freshPass(source, options, &photo);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool inside = a.contains(Pelor::IPoint(x, y)) || b.contains(Pelor::IPoint(x, y));
                const size_t i = size_t(y * W + x) * 4;
                const std::vector<uint8_t> px(after.begin() + long(i), after.begin() + long(i) + 4);
                const std::vector<uint8_t>& expected = inside ? reference : first;
                ASSERT_EQ(px, std::vector<uint8_t>(expected.begin() + long(i), expected.begin() + long(i) + 4))
                    << x << ", " << y << (inside ? " inside" : " outside");
            }
        filter.updateRect(between);
        filter.updateRect(elsewhere);
        EXPECT_EQ(shown(target), reference);
    }
}

TEST(PostArtFilter, ACallDuringARunIsRefused)
{
    PixelPlane source = painting(6);
    DataPyramid target(rgba8Format, source.size());
    PixelPlane otherSource = painting(7);
    DataPyramid otherTarget(rgba8Format, otherSource.size());
    PostArtFilter filter, other;
    filter.setImage(&source, &target);
    other.setImage(&otherSource, &otherTarget);
    std::vector<bool> nested;
    QObject::connect(&target, &DataPyramid::Updated, [&](int) {
        nested.push_back(filter.applyRect(IRect(0, 0, 8, 8)));
        nested.push_back(other.applyRect(otherSource.rect()));
    });
    ASSERT_TRUE(filter.applyRect(source.rect()));
    EXPECT_EQ(nested, (std::vector<bool>{false, false}));
    EXPECT_EQ(shown(otherTarget), std::vector<uint8_t>(size_t(W) * H * 4, 0)) << "the refused call wrote nothing";
    EXPECT_TRUE(other.applyRect(otherSource.rect())) << "after the run";
    EXPECT_EQ(shown(otherTarget), bytesOf(otherSource, rgba8Format));
}

// An order the pipeline refuses leaves the target and the options applied
// as they were; a step that fails leaves the steps that worked, applied,
// with the step's message, and the run reports the failure.
TEST(PostArtFilter, RefusedAndFailedRuns)
{
    PixelPlane source = painting(8);
    DataPyramid target(rgba8Format, source.size());
    PostArtFilter filter;
    filter.setImage(&source, &target);
    ASSERT_TRUE(filter.applyRect(source.rect()));
    const std::vector<uint8_t> plain = shown(target);
    const PostArtOptions before = filter.appliedOptions();

    // A step code 0 (which no validated source gives) ends the run before
    // the frame's code.
    PostArtOptions badOrder = frameOf(Vignette, false);
    badOrder.order[1] = 0;
    filter.setCurrentOptions(badOrder);
    EXPECT_FALSE(filter.applyRect(source.rect()));
    EXPECT_EQ(shown(target), plain);
    EXPECT_TRUE(filter.appliedOptions() == before);

    // The adjust step has no photograph: it fails, the vignette still shows.
    PostArtOptions noPhoto = frameOf(Vignette, false);
    noPhoto.adjust = {2, 50};
    filter.setCurrentOptions(noPhoto);
    EXPECT_FALSE(filter.applyRect(source.rect()));
    EXPECT_EQ(filter.lastErrors(), QStringList{QStringLiteral("Post-adjust failed")});
    EXPECT_EQ(shown(target), freshPass(source, frameOf(Vignette, false)));
    EXPECT_TRUE(filter.appliedOptions() == noPhoto);
}

} // namespace PostArtFilterTestFile
