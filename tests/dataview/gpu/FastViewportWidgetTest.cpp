// The fast viewport bound to a shown GPU widget (offscreen platform, where
// the widget may have no usable context): the base-image state machine and
// its notifications, the relative spot kept across a new base size, repaint
// merging, decorations in layer order and the recovery from decorations
// destroyed while connected, and the release of video memory when the
// viewport goes. The image items prepared by hand: a virtual image's level,
// scale, filter kinds, cells and painted bounds against the view's own
// mapping, its next-paint request while cells are pending; a selection's
// readiness, animation count and outline bounds.

#include "dataview/gpu/Decoration.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"

#include "cmm/manager/ManagerProfile.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "dataview/gpu/SelectionDI.h"
#include "dataview/gpu/TextureFormats.h"
#include "dataview/gpu/TextureGrid.h"
#include "dataview/gpu/TextureHeap.h"
#include "dataview/gpu/VirtualImage.h"
#include "tests/common/TestApplication.h"
#include "tests/dataview/gpu/GPUTestSupport.h"
#include "tests/dataview/gpu/TextureTestSupport.h"

#include <QApplication>
#include <QSignalSpy>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace FastViewportWidgetTestFile {

using Pelor::DPoint;
using Pelor::DRect;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::DataPyramid;
using Pelor::GPU::Decoration;
using Pelor::GPU::FastViewport;
using Pelor::Test::LogCapture;
using Pelor::GPU::GPUWidget;


// Records the viewport's notifications in order, as text.
struct Recorder {
    std::vector<std::string> events;

    void attach(FastViewport& v)
    {
        QObject::connect(&v, &FastViewport::SetBaseImage, [this] { events.push_back("base"); });
        QObject::connect(&v, &FastViewport::ImageZoomed,
                         [this](double z) { events.push_back("zoom " + QString::number(z).toStdString()); });
        QObject::connect(&v, &FastViewport::ViewportMoved, [this](DPoint p) {
            events.push_back("moved " + QString::number(p.x).toStdString() + "," + QString::number(p.y).toStdString());
        });
        QObject::connect(&v, &FastViewport::ViewportSized, [this](ISize s) {
            events.push_back("sized " + std::to_string(s.w) + "x" + std::to_string(s.h));
        });
    }
};

class ShownViewport : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        // The upload budget follows the time an upload pass takes; with the
        // clock stopped no pass is ever slow, so every pass uploads every
        // cell it lays out, however busy the machine is.
        Pelor::GPU::cTextureGrid::setClock([] { return int64_t(0); });
        widget = std::make_unique<GPUWidget>();
        widget->resize(400, 400);
        widget->show();
        ASSERT_TRUE(widget->isVisible());
        viewport = std::make_unique<FastViewport>();
        viewport->SetGPUWidget(widget.get());
        viewport->SetGeometry(IRect(0, 0, 400, 400));
        viewport->show();
    }
    void TearDown() override
    {
        if (viewport)
            viewport->DisconnectAll();
        viewport.reset();
        widget.reset();
        Pelor::GPU::cTextureGrid::setClock({});
    }

    std::unique_ptr<GPUWidget> widget;
    std::unique_ptr<FastViewport> viewport;
};

TEST_F(ShownViewport, FirstBaseImageActivatesTheTransformAndAnnouncesIt)
{
    Recorder rec;
    rec.attach(*viewport);
    auto image = std::make_unique<DataPyramid>(-1, ISize(1000, 300));
    EXPECT_EQ(viewport->State(), 0);
    viewport->ConnectSource(image.get(), DPoint(), 0);
    EXPECT_EQ(viewport->State(), 1);
    EXPECT_EQ(viewport->BaseImageSize(), ISize(1000, 300));
    // The transform settles silently (signals held back), then the base is
    // announced.
    ASSERT_FALSE(rec.events.empty());
    EXPECT_EQ(rec.events.back(), "base");
    EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "base"), 1);

    // Now moves announce the pivot once per change; zoom changes only the zoom.
    rec.events.clear();
    viewport->SetImagePivot(DPoint(500, 250), false);
    viewport->SetImagePivot(DPoint(500, 250), true);
    viewport->SetImagePivotScale(DPoint(500, 150), DPoint(2, 2), false);
    viewport->SetGeometry(IRect(0, 0, 300, 200));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"moved 500,150", "zoom 2", "sized 300x200"}));
    viewport->DisconnectSource(image.get());
}

TEST_F(ShownViewport, NonFiniteZoomIsRefusedWithoutNotifications)
{
    auto image = std::make_unique<DataPyramid>(-1, ISize(800, 600));
    viewport->ConnectSource(image.get(), DPoint(), 0);
    Recorder rec;
    rec.attach(*viewport);
    LogCapture log("lib.dv");
    viewport->SetImagePivotScale(DPoint(1, 1), DPoint(std::nan(""), 1), true);
    viewport->SetImagePivotScale(DPoint(1, 1), DPoint(INFINITY, 1), false);
    viewport->SetImagePivot(DPoint(NAN, 1), false);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(viewport->ImageZoom(), 1.0);
    viewport->DisconnectSource(image.get());
}

TEST_F(ShownViewport, LargerBaseImageKeepsTheViewOnTheSameRelativeSpot)
{
    viewport->SetGeometry(IRect(0, 0, 200, 200));
    auto image = std::make_unique<DataPyramid>(-1, ISize(500, 400));
    viewport->ConnectSource(image.get(), DPoint(), 0);
    viewport->SetImagePivot(DPoint(100, 300), false);
    ASSERT_EQ(viewport->ImagePivot(), DPoint(100, 300));
    image->resize(ISize(1000, 800));
    EXPECT_EQ(viewport->BaseImageSize(), ISize(1000, 800));
    EXPECT_EQ(viewport->RequestedPivot(), DPoint(200, 600));
    EXPECT_EQ(viewport->ImagePivot(), DPoint(200, 600));
    viewport->DisconnectSource(image.get());
}

// The widget announces hiding once its context is gone and showing once it
// is shown; here the announcements are sent directly, so that the viewport's
// answer does not depend on the platform having a context to release.
TEST_F(ShownViewport, HiddenWidgetHoldsTheTransformBackUntilShownAgain)
{
    auto image = std::make_unique<DataPyramid>(-1, ISize(500, 400));
    viewport->ConnectSource(image.get(), DPoint(), 0);
    ASSERT_EQ(viewport->State(), 1);
    viewport->Repaint(500);
    ASSERT_TRUE(viewport->RepaintTimerActive());
    emit widget->VisibleChanged(false);
    EXPECT_EQ(viewport->State(), -1);
    EXPECT_FALSE(viewport->RepaintTimerActive());
    QSignalSpy base(viewport.get(), &FastViewport::SetBaseImage);
    emit widget->VisibleChanged(true);
    EXPECT_EQ(viewport->State(), 1);
    EXPECT_EQ(base.count(), 1);
    EXPECT_TRUE(viewport->FullRepaintPending());
    viewport->DisconnectSource(image.get());
}

TEST_F(ShownViewport, RepaintRequestsMergeIntoTheEarlierTimer)
{
    // A hidden widget stops the timer.
    viewport->Repaint(500);
    emit widget->VisibleChanged(false);
    EXPECT_FALSE(viewport->RepaintTimerActive());
    const int pending = viewport->PendingRequests();

    viewport->Repaint(500);
    EXPECT_TRUE(viewport->RepaintTimerActive());
    EXPECT_EQ(viewport->RepaintInterval(), 500);
    // A sooner request replaces the slow timer.
    viewport->Repaint(40);
    EXPECT_EQ(viewport->RepaintInterval(), 40);
    // A later one keeps the short timer.
    viewport->Repaint(500);
    EXPECT_EQ(viewport->RepaintInterval(), 40);
    EXPECT_EQ(viewport->PendingRequests(), pending + 3);

    // Below one frame, without a usable context, the timer path is taken
    // as well (with one the widget is asked for an update at once).
    if (!widget->IsGPUReady()) {
        viewport->Repaint(1);
        EXPECT_EQ(viewport->RepaintInterval(), 1);
        viewport->Repaint(500);
        EXPECT_EQ(viewport->RepaintInterval(), 1);
        EXPECT_EQ(viewport->PendingRequests(), pending + 5);
    }
}

TEST_F(ShownViewport, HiddenViewportRequestsNothing)
{
    const int pending = viewport->PendingRequests();
    const bool timer = viewport->RepaintTimerActive();
    const int interval = viewport->RepaintInterval();
    viewport->hide();
    EXPECT_FALSE(viewport->IsVisible());
    viewport->Repaint(0);
    viewport->Repaint(100);
    EXPECT_EQ(viewport->PendingRequests(), pending);
    EXPECT_EQ(viewport->RepaintTimerActive(), timer);
    EXPECT_EQ(viewport->RepaintInterval(), interval);
}

TEST_F(ShownViewport, MonitorProfileFollowsTheWidgetsScreenAndItsChanges)
{
    auto* manager = Pelor::DataStorage::cManagerCMM_Profile::Instance();
    ASSERT_NE(manager, nullptr);
    // The screen's profile, or sRGB when the screen has none.
    const auto screen = manager->GetProfile(Pelor::DataStorage::cManagerCMM_Profile::ScreenProfileName(widget.get()));
    const auto expected = screen ? screen : manager->GetProfile(QStringLiteral("*sRGB"));
    ASSERT_TRUE(expected);
    EXPECT_EQ(viewport->MonitorProfile().get(), expected.get());

    auto image = std::make_unique<DataPyramid>(-1, ISize(50, 50));
    auto mask = std::make_unique<DataPyramid>(-1, ISize(50, 50));
    viewport->ConnectSource(image.get(), DPoint(), 0);
    viewport->ConnectSource(mask.get(), DPoint(), 8);
    auto* item = dynamic_cast<Pelor::GPU::VirtualImage*>(viewport->SourceItem(image.get()));
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->LastStamp(), -1);

    // A change of another profile is not ours.
    const auto lab = manager->GetProfile(QStringLiteral("*Lab"));
    ASSERT_TRUE(lab);
    emit manager->ProfileChanged(lab, manager->GetProfile(QStringLiteral("*XYZ")));
    EXPECT_EQ(viewport->MonitorProfile().get(), expected.get());
    EXPECT_EQ(item->LastStamp(), -1);
    // Ours: the profile is taken and the colour-managed items start anew.
    emit manager->ProfileChanged(lab, viewport->MonitorProfile());
    EXPECT_EQ(viewport->MonitorProfile().get(), lab.get());
    EXPECT_EQ(item->LastStamp(), 0);

    viewport->SetGPUWidget(nullptr);
    EXPECT_FALSE(viewport->MonitorProfile());
    viewport->DisconnectAll();
}

// ---- Decorations -------------------------------------------------------------

std::unique_ptr<Decoration> makeDecoration(int layer)
{
    auto d = std::make_unique<Decoration>();
    d->Reset(2, true, layer, 1.0f);
    d->AddLine(true, 1, DPoint(0, 0), DPoint(10, 10));
    d->UpdateBounds();
    return d;
}

std::vector<int> layersOf(const FastViewport& v)
{
    std::vector<int> out;
    for (const Decoration* d : v.Decorations())
        out.push_back(d->Layer());
    return out;
}

TEST_F(ShownViewport, DecorationsKeepLayerOrderAndTheirAttachedBit)
{
    auto a = makeDecoration(5);
    auto b = makeDecoration(1);
    auto c = makeDecoration(5);
    auto d = makeDecoration(3);
    auto e = makeDecoration(9);
    viewport->ConnectDecoration(a.get());
    viewport->ConnectDecoration(b.get());
    viewport->ConnectDecoration(c.get(), 0);
    viewport->ConnectDecoration(d.get(), 0, a.get());
    viewport->ConnectDecoration(e.get(), 0, b.get());
    EXPECT_EQ(layersOf(*viewport), (std::vector<int>{1, 3, 5, 5, 9}));
    // c went below its equal a.
    EXPECT_EQ(viewport->Decorations()[2], c.get());
    EXPECT_TRUE(a->IsAttached());
    EXPECT_TRUE(viewport->IsConnected(a.get()));

    LogCapture log("lib.dv");
    viewport->ConnectDecoration(a.get());
    EXPECT_TRUE(log.warnings().contains("Attempt connect decoration twice\n"));
    viewport->DisconnectDecoration(a.get());
    EXPECT_FALSE(a->IsAttached());
    EXPECT_FALSE(viewport->IsConnected(a.get()));
    viewport->DisconnectDecoration(a.get());
    EXPECT_TRUE(log.warnings().contains("Decoration not connected to this viewport\n"));
    EXPECT_FALSE(viewport->IsConnected(static_cast<const Decoration*>(nullptr)));
    EXPECT_TRUE(log.warnings().contains("FastViewport::IsConnected(Decoration==nullptr)\n"));

    viewport->DisconnectAll();
    for (auto* x : {b.get(), c.get(), d.get(), e.get()})
        EXPECT_FALSE(x->IsAttached());
    EXPECT_TRUE(viewport->Decorations().empty());
}

TEST_F(ShownViewport, DecorationDestroyedWhileConnectedIsLoggedAndDropped)
{
#ifndef QT_NO_DEBUG
    GTEST_SKIP() << "debug builds assert on this broken contract";
#endif
    auto a = makeDecoration(1);
    auto b = makeDecoration(2);
    viewport->ConnectDecoration(a.get());
    viewport->ConnectDecoration(b.get());
    LogCapture log("lib.dv");
    a.reset();
    EXPECT_TRUE(log.criticals().contains("Decoration destroyed before disconnect from viewport\n"));
    ASSERT_EQ(viewport->Decorations().size(), 1u);
    EXPECT_EQ(viewport->Decorations()[0], b.get());
    // The viewport carries on with the other one.
    viewport->SetBackgroundColor(QColor(1, 2, 3));
    viewport->DisconnectDecoration(b.get());
}

TEST_F(ShownViewport, SourceNotificationsReachTheItemAndAskForRepaints)
{
    auto image = std::make_unique<DataPyramid>(-1, ISize(1000, 1000));
    viewport->ConnectSource(image.get(), DPoint(), 0);
    auto* item = dynamic_cast<Pelor::GPU::VirtualImage*>(viewport->SourceItem(image.get()));
    ASSERT_NE(item, nullptr);
    // A change of pixels: the item hears the transaction.
    emit image->Updated(42);
    EXPECT_EQ(item->LastTransaction(), 42);
    // Palette or profile: the item starts anew and everything is repainted.
    emit image->ProfileChanged(77);
    EXPECT_EQ(item->LastStamp(), 77);
    EXPECT_TRUE(viewport->FullRepaintPending());
    emit image->PaletteChanged(78);
    EXPECT_EQ(item->LastStamp(), 78);
    // Rebuilt: the base image is announced again.
    QSignalSpy base(viewport.get(), &FastViewport::SetBaseImage);
    emit image->Recreated(79);
    EXPECT_EQ(item->LastStamp(), 79);
    EXPECT_EQ(base.count(), 1);

    // The navigator's sources repaint half a second later.
    emit widget->VisibleChanged(false);
    ASSERT_FALSE(viewport->RepaintTimerActive());
    viewport->setObjectName(QString::fromLatin1(FastViewport::kNavigatorName));
    emit image->Updated(43);
    EXPECT_TRUE(viewport->RepaintTimerActive());
    EXPECT_EQ(viewport->RepaintInterval(), 500);

    // Senders that are no connected pyramid are logged and ignored.
    LogCapture log("lib.dv");
    QMetaObject::invokeMethod(viewport.get(), "SourceUpdated", Q_ARG(int, 1));
    QMetaObject::invokeMethod(viewport.get(), "SourceRecreated", Q_ARG(int, 1));
    EXPECT_TRUE(log.warnings().contains("Can't determine updated source sender\n"));
    EXPECT_TRUE(log.warnings().contains("Can't determine recreated source sender\n"));
    DataPyramid stranger(-1, ISize(10, 10));
    QObject::connect(&stranger, SIGNAL(Updated(int)), viewport.get(), SLOT(SourceUpdated(int)));
    emit stranger.Updated(5);
    EXPECT_TRUE(log.warnings().contains("Data source not connected to this viewport\n"));
    EXPECT_EQ(item->LastTransaction(), 43);
    viewport->DisconnectSource(image.get());
}

// A decoration that reports video memory and records the context current
// while it is asked to release it.
class GPUDecoration : public Decoration {
public:
    explicit GPUDecoration(GPUWidget* w) : widget(w) {}
    bool HasGPUObjects() const override { return held; }
    void ReleaseGPU(FastViewport*) override
    {
        ++releases;
        contextAtRelease = widget->CurrentContext();
        held = false;
    }
    GPUWidget* widget;
    bool held = true;
    int releases = 0;
    Pelor::GPU::OGL* contextAtRelease = nullptr;
};

TEST_F(ShownViewport, DestructorReleasesVideoMemoryOnlyWithTheWidgetsContextCurrent)
{
    GPUDecoration deco(widget.get());
    deco.Reset(2, true, 0, 1.0f);
    deco.UpdateBounds();
    viewport->ConnectDecoration(&deco);
    viewport.reset();
    if (widget->IsGPUReady()) {
        EXPECT_EQ(deco.releases, 1);
        EXPECT_EQ(deco.contextAtRelease, widget->Context());
        EXPECT_NE(deco.contextAtRelease, nullptr);
    } else {
        // No usable context: nothing is released with no context current.
        EXPECT_EQ(deco.releases, 0);
    }
    EXPECT_FALSE(deco.IsAttached());
    EXPECT_EQ(widget->CurrentContext(), nullptr);
}

// ---- The draw items of image sources ---------------------------------------

using Pelor::GPU::Test::UploadContext;

const IRect kView(0, 0, 400, 400);

std::unique_ptr<DataPyramid> rgbImage(const ISize& size)
{
    using namespace Pelor::DataStorage;
    return std::make_unique<DataPyramid>(ChannelSet::of({ChannelId::Red, ChannelId::Green, ChannelId::Blue}),
                                         int(ElementType::UInt8), size);
}

// An indexed image whose palette carries the given flag byte; made from a
// plane, so the pyramid keeps its default (smoothing) filter mode.
std::unique_ptr<DataPyramid> indexedImage(const ISize& size, uint8_t flag)
{
    using namespace Pelor::DataStorage;
    DataPalette::ptr palette(new DataPalette);
    palette->count = 2;
    palette->flag = flag;
    palette->colors[0] = 0xFF000000u;
    palette->colors[1] = 0xFFFFFFFFu;
    PixelPlane plane(ChannelSet::of({ChannelId::Indexed}), int(ElementType::UInt8), size);
    plane.setPalette(palette);
    return std::make_unique<DataPyramid>(plane);
}

// Rounds half away from zero, as the grid rounds its corners.
double roundHalfAway(double v)
{
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

// What one preparation of a base image must give, from the view alone.
struct ImageExpectation {
    IRect painted;
    IRect cells;
    double levelScale = 1; // 2^level
};

ImageExpectation expectImage(const FastViewport& v, const DataPyramid& image, int level)
{
    ImageExpectation e;
    e.levelScale = std::ldexp(1.0, level);
    const DRect visible = v.VisibleImageRect(&image, true);
    const double f = e.levelScale;
    const DRect V(visible.left / f, visible.top / f, visible.right / f, visible.bottom / f);
    const ISize levelSize = image.level(level).size();
    const IRect shown = IRect(int(std::floor(V.left)), int(std::floor(V.top)), int(std::ceil(V.right)),
                              int(std::ceil(V.bottom)))
                            .intersected(IRect(0, 0, levelSize.w, levelSize.h));
    e.cells = IRect(shown.left / 128, shown.top / 128, std::max((shown.right + 127) / 128, shown.left / 128 + 1),
                    std::max((shown.bottom + 127) / 128, shown.top / 128 + 1));
    // The level rectangle's corners on screen: level pixel p shows at
    // p * zoom * 2^level + the image origin.
    const DPoint zoom = v.ImageScale();
    const DPoint o = v.ImageToViewport(DPoint(0, 0), &image);
    const double xs[2] = {V.left * zoom.x * f + o.x, V.right * zoom.x * f + o.x};
    const double ys[2] = {V.top * zoom.y * f + o.y, V.bottom * zoom.y * f + o.y};
    IRect p(int(std::floor(std::min(xs[0], xs[1]))), int(std::floor(std::min(ys[0], ys[1]))),
            int(std::ceil(std::max(xs[0], xs[1]))), int(std::ceil(std::max(ys[0], ys[1]))));
    if (p.right == p.left)
        ++p.right;
    if (p.bottom == p.top)
        ++p.bottom;
    e.painted = p.intersected(kView);
    return e;
}

bool prepareItem(FastViewport& v, Pelor::GPU::DrawItemWO& item, Pelor::DataStorage::Region& dirty, int& animated)
{
    return item.Prepare(&v, dirty, kView, false, animated);
}

TEST_F(ShownViewport, VirtualImageChoosesLevelScaleAndFilterKindsFromTheZoom)
{
    UploadContext uploads;
    auto image = rgbImage(ISize(1000, 800));
    ASSERT_EQ(image->smoothReduction(), 1);
    ASSERT_FALSE(image->palette());
    viewport->ConnectSource(image.get(), DPoint(), 0);
    auto* item = dynamic_cast<Pelor::GPU::VirtualImage*>(viewport->SourceItem(image.get()));
    ASSERT_NE(item, nullptr);

    // Level: the coarsest at least as detailed as the view; minification 0
    // at a relative zoom of 1 or more, else 1 (smoothing filter mode, no
    // palette); magnification 1 only strictly between 1 and 2.
    struct Case {
        double zoom;
        int level;
        int minKind;
        int magKind;
    };
    const Case cases[] = {
        {0.5, 1, 0, 0},   {0.6, 0, 1, 0},  {0.25, 2, 0, 0}, {0.3, 1, 1, 0}, {1.0, 0, 0, 0},
        {1.5, 0, 0, 1},   {1.999, 0, 0, 1}, {2.0, 0, 0, 0},  {3.0, 0, 0, 0}, {0.75, 0, 1, 0},
        {0.000001, 9, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "zoom " << k.zoom);
        viewport->SetImagePivotScale(DPoint(500, 400), DPoint(k.zoom, k.zoom), false);
        ASSERT_NEAR(viewport->ImageScale().x, k.zoom, 1e-12);
        int level = k.level;
        if (k.zoom < 0.001) // far below the coarsest level: the coarsest
            level = image->levelCount() - 1;
        ASSERT_LT(level, image->levelCount());
        const ImageExpectation e = expectImage(*viewport, *image, level);

        Pelor::DataStorage::Region dirty;
        int animated = 7;
        ASSERT_TRUE(prepareItem(*viewport, *item, dirty, animated));
        EXPECT_EQ(animated, 7);
        const auto& grid = item->Grid();
        EXPECT_EQ(grid.level(), level);
        EXPECT_EQ(grid.minKind(), k.minKind);
        EXPECT_EQ(grid.magKind(), k.magKind);
        EXPECT_EQ(grid.cells(), e.cells);
        EXPECT_EQ(grid.pending(), 0);
        EXPECT_EQ(item->PaintedBounds(), e.painted);
        EXPECT_FALSE(item->PaintedBounds().isEmpty());
        EXPECT_TRUE(item->Intersects(Pelor::DataStorage::Region(e.painted)));

        // The first cell on screen: level pixels times zoom x 2^level, moved
        // to the image origin; corners rounded half away from zero.
        const auto& n = grid.node(0, 0);
        const ISize levelSize = image->level(level).size();
        const int cx = e.cells.left * 128, cy = e.cells.top * 128;
        EXPECT_EQ(n.size, ISize(std::min(128, levelSize.w - cx), std::min(128, levelSize.h - cy)));
        const DPoint o = viewport->ImageToViewport(DPoint(0, 0), image.get());
        const double m = viewport->ImageScale().x * e.levelScale;
        EXPECT_EQ(n.corners[0].x, float(roundHalfAway(cx * m + o.x)));
        EXPECT_EQ(n.corners[0].y, float(roundHalfAway(cy * m + o.y)));
        EXPECT_EQ(n.corners[2].x, float(roundHalfAway((cx + n.size.w) * m + o.x)));
        EXPECT_EQ(n.corners[2].y, float(roundHalfAway((cy + n.size.h) * m + o.y)));
        // Every cell not yet drawn is reported.
        EXPECT_TRUE(dirty.intersects(n.box.intersected(kView)));
    }
    viewport->DisconnectAll();
}

TEST_F(ShownViewport, VirtualImageFilterKindsOfPalettedImages)
{
    UploadContext uploads;
    // A palette with a smoothing filter mode: the palette's flag byte.
    auto paletted = indexedImage(ISize(600, 500), 2);
    ASSERT_TRUE(paletted->palette());
    ASSERT_NE(paletted->smoothReduction(), 0);
    // A palette pyramid made whole keeps the unfiltered mode: always 0.
    Pelor::DataStorage::DataPalette::ptr palette(new Pelor::DataStorage::DataPalette);
    palette->count = 2;
    palette->flag = 2;
    auto unfiltered = std::make_unique<DataPyramid>(ISize(600, 500), palette, DataPyramid::ProfilePtr());
    ASSERT_EQ(unfiltered->smoothReduction(), 0);

    struct Case {
        DataPyramid* image;
        double zoom;
        int minKind;
        int magKind;
    };
    const Case cases[] = {
        {paletted.get(), 0.6, 2, 0},   {paletted.get(), 0.5, 0, 0},   {paletted.get(), 1.25, 0, 1},
        {unfiltered.get(), 0.6, 0, 0}, {unfiltered.get(), 0.3, 0, 0}, {unfiltered.get(), 1.25, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << (k.image == paletted.get() ? "paletted" : "unfiltered") << ", zoom "
                                          << k.zoom);
        viewport->DisconnectAll();
        viewport->ConnectSource(k.image, DPoint(), 0);
        auto* item = dynamic_cast<Pelor::GPU::VirtualImage*>(viewport->SourceItem(k.image));
        ASSERT_NE(item, nullptr);
        viewport->SetImagePivotScale(DPoint(300, 250), DPoint(k.zoom, k.zoom), false);
        ASSERT_NEAR(viewport->ImageScale().x, k.zoom, 1e-12);
        Pelor::DataStorage::Region dirty;
        int animated = 0;
        ASSERT_TRUE(prepareItem(*viewport, *item, dirty, animated));
        EXPECT_EQ(item->Grid().minKind(), k.minKind);
        EXPECT_EQ(item->Grid().magKind(), k.magKind);
    }
    viewport->DisconnectAll();
}

TEST_F(ShownViewport, HiddenVirtualImagePreparesNothingAndPaintsNothing)
{
    UploadContext uploads;
    auto image = rgbImage(ISize(300, 200));
    viewport->ConnectSource(image.get(), DPoint(), 0);
    auto* item = dynamic_cast<Pelor::GPU::VirtualImage*>(viewport->SourceItem(image.get()));
    ASSERT_NE(item, nullptr);
    Pelor::DataStorage::Region dirty;
    int animated = 0;
    ASSERT_TRUE(prepareItem(*viewport, *item, dirty, animated));
    ASSERT_FALSE(item->PaintedBounds().isEmpty());
    ASSERT_TRUE(item->Intersects(Pelor::DataStorage::Region(kView)));

    item->SetVisible(false);
    Pelor::DataStorage::Region after;
    EXPECT_FALSE(prepareItem(*viewport, *item, after, animated));
    EXPECT_TRUE(item->PaintedBounds().isEmpty());
    EXPECT_FALSE(item->Intersects(Pelor::DataStorage::Region(kView)));
    EXPECT_TRUE(after.isEmpty());
    EXPECT_EQ(animated, 0);
    viewport->DisconnectAll();
}

TEST_F(ShownViewport, VirtualImageAsksForThePaintAfterNextWhileCellsArePending)
{
    UploadContext uploads;
    // Below a frame the timer path is the one that counts requests: it is
    // taken without a usable context or while a window is active.
    if (widget->IsGPUReady())
        QApplication::setActiveWindow(widget.get());
    ASSERT_TRUE(!widget->IsGPUReady() || QApplication::activeWindow());
    auto image = rgbImage(ISize(300, 200));
    viewport->ConnectSource(image.get(), DPoint(), 0);
    auto* item = dynamic_cast<Pelor::GPU::VirtualImage*>(viewport->SourceItem(image.get()));
    ASSERT_NE(item, nullptr);

    // Every upload buffer in use: no cell can be uploaded.
    void* held[Pelor::GPU::TextureHeap::SlotCount];
    for (void*& b : held)
        ASSERT_NE(b = Pelor::GPU::TextureHeap::Allocate(16), nullptr);
    Pelor::DataStorage::Region dirty;
    int animated = 0;
    int before = viewport->PendingRequests();
    ASSERT_TRUE(prepareItem(*viewport, *item, dirty, animated));
    EXPECT_EQ(item->Grid().pending(), 6);
    EXPECT_EQ(viewport->PendingRequests(), before + 1);
    EXPECT_TRUE(viewport->RepaintTimerActive());
    EXPECT_LE(viewport->RepaintInterval(), 1);
    for (void* b : held)
        Pelor::GPU::TextureHeap::Release(b);

    // Everything uploaded: no further request.
    before = viewport->PendingRequests();
    ASSERT_TRUE(prepareItem(*viewport, *item, dirty, animated));
    EXPECT_EQ(item->Grid().pending(), 0);
    EXPECT_EQ(viewport->PendingRequests(), before);
    viewport->DisconnectAll();
}

// A mask of the given size with a rectangle selected (none when empty).
std::unique_ptr<DataPyramid> maskWith(const ISize& size, const IRect& selected)
{
    auto mask = std::make_unique<DataPyramid>(-1, size);
    const uint8_t full = 255;
    if (!selected.isEmpty())
        mask->channelForWrite(Pelor::DataStorage::ChannelId::Alpha)->fillRect(selected, &full);
    mask->commitUpdates();
    return mask;
}

TEST_F(ShownViewport, EmptySelectionStaysNotReadyAndIsNotAnimated)
{
    auto image = rgbImage(ISize(100, 100));
    auto mask = maskWith(ISize(100, 100), IRect());
    viewport->ConnectSource(image.get(), DPoint(), 0);
    viewport->ConnectSource(mask.get(), DPoint(), 8);
    auto* selection = dynamic_cast<Pelor::GPU::SelectionDI*>(viewport->SourceItem(mask.get()));
    ASSERT_NE(selection, nullptr);
    viewport->SetImagePivotScale(DPoint(50, 50), DPoint(2, 2), false);

    Pelor::DataStorage::Region dirty;
    int animated = 3;
    prepareItem(*viewport, *selection, dirty, animated);
    EXPECT_FALSE(selection->IsReady());
    EXPECT_EQ(animated, 3);
    EXPECT_FALSE(selection->Intersects(Pelor::DataStorage::Region(kView)));
    EXPECT_TRUE(selection->OutlineBounds().isEmpty());
    viewport->DisconnectAll();
}

TEST_F(ShownViewport, SelectionOutlineBoundsAreTheSelectedPixelsInMaskCoordinates)
{
    auto image = rgbImage(ISize(100, 100));
    auto mask = maskWith(ISize(100, 100), IRect(20, 30, 40, 50));
    viewport->ConnectSource(image.get(), DPoint(), 0);
    viewport->ConnectSource(mask.get(), DPoint(5, -10), 8);
    auto* selection = dynamic_cast<Pelor::GPU::SelectionDI*>(viewport->SourceItem(mask.get()));
    ASSERT_NE(selection, nullptr);
    // Nothing traced before the first preparation.
    EXPECT_TRUE(selection->OutlineBounds().isEmpty());
    EXPECT_FALSE(selection->IsReady());

    viewport->SetImagePivotScale(DPoint(50, 50), DPoint(3, 3), false);
    Pelor::DataStorage::Region dirty;
    int animated = 3;
    EXPECT_TRUE(prepareItem(*viewport, *selection, dirty, animated));
    // The selected square, in mask pixels: the offset is not applied.
    EXPECT_EQ(selection->OutlineBounds(), DRect(20, 30, 40, 50));
    EXPECT_TRUE(selection->IsReady());
    EXPECT_EQ(animated, 4);
    EXPECT_FALSE(dirty.isEmpty());
    // The region is not consulted: ready and visible is enough.
    EXPECT_TRUE(selection->Intersects(Pelor::DataStorage::Region()));
    selection->SetVisible(false);
    EXPECT_FALSE(selection->Intersects(Pelor::DataStorage::Region(kView)));
    // Hidden: the traced outline and its bounds stay.
    EXPECT_EQ(selection->OutlineBounds(), DRect(20, 30, 40, 50));
    viewport->DisconnectAll();
}

TEST_F(ShownViewport, SelectionOutsideTheViewIsNotReadyAndNotAnimated)
{
    // The outline is traced, but none of it lies in the visible part: the
    // outline adds nothing, so the item is not ready and not animated.
    auto image = rgbImage(ISize(1000, 1000));
    auto mask = maskWith(ISize(1000, 1000), IRect(20, 30, 40, 50));
    viewport->ConnectSource(image.get(), DPoint(), 0);
    viewport->ConnectSource(mask.get(), DPoint(), 8);
    auto* selection = dynamic_cast<Pelor::GPU::SelectionDI*>(viewport->SourceItem(mask.get()));
    ASSERT_NE(selection, nullptr);
    viewport->SetImagePivotScale(DPoint(700, 700), DPoint(1, 1), false);
    const DRect visible = viewport->VisibleImageRect(mask.get(), true);
    ASSERT_FALSE(visible.isEmpty());
    ASSERT_GE(visible.left, 100); // far from the selected square
    ASSERT_GE(visible.top, 100);

    Pelor::DataStorage::Region dirty;
    int animated = 3;
    prepareItem(*viewport, *selection, dirty, animated);
    EXPECT_EQ(selection->OutlineBounds(), DRect(20, 30, 40, 50)); // traced all the same
    EXPECT_FALSE(selection->IsReady());
    EXPECT_EQ(animated, 3);
    EXPECT_FALSE(selection->Intersects(Pelor::DataStorage::Region(kView)));

    // Brought into view, it is ready and counts as animated.
    viewport->SetImagePivotScale(DPoint(30, 40), DPoint(1, 1), false);
    EXPECT_TRUE(prepareItem(*viewport, *selection, dirty, animated));
    EXPECT_TRUE(selection->IsReady());
    EXPECT_EQ(animated, 4);
    EXPECT_TRUE(selection->Intersects(Pelor::DataStorage::Region(kView)));
    viewport->DisconnectAll();
}

TEST_F(ShownViewport, OverlayPaintedBoundsFollowItsOffsetAndFlatCellsAreShared)
{
    UploadContext uploads;
    auto base = rgbImage(ISize(1000, 800));
    auto overlay = rgbImage(ISize(300, 200)); // all zero: every cell flat
    viewport->ConnectSource(base.get(), DPoint(), 0);
    viewport->ConnectSource(overlay.get(), DPoint(100.5, 50.25), 2);
    viewport->SetImagePivotScale(DPoint(500, 400), DPoint(0.25, 0.25), false);
    ASSERT_EQ(viewport->ImageScale(), DPoint(0.25, 0.25));
    auto* item = dynamic_cast<Pelor::GPU::VirtualImage*>(viewport->SourceItem(overlay.get()));
    auto* baseItem = dynamic_cast<Pelor::GPU::VirtualImage*>(viewport->SourceItem(base.get()));
    ASSERT_NE(item, nullptr);
    ASSERT_NE(baseItem, nullptr);

    Pelor::DataStorage::Region dirty;
    int animated = 0;
    ASSERT_TRUE(prepareItem(*viewport, *item, dirty, animated));
    ASSERT_TRUE(prepareItem(*viewport, *baseItem, dirty, animated));
    // Overlay pixel q shows at (q + offset) * zoom minus the view's offset;
    // the whole overlay lies in the view: level 2 at scale 1.
    const DPoint shift = viewport->Offset();
    const double x0 = 100.5 * 0.25 - shift.x, y0 = 50.25 * 0.25 - shift.y;
    const double x1 = (100.5 + 300) * 0.25 - shift.x, y1 = (50.25 + 200) * 0.25 - shift.y;
    ASSERT_GE(x0, 0);
    ASSERT_LE(x1, 400);
    EXPECT_EQ(item->PaintedBounds(), IRect(int(std::floor(x0)), int(std::floor(y0)), int(std::ceil(x1)),
                                           int(std::ceil(y1))));
    EXPECT_EQ(item->Grid().level(), 2);
    EXPECT_EQ(item->Grid().cells(), IRect(0, 0, 1, 1)); // 75 x 50 level pixels
    // Flat cells are detected for overlays only.
    ASSERT_NE(item->Grid().node(0, 0).texture, nullptr);
    EXPECT_NE(item->Grid().node(0, 0).texture->uniformState, 0);
    ASSERT_NE(baseItem->Grid().node(0, 0).texture, nullptr);
    EXPECT_EQ(baseItem->Grid().node(0, 0).texture->uniformState, 0);
    viewport->DisconnectAll();
}

TEST_F(ShownViewport, FlatOverlayCellOfAnImageWithoutAlphaIsOpaqueWhateverTheUploadBuffersHeld)
{
    // The upload buffers are reused: fill every one with bytes whose fourth
    // byte of each pixel differs from pixel to pixel, as an earlier view's
    // uploads may leave them. A flat cell of an image without alpha is one
    // opaque value (its fourth byte is ignored and arrives opaque) both with
    // fresh and with such buffers, never "transparent" nor "not flat".
    for (bool dirtied : {false, true}) {
        SCOPED_TRACE(dirtied ? "dirtied buffers" : "buffers as found");
        if (dirtied) {
            void* held[Pelor::GPU::TextureHeap::SlotCount] = {};
            const size_t bytes = size_t(Pelor::GPU::cTextureGrid::kCellSize) * Pelor::GPU::cTextureGrid::kCellSize * 4;
            for (auto& p : held) {
                p = Pelor::GPU::TextureHeap::Allocate(bytes);
                ASSERT_NE(p, nullptr);
                auto* b = static_cast<uint8_t*>(p);
                for (size_t i = 0; i < bytes; ++i)
                    b[i] = uint8_t(i % 4 == 3 ? (i / 4) * 37 : 0);
            }
            for (void* p : held)
                Pelor::GPU::TextureHeap::Release(p);
        }
        UploadContext uploads;
        auto base = rgbImage(ISize(400, 400));
        auto overlay = rgbImage(ISize(300, 200)); // all zero: black, one cell at level 2
        viewport->ConnectSource(base.get(), DPoint(), 0);
        viewport->ConnectSource(overlay.get(), DPoint(10, 10), 2);
        viewport->SetImagePivotScale(DPoint(200, 200), DPoint(0.25, 0.25), false);
        auto* item = dynamic_cast<Pelor::GPU::VirtualImage*>(viewport->SourceItem(overlay.get()));
        ASSERT_NE(item, nullptr);
        Pelor::DataStorage::Region dirty;
        int animated = 0;
        ASSERT_TRUE(prepareItem(*viewport, *item, dirty, animated));
        ASSERT_EQ(item->Grid().cells(), IRect(0, 0, 1, 1));
        ASSERT_EQ(item->Grid().TextureFormat(), Pelor::GPU::TextureBGRX8);
        ASSERT_NE(item->Grid().node(0, 0).texture, nullptr);
        EXPECT_EQ(item->Grid().node(0, 0).texture->uniformState, 1);
        viewport->DisconnectAll();
    }
}

} // namespace FastViewportWidgetTestFile
