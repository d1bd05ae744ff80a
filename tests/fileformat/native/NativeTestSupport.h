#pragma once

// Shared pieces of the native-format tests: Python as the outside oracle
// (zlib, struct, numpy/scipy), structures over bytes in memory, planes with
// deterministic content at every element type and their bit-exact
// comparison, and saving and loading whole documents in memory.

#include "datastorage/channels/DataChannel.h"
#include "datastorage/paths/VPath.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/DocumentData.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FileSaveOptionsPelor.h"
#include "fileformat/native/FileFormatPelor.h"
#include "fileformat/native/PelorContainer.h"
#include "tests/common/ResidentPython.h"

#include <QBuffer>
#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace Pelor::Test::Native {

namespace FF = Document::FileFormat;
using DataStorage::DataChannel;
using DataStorage::PixelPlane;

// The first Python 3 that can import the modules; empty when none can.
inline QString findPython(const QStringList& modules)
{
    // Looked for once per list of modules.
    static std::map<QStringList, QString> found;
    if (auto it = found.find(modules); it != found.end())
        return it->second;
    QStringList candidates;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Debian's interpreter carries the packages install-deps.sh installs;
    // one earlier on the PATH may not.
    for (const QString& c : {QStringLiteral("/usr/bin/python3"), onPath})
        if (!c.isEmpty() && !candidates.contains(c))
            candidates << c;
    for (const QString& python : candidates) {
        QProcess probe;
        probe.start(python, {QStringLiteral("-c"), QStringLiteral("import ") + modules.join(QLatin1Char(','))});
        if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return found[modules] = python;
    }
    return found[modules] = QString();
}

// Runs the script with the input on standard input; its standard output.
// Fails the test when no interpreter with the modules is there (the test
// tools install them) or the script fails.
inline QByteArray runPython(const char* script, const QByteArray& input, const QStringList& modules = {"zlib"})
{
    const QString python = findPython(modules);
    if (python.isEmpty()) {
        ADD_FAILURE() << "no python3 with " << modules.join(QLatin1Char(' ')).toStdString()
                      << " (scripts/install-deps.sh test installs them)";
        return {};
    }
    const PythonResult run =
        runResidentPython(python, {QStringLiteral("-c"), QString::fromUtf8(script)}, modules, input, 60000);
    if (!run.ok()) {
        ADD_FAILURE() << "python failed: " << run.errors.toStdString();
        return {};
    }
    return run.output;
}

// A readable and writable buffer with a native file structure over it.
struct Memory {
    explicit Memory(const QByteArray& bytes = {}) : data(bytes)
    {
        buffer.setBuffer(&data);
        buffer.open(QIODevice::ReadWrite);
    }
    QByteArray data;
    QBuffer buffer;
};

// The error text a call throws; empty when it throws nothing.
template <class Call>
std::string errorOf(Call call)
{
    try {
        call();
    } catch (const FF::FileFormatError& e) {
        return e.m_message.toStdString();
    }
    return {};
}

inline std::string messageText(const std::string& text) { return text; }
inline std::string messageText(const QString& text) { return text.toStdString(); }

// A refusal in the format's words with its cause after them in parentheses,
// as every refusal of the reader is: "CRC error! (the checksum of ...)".
MATCHER_P(IsRefusal, words, std::string("is \"") + words + " (...)\", the words with a cause")
{
    const std::string text = messageText(arg);
    const std::string head = std::string(words) + " (";
    return text.size() > head.size() + 1 && text.compare(0, head.size(), head) == 0 && text.back() == ')';
}

inline std::vector<uint8_t> bytesOf(const QByteArray& data) { return {data.begin(), data.end()}; }

inline QByteArray hexBytes(const char* hex) { return QByteArray::fromHex(hex); }

// A value of the element type from a fraction 0..1.
inline void elementOf(int type, double fraction, uint8_t* out)
{
    switch (type) {
    case -1: out[0] = uint8_t(std::lround(fraction * 255)); break;
    case -2: {
        const uint16_t v = uint16_t(std::lround(fraction * 65535));
        std::memcpy(out, &v, 2);
        break;
    }
    case -3: {
        const float v = float(fraction);
        std::memcpy(out, &v, 4);
        break;
    }
    default: std::memcpy(out, &fraction, 8); break;
    }
}

// A channel whose elements follow a pattern of the seed: smooth ramps with
// a hashed wobble, so that tiles differ and compress.
inline DataChannel patternChannel(const ISize& size, int type, uint32_t seed)
{
    DataChannel channel(size, type);
    const int e = DataStorage::elementTypeSize(type);
    std::vector<uint8_t> row(size_t(size.w) * size_t(e));
    for (int y = 0; y < size.h; ++y) {
        for (int x = 0; x < size.w; ++x) {
            uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ seed * 83492791u;
            h ^= h >> 13;
            const double f = std::fmod(0.5 + 0.4 * std::sin((x + seed) * 0.05) * std::cos(y * 0.07) +
                                           double(h % 64) / 1024.0,
                                       1.0);
            elementOf(type, f, row.data() + size_t(x) * size_t(e));
        }
        DataStorage::setData(channel, IRect(0, y, size.w, y + 1), row.data(), unsigned(row.size()),
                             DataStorage::CopyThreads::Caller);
    }
    return channel;
}

// A plane of the channel set with a pattern per channel.
inline PixelPlane::ptr_t patternPlane(uint32_t channels, int type, const ISize& size, uint32_t seed)
{
    PixelPlane::ptr_t plane(new PixelPlane(channels, type, size));
    for (int id = 1; id <= 30; ++id)
        if (channels & (1u << id))
            plane->setChannel(id, patternChannel(size, type, seed + uint32_t(id)));
    return plane;
}

// The channel's elements, row by row.
inline std::vector<uint8_t> elementsOf(const DataChannel& channel)
{
    const size_t row = size_t(channel.width()) * size_t(channel.elementSize());
    std::vector<uint8_t> out(row * size_t(std::max(channel.height(), 0)));
    if (!out.empty())
        DataStorage::getData(channel, channel.rect(), out.data(), unsigned(row), DataStorage::CopyThreads::Caller);
    return out;
}

// The channel's elements converted to another element type (8-bit levels
// to 16 bits exactly, as x * 257).
inline std::vector<uint8_t> elementsAs(const DataChannel& channel, int type)
{
    DataChannel converted(channel.size(), type);
    DataStorage::copyRect(converted, channel, channel.rect(), IPoint(0, 0));
    return elementsOf(converted);
}

// Same size, same channels, same element types and every element equal.
inline ::testing::AssertionResult planesIdentical(const PixelPlane& a, const PixelPlane& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return ::testing::AssertionFailure() << "sizes differ";
    for (int id = 0; id <= 30; ++id) {
        const DataChannel* ca = a.channel(id);
        const DataChannel* cb = b.channel(id);
        if (!ca != !cb)
            return ::testing::AssertionFailure() << "channel " << id << " present in one plane only";
        if (!ca)
            continue;
        if (ca->elementType() != cb->elementType())
            return ::testing::AssertionFailure() << "channel " << id << " element types differ";
        if (elementsOf(*ca) != elementsOf(*cb))
            return ::testing::AssertionFailure() << "channel " << id << " elements differ";
    }
    return ::testing::AssertionSuccess();
}

// A native save option set with the profile and Exif/IPTC kept.
inline Pelor::SharedPtr<FF::FileSaveOptionsPelor> pelorOptions(FF::FileFormatPelor& format, int codec)
{
    Pelor::SharedPtr<FF::FileSaveOptionsPelor> options(
        new FF::FileSaveOptionsPelor(&format, 2, -1, 0x7FFFFFFF, 0, QStringLiteral("NativeTest"), false));
    options->SetUsedProfile(true);
    options->SetUsedExif(true);
    options->m_planeCodec = codec;
    return options;
}

// The file that saving the documents with the codec writes; what the save
// tells it leaves out into `told` when given.
inline QByteArray saveDocuments(const Document::NamedDocumentList& documents, const PixelPlane& composite, int codec,
                                bool preview = true, QStringList* told = nullptr)
{
    FF::FileFormatPelor format;
    auto options = pelorOptions(format, codec);
    options->m_writePreview = preview;
    format.PrepareDocumentForSave(FF::FileSaveOptionsPtr(options.get()), documents, composite);
    Memory out;
    options->m_device = &out.buffer;
    EXPECT_TRUE(format.Save(FF::FileSaveOptionsPtr(options.get()), nullptr)) << format.ErrorText().toStdString();
    if (told)
        *told = format.m_warnings;
    return out.data;
}

inline Document::NamedDocumentList loadDocuments(const QByteArray& file, QString* error = nullptr)
{
    FF::FileFormatPelor format;
    Memory in(file);
    Document::NamedDocumentList list;
    const bool loaded = format.LoadData(&in.buffer, list, nullptr);
    if (error)
        *error = loaded ? QString() : format.ErrorText();
    else
        EXPECT_TRUE(loaded) << format.ErrorText().toStdString();
    return list;
}

// What LoadData says of a file: its result, error text and warnings (the
// damage it read past), and the first document.
struct LoadReport {
    bool ok = false;
    QString error;
    QStringList warnings;
    // What the read passed over that is no damage (blocks of a later
    // version).
    QStringList notes;
    Document::DocumentData::ptr_t document;
};

inline LoadReport loadReporting(FF::FileFormatPelor& format, const QByteArray& file)
{
    Memory in(file);
    Document::NamedDocumentList list;
    LoadReport loaded;
    loaded.ok = format.LoadData(&in.buffer, list, nullptr);
    loaded.error = format.ErrorText();
    loaded.warnings = format.m_warnings;
    loaded.notes = format.m_notes;
    if (loaded.ok && !list.documents.empty())
        loaded.document = list.documents.front().document;
    return loaded;
}

inline LoadReport loadReporting(const QByteArray& file)
{
    FF::FileFormatPelor format;
    return loadReporting(format, file);
}

// A closed rectangle of the size from (0, 0), joining the paths before it
// by the kind, under the name.
inline DataStorage::VPath::shared_ptr_t rectanglePath(double w, double h, int kind = DataStorage::VPath::Add,
                                                      const QByteArray& name = {})
{
    DataStorage::VPath::shared_ptr_t path(new DataStorage::VPath());
    path->moveTo(0, 0);
    path->lineTo(w, 0);
    path->lineTo(w, h);
    path->lineTo(0, h);
    path->lineTo(0, 0);
    path->setKind(kind);
    path->setName(name);
    return path;
}

// What LoadPlane gives for a file: the composite, the profile and the
// metadata (collected into a fresh object), or the error text.
struct LoadedPlane {
    bool loaded = false;
    QString error;
    PixelPlane plane;
    CMM::cProfile::ptr_t profile;
    Document::MetaData::ptr metadata{new Document::MetaData()};
};

inline LoadedPlane loadPlane(const QByteArray& file)
{
    FF::FileFormatPelor format;
    Memory in(file);
    LoadedPlane out;
    out.loaded = format.LoadPlane(&in.buffer, out.plane, out.profile, out.metadata, nullptr, nullptr);
    out.error = out.loaded ? QString() : format.ErrorText();
    return out;
}

} // namespace Pelor::Test::Native
