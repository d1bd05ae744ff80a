// libFuzzer harness of the ICC profile reader: any bytes load or fail
// cleanly; a profile that loads also saves, and converts a few pixels
// through a stage-by-stage transform to sRGB.

#include "cmm/pixel/ColorFormat.h"
#include "cmm/pixel/Processing.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "cmm/transform/XForm.h"

#include <QBuffer>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

using namespace Pelor::CMM;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const cProfile::ptr_t srgb = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("lib.cmm.critical=false\n*.critical=false"));
        return CreateSRGBProfile();
    }();

    cProfile::ptr_t profile(new cProfile);
    if (!profile->LoadFromMemory(data, qint64(size)))
        return 0;

    QBuffer buffer;
    profile->SaveToDevice(&buffer);

    const int channels = ChannelsOfSpace(profile->colorSpace);
    cXForm xform;
    xform.CreateTransform(profile.get(), PlainFormat16(channels), srgb.get(), PlainFormat16(3), 0, NoPrecalc, nullptr,
        3);
    if (xform.IsUsable()) {
        cInternalProcessing processing(xform);
        uint16_t in[4 * 16], out[4 * 16] = {};
        for (int i = 0; i < 4 * 16; ++i)
            in[i] = uint16_t(i * 4111);
        processing.transform(in, out, 4);
    }
    return 0;
}
