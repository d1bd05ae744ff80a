// Hostile stored parameters of every layer effect: the first byte picks the
// effect, the rest is a settings document (as documents and recorded
// commands hold them) read through the effect's ReadParams, contour points
// included. The effect then renders small masks of every sample type at
// zoom 1 and 1/4, the request reaching outside the mask: nothing may crash
// or hang, and the coverage must stay finite within 0..1. What was read must
// write and read back to an equal effect.
//
// The work of one input is bounded here: one sample type per input (the
// first byte's high bits and the input's length choose it), and a zoom at
// which the effect would read more than 128 x 128 layer pixels for the
// request (a size or spread of hundreds of pixels blurs and thresholds a
// work area of that reach) is not rendered; its reading, bounds and
// write-back still run.

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "app/SettingsXML.h"
#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/effects/BufferManager.h"
#include "document/effects/ColorOverlay.h"
#include "document/effects/ColorStroke.h"
#include "document/effects/DropShadow.h"
#include "document/effects/InnerGlow.h"
#include "document/effects/InnerShadow.h"
#include "document/effects/OuterGlow.h"
#include "document/effects/Satin.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace Pelor;
using namespace Pelor::Document;
using namespace Pelor::DataStorage;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// The most layer pixels one render may read.
constexpr int64_t kMaxReadPixels = 128 * 128;

std::unique_ptr<LayerEffect> makeEffect(int kind)
{
    switch (kind) {
    case 0: return std::make_unique<DropShadow>();
    case 1: return std::make_unique<InnerShadow>();
    case 2: return std::make_unique<OuterGlow>();
    case 3: return std::make_unique<InnerGlow>();
    case 4: return std::make_unique<Satin>();
    case 5: return std::make_unique<ColorOverlay>();
    default: return std::make_unique<ColorStroke>();
    }
}

template <class T>
void fillMask(DataChannel& c, uint32_t seed)
{
    const int w = c.width(), h = c.height();
    std::vector<T> v(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const double dx = x - w / 2.0, dy = y - h / 2.0;
            // A star with hard and soft parts.
            const double r = std::sqrt(dx * dx + dy * dy) * (1.0 + 0.5 * std::sin(5.0 * std::atan2(dy, dx)));
            double a = r < 20 ? 1.0 : r < 22 ? (22 - r) / 2 : 0.0;
            if ((seed >> 28) == 0)
                a = ((seed >> 8) & 0xff) / 255.0;
            if constexpr (std::is_same_v<T, float>)
                v[size_t(y) * w + x] = float(a);
            else
                v[size_t(y) * w + x] = T(std::lround(a * (std::is_same_v<T, uint8_t> ? 255.0 : 65535.0)));
        }
    setData(c, c.rect(), v.data(), unsigned(w * sizeof(T)), CopyThreads::Caller);
}

// Renders the effect over a mask of the sample type `choice` names (8,
// 16 bits, float) at both zooms.
void renderOne(const LayerEffect& effect, unsigned choice)
{
    tBufferMgr<PixelPlane> buffers;
    const int types[] = {ElementType::UInt8, ElementType::UInt16, ElementType::Float};
    const int type = types[choice % 3];
    DataChannel mask(ISize(70, 66), type);
    if (type == ElementType::UInt8)
        fillMask<uint8_t>(mask, 7);
    else if (type == ElementType::UInt16)
        fillMask<uint16_t>(mask, 7);
    else
        fillMask<float>(mask, 7);
    for (float zoom : {1.0f, 0.25f}) {
        const IRect requested(-10, 5, 90, 60);
        const IRect read = effect.EffectBounds(requested, zoom);
        if (int64_t(read.width()) * int64_t(read.height()) > kMaxReadPixels)
            continue;
        PixelPlane target(ChannelSet(0x201cu), type, mask.size());
        ChannelRegions request(ChannelSet(0x201cu), Region(requested));
        IRect bounds(4, 3, 60, 50);
        int cancel = 0;
        (void)effect.EffectBounds(bounds, zoom);
        ChannelRegions changed(ChannelSet(0x2000u), Region(IRect(10, 10, 20, 20)));
        effect.ExpandRegion(mask.rect(), ChannelSet(0x201cu), changed);
        effect.Render(request, mask, target, bounds, &cancel, zoom, &buffers);
        if (type != ElementType::Float)
            continue;
        std::vector<float> a(size_t(mask.width()) * size_t(mask.height()));
        getData(*target.channel(13), target.rect(), a.data(), unsigned(mask.width() * 4), CopyThreads::Caller);
        for (float v : a)
            if (!(v >= 0.0f && v <= 1.0f))
                __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qInstallMessageHandler(quiet);
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int kind = data[0] % 7;
    std::unique_ptr<LayerEffect> effect = makeEffect(kind);
    QByteArray doc(reinterpret_cast<const char*>(data + 1), int(std::min<size_t>(size - 1, 1 << 16)));
    SettingsXML store(&doc, true);
    effect->ReadParams(SettingsGroupRO(&store, ""));
    renderOne(*effect, (unsigned(data[0]) / 8 + unsigned(size)) % 3);

    SettingsMap once;
    {
        SettingsGroupRW group(&once, "");
        effect->WriteParams(group);
    }
    std::unique_ptr<LayerEffect> first = makeEffect(kind);
    first->ReadParams(SettingsGroupRO(&once, ""));
    if (!first->IsEqual(effect.get()))
        __builtin_trap();
    return 0;
}
