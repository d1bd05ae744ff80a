// Style presets from files users import and from the one-line text form the
// settings keep: reading must never crash, hang or loop, every style and
// post-processing reader takes what it reads, and a list that reads writes
// back into a document that reads again with the same presets; the
// post-processing options read from a preset survive being written again. The first
// byte chooses the form:
//   0: a preset list document (XML)
//   1: a preset's one-line text

#include "app/PresetValues.h"
#include "filter/postart/PostArtOptions.h"
#include "filter/styles/StyleRecords.h"
#include "filter/window/PresetList.h"

#include <QBuffer>
#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace {

void quietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// Every reader of a preset's values.
void readEveryGroup(const PresetValues& preset)
{
    Pelor::StyleRecords records;
    oilstrParamsFromPreset(preset, records.oil);
    posterParamsFromPreset(preset, records.comics);
    outlineParamsFromPreset(preset, records.penInk);
    Linotype::paramsFromPreset(preset, records.linocut);
    watercolorParamsFromPreset(preset, records.watercolor);
    pastelParamsFromPreset(preset, records.pastel);
    gouacheParamsFromPreset(preset, records.gouache);
    Points::paramsFromPreset(preset, records.points);
    stencilParamsFromPreset(preset, records.stencil);
    // The post-processing options as read are within their ranges: once
    // written (which leaves out what the text form cannot hold) they come
    // back the same from every further round.
    PostArtOptions options;
    PostArtReadPreset(preset, options);
    PostArtOptions rounds[2];
    for (PostArtOptions& next : rounds) {
        PresetValues written;
        PostArtWritePreset(written, options);
        PostArtReadPreset(written, next);
        options = next;
    }
    if (!(rounds[0] == rounds[1]))
        __builtin_trap();
}

void fuzzList(const QByteArray& bytes)
{
    QByteArray input = bytes;
    QBuffer device(&input);
    device.open(QIODevice::ReadOnly);
    QList<PresetValues> presets;
    int mode = -1;
    PresetListReader reader;
    const bool read = reader.read(&device, presets, mode);
    for (const PresetValues& preset : presets)
        readEveryGroup(preset);
    if (!read || mode < 0 || mode > 8)
        return;

    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    PresetListWriter writer;
    if (!writer.write(&out, presets, 0, mode))
        __builtin_trap();
    out.close();
    out.open(QIODevice::ReadOnly);
    QList<PresetValues> again;
    int modeAgain = -1;
    PresetListReader second;
    if (!second.read(&out, again, modeAgain) || modeAgain != mode || again.size() != presets.size())
        __builtin_trap();
    for (int i = 0; i < presets.size(); ++i)
        if (again[i].name != presets[i].name)
            __builtin_trap();
}

void fuzzText(const QByteArray& bytes)
{
    PresetValues preset;
    if (!preset.fromString(QString::fromUtf8(bytes)))
        return;
    readEveryGroup(preset);
    try {
        PresetValues again;
        if (!again.fromString(preset.toString()) || again.name != preset.name ||
            again.values.size() != preset.values.size())
            __builtin_trap();
    } catch (const std::invalid_argument&) {
        // A name or value holding a separator of the form is refused.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (qInstallMessageHandler(quietMessages), true);
    (void)quiet;
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));
    if (data[0] % 2 == 0)
        fuzzList(bytes);
    else
        fuzzText(bytes);
    return 0;
}
