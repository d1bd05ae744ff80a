// Hostile vector-layer records (as a file may hold them): shapes with any
// transform, stroke and gradient values, text-warp records on any frame,
// text on a path with any window, offsets, spacing and resolution. Every
// value may be NaN, infinite, 1e300 or extreme. Rendering must end promptly
// (the fuzzer's time limit), never crash, and leave planes within the
// picture limits.

#include "datastorage/core/ImageLimits.h"
#include "datastorage/core/Region.h"
#include "datastorage/paths/VPath.h"
#include "document/core/DocPath.h"
#include "document/effects/BufferManager.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/TextOnPathLayer.h"
#include "document/layers/TextWarp.h"
#include "tests/fuzz/document/FuzzInput.h"

#include <QGuiApplication>
#include <QPainterPath>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace Pelor;
using namespace Pelor::Document;
using Buffers = DataStorage::tBufferMgr<DataStorage::PixelPlane>;
using Pelor::Fuzz::Input;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// A path of up to 12 points, lines and curves, on a 256 pixel field. With the
// scales and shears below a shape stays under about 800 pixels a side: a
// larger legal shape only measures the machine (a gradient fill over it
// outlasts the fuzzer's time limit in the instrumented build).
DataStorage::VPath::shared_ptr_t pathOf(Input& in)
{
    DataStorage::VPath::shared_ptr_t path(new DataStorage::VPath);
    path->moveTo(in.sized(256), in.sized(256));
    const int n = 1 + in.byte() % 12;
    for (int i = 0; i < n; ++i) {
        if (in.byte() % 3 == 0)
            path->cubicTo(DPoint(in.sized(256), in.sized(256)), DPoint(in.sized(256), in.sized(256)),
                          DPoint(in.sized(256), in.sized(256)));
        else
            path->lineTo(in.sized(256), in.sized(256));
    }
    path->setClosed(in.byte() % 2 == 0);
    return path;
}

LayerXForm::Params paramsOf(Input& in)
{
    LayerXForm::Params p;
    if (in.byte() % 2 == 0)
        return p;
    p.angle = float(in.value(360));
    p.scaleX = in.sized(2);
    p.scaleY = in.sized(2);
    p.shearX = in.sized(1);
    p.shearY = in.sized(1);
    // Perspective small enough that the divisor stays away from 0 over the
    // field: a divisor near 0 only asks for a huge picture within the limits.
    p.perspectiveX = in.sized(1e-4);
    p.perspectiveY = in.sized(1e-4);
    return p;
}

void fillOf(Input& in, ShapesFill& fill)
{
    fill.mode = in.field(3);
    fill.gradientType = in.field(5);
    fill.opacity = in.field(101);
    fill.gradientReserved = in.field(4);
    fill.reverse = in.byte() % 2;
    fill.offsetX = in.value(100);
    fill.offsetY = in.value(100);
    fill.angle = in.value(360);
    fill.scale = in.value(2);
    fill.alignWithLayer = in.byte() % 2;
    fill.gradient.smooth = in.field(101);
    if (in.byte() % 4 == 0 && !fill.gradient.points.empty())
        fill.gradient.points.front().position = float(in.value(1));
}

void strokeOf(Input& in, ShapesStroke& stroke)
{
    stroke.mode = in.field(2);
    stroke.style = in.field(6);
    stroke.capStyle = in.field(0x30);
    stroke.joinStyle = in.field(0x90);
    stroke.width = in.sizedField(40);
    stroke.opacity = in.field(101);
    const int dashes = in.byte() % 4;
    for (int i = 0; i < dashes; ++i)
        stroke.dashes.push_back(float(in.value(8)));
}

bool withinLimits(const DataStorage::PixelPlane::ptr_t& plane)
{
    return !plane || (plane->width() <= DataStorage::kMaxImageSide && plane->height() <= DataStorage::kMaxImageSide);
}

void shapes(Input& in, Buffers& buffers)
{
    ShapesLayer layer;
    ShapesLayer::sDataHolder::ptr_t data(new ShapesLayer::sDataHolder);
    data->paths = DataStorage::VPaths::shared_ptr_t(new DataStorage::VPaths);
    const int n = 1 + in.byte() % 3;
    for (int i = 0; i < n; ++i)
        data->paths->push_back(pathOf(in));
    data->xformParams = paramsOf(in);
    data->position = DPoint(in.sized(256), in.sized(256));
    fillOf(in, data->fill);
    strokeOf(in, data->stroke);
    layer.SetData(data);
    data->UpdateBounds(layer, data->GetXForm(in.byte() % 2 == 0));
    DataStorage::Region changed;
    data->Render(ISize(256, 256), buffers, &changed);
    if (!withinLimits(data->plane))
        __builtin_trap();
    // Moved and transformed by hostile amounts.
    layer.Offset(DPoint(in.value(64), in.value(64)), ISize(256, 256), &buffers);
    LayerXForm x = layer.GetXForm();
    x.params = paramsOf(in);
    ShapesLayer target;
    target.Transform(layer, x, ISize(256, 256), &buffers);
    if (target.Data() && !withinLimits(target.Data()->plane))
        __builtin_trap();
}

void warp(Input& in)
{
    sTextWarp w;
    w.style = in.field(17);
    w.orientation = in.field(2);
    w.bend = in.field(101);
    w.horizontalDistortion = in.field(101);
    w.verticalDistortion = in.field(101);
    const QRectF frame(in.sized(256), in.sized(256), in.sized(512), in.sized(512));
    QPainterPath path;
    path.moveTo(in.value(512), in.value(512));
    const int n = 1 + in.byte() % 16;
    for (int i = 0; i < n; ++i)
        path.cubicTo(in.value(512), in.value(512), in.value(512), in.value(512), in.value(512), in.value(512));
    WarpTextPath(path, w, frame);
    const QPointF p(in.value(512), in.value(512));
    (void)UnwarpTextPoint(WarpTextPoint(p, w, frame), w, frame);
}

void textOnPath(Input& in, Buffers& buffers)
{
    TextOnPathLayer layer;
    TextOnPathLayer::sDataHolder::ptr_t data(new TextOnPathLayer::sDataHolder);
    QString text;
    const int letters = in.byte() % 12;
    for (int i = 0; i < letters; ++i)
        text += QChar(u' ' + in.byte() % 95);
    data->text = text;
    data->fontFamily = QStringLiteral("Liberation Sans");
    data->pointSize = in.sizedField(60);
    data->alignment = in.field(4);
    data->offset = in.field(200);
    data->baselineShift = in.field(40);
    data->letterSpacing = in.field(40);
    data->orientation = in.field(8);
    data->capitalization = in.field(5);
    data->verticalAlignment = in.field(3);
    data->dpiX = in.sized(300);
    data->dpiY = in.sized(300);
    data->startFraction = in.value(1);
    data->endFraction = in.value(1);
    fillOf(in, data->fill);
    strokeOf(in, data->stroke);
    DocPath::ptr_t path(new DocPath);
    DocPath::sDataHolder& pd = *path->SetModified();
    pd.paths->push_back(pathOf(in));
    DocPath::NormalizeOrigin(pd, LayerXForm());
    TextOnPathLayer::sDataHolder::SetPath(*data, path, buffers);
    layer.SetData(data);
    DataStorage::Region changed;
    TextOnPathLayer::sDataHolder::UpdateLayout(layer, *data, ISize(256, 256), buffers, &changed);
    if (!withinLimits(data->plane))
        __builtin_trap();
    (void)TextOnPathLayer::sDataHolder::IsTextCut(*data, buffers);
    data->startFraction = in.value(1);
    data->endFraction = in.value(1);
    data->offset = in.field(200);
    TextOnPathLayer::sDataHolder::UpdateCache(*data, TextOnPathLayer::CacheAll, buffers);
    TextOnPathLayer::sDataHolder::UpdateLayout(layer, *data, ISize(256, 256), buffers, &changed);
}

} // namespace

// The font configuration library keeps a block it never frees (a known
// leak of that library, outside this program).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qInstallMessageHandler(quiet);
    // Kept for the whole run (never destroyed): what the toolkit holds stays
    // reachable, and the leak check at the end sees no loose blocks.
    static QGuiApplication* app = new QGuiApplication(*argc, *argv);
    (void)app;
    // The font's caches are filled once, before the first input.
    Buffers buffers;
    const uint8_t warmUp[] = {2, 5, 0, 0, 0, 0};
    Input in(warmUp, sizeof warmUp);
    textOnPath(in, buffers);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    Buffers buffers;
    switch (in.byte() % 3) {
    case 0:
        shapes(in, buffers);
        break;
    case 1:
        warp(in);
        break;
    default:
        textOnPath(in, buffers);
        break;
    }
    return 0;
}
