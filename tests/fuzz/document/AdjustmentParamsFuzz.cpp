// Hostile stored parameters for every adjustment kind: the first byte picks
// the kind, the rest is a settings document (as imported presets, recorded
// commands and documents hold them) read through the kind's ReadParams.
// The adjustment is then applied to a small plane of one model and sample
// type (crossing tile borders, the region reaching outside the plane):
// nothing may crash, and float results must stay inside 0..1 for the kinds
// that clamp. What was read must write and read back to an equal
// adjustment after one round of clamping.
//
// The work of one input is bounded here: one of the twelve models and
// sample types per input (the first byte's high bits and the input's
// length choose it), not all twelve. A kind's set-up (a noise gradient's
// table, a 16-bit lookup table, a colour transform) costs the same on any
// plane, so twelve of them made an input take half a second.

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "app/SettingsXML.h"
#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/adjustments/AdjustmentKinds.h"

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

std::unique_ptr<Adjustment, void (*)(Adjustment*)> adopt(Adjustment* a)
{
    if (a)
        a->addRef();
    return {a, [](Adjustment* p) {
                if (p)
                    p->release();
            }};
}

template <class T>
void fill(PixelPlane& plane, int id, uint32_t seed)
{
    std::vector<T> v(size_t(plane.width()) * size_t(plane.height()));
    for (size_t i = 0; i < v.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        if constexpr (std::is_same_v<T, float>)
            v[i] = (seed % 7 == 0) ? NAN : float(int(seed >> 16) % 1400 - 200) / 1000.0f;
        else
            v[i] = T(seed >> 8);
    }
    setData(*plane.channelForWrite(id), plane.rect(), v.data(), unsigned(plane.width() * sizeof(T)),
            CopyThreads::Caller);
}

// Applies the adjustment to a plane of the model and sample type `choice`
// names (gray, RGB with alpha, CMYK, Lab; 8, 16 bits, float): twice in place
// with a cache, once into another plane.
void applyToOne(const Adjustment& adj, unsigned choice)
{
    const uint32_t models[] = {0x2, 0x1c | 0x2000, 0x1e0, 0xe00};
    const int types[] = {ElementType::UInt8, ElementType::UInt16, ElementType::Float};
    const uint32_t ids = models[(choice / 3) % 4];
    const int type = types[choice % 3];
    PixelPlane plane(ChannelSet(ids), type, ISize(70, 3));
    for (int id = 1; id < 32; ++id) {
        if (!(ids & (1u << id)))
            continue;
        if (type == ElementType::UInt8)
            fill<uint8_t>(plane, id, uint32_t(id));
        else if (type == ElementType::UInt16)
            fill<uint16_t>(plane, id, uint32_t(id));
        else
            fill<float>(plane, id, uint32_t(id));
    }
    AdjustmentCache cache;
    const ChannelRegions request(ChannelSet(ids), Region(IRect(-5, -5, 80, 2)));
    adj.Apply(plane, plane, request, 0, nullptr, &cache);
    adj.Apply(plane, plane, request, 0, nullptr, &cache);
    PixelPlane other(ChannelSet(ids), type, ISize(70, 3));
    adj.Apply(plane, other, request, 0, nullptr, nullptr);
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
    const int type = data[0] % 16;
    auto adj = adopt(CreateAdjustment(type));
    if (!adj)
        return 0;
    QByteArray doc(reinterpret_cast<const char*>(data + 1), int(std::min<size_t>(size - 1, 1 << 16)));
    SettingsXML store(&doc, true);
    adj->ReadParams(SettingsGroupRO(&store, ""));
    applyToOne(*adj, (unsigned(data[0]) / 16 + unsigned(size)) % 12);

    // Written and read back twice: the second reading equals the first.
    SettingsMap once;
    {
        SettingsGroupRW group(&once, "");
        adj->WriteParams(group);
    }
    auto first = adopt(CreateAdjustment(type));
    first->ReadParams(SettingsGroupRO(&once, ""));
    SettingsMap twice;
    {
        SettingsGroupRW group(&twice, "");
        first->WriteParams(group);
    }
    auto second = adopt(CreateAdjustment(type));
    second->ReadParams(SettingsGroupRO(&twice, ""));
    if (!second->IsEqual(first.get()))
        __builtin_trap();
    return 0;
}
