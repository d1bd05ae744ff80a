#pragma once

// Shared pieces of the camera raw tests: DNG files written by tifffile from
// a JSON description (data/raw/make_dng.py), LibRaw data records filled by
// the test, mosaics of a plane, and the outside tools (dcraw_emu,
// raw-identify, exiftool) with the visible skip when they are absent.

#include "app/Locations.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/raw/RawDecoder.h"
#include "tests/common/ResidentPython.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/ScopedEnvironment.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/FormatTestData.h"

#include <libraw/libraw_types.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/prctl.h>

namespace Pelor::Test::Raw {

// While it lives, the camera raw format runs its decoder's tasks in this
// process, for the tests of the development's own steps (its progress
// stages, its cancel) that a child process would hide.
class DecoderInThisProcess {
public:
    DecoderInThisProcess()
    {
        Document::FileFormat::setRawDecoderRunner(&Document::FileFormat::RunRawTask);
    }
    ~DecoderInThisProcess() { Document::FileFormat::setRawDecoderRunner({}); }
    DecoderInThisProcess(const DecoderInThisProcess&) = delete;
    DecoderInThisProcess& operator=(const DecoderInThisProcess&) = delete;
};

// The decoder's limits for the life of the object.
class DecoderLimits {
public:
    DecoderLimits(int seconds, quint64 memoryBytes)
    {
        const Document::FileFormat::RawDecoderLimits limits{seconds, memoryBytes};
        Document::FileFormat::setRawDecoderLimitsOverride(&limits);
    }
    ~DecoderLimits() { Document::FileFormat::setRawDecoderLimitsOverride(nullptr); }
    DecoderLimits(const DecoderLimits&) = delete;
    DecoderLimits& operator=(const DecoderLimits&) = delete;
};

// While it lives, the program starts a script of the test's own in place of
// the camera raw decoder (PELOR_RAW_DECODER): `body` after "#!/bin/sh",
// readable and runnable by every user (for a decoder started as another).
class ScriptDecoder {
public:
    explicit ScriptDecoder(const QString& body)
    {
        const std::filesystem::path dir = makeTempDir("scriptdecoder");
        const QString path = QString::fromStdString((dir / "canvora-rawdecode").string());
        QFile script(path);
        if (script.open(QIODevice::WriteOnly))
            script.write((QStringLiteral("#!/bin/sh\n") + body + QStringLiteral("\n")).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                              QFile::ExeOther);
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                              std::filesystem::perms::others_exec);
        previous_ = qgetenv("PELOR_RAW_DECODER");
        qputenv("PELOR_RAW_DECODER", path.toLocal8Bit());
    }
    ~ScriptDecoder() { qputenv("PELOR_RAW_DECODER", previous_); }
    ScriptDecoder(const ScriptDecoder&) = delete;
    ScriptDecoder& operator=(const ScriptDecoder&) = delete;

private:
    QByteArray previous_;
};

// While it lives, the program starts the stand-in decoder
// (StandInDecoder.cpp, built beside the test program) in the decoder's
// place, with these of its settings (PELOR_STAND_IN_REPLY and the others
// its file names, without the prefix); those not given are removed from
// the environment, which the decoder inherits.
class StandInDecoder {
public:
    explicit StandInDecoder(const std::vector<std::pair<std::string, QByteArray>>& settings)
    {
        const QString path = QFileInfo(Pelor::Detail::executablePath()).absolutePath() +
                             QStringLiteral("/raw_stand_in_decoder");
        set_.push_back(std::make_unique<ScopedEnvironment>("PELOR_RAW_DECODER", QFile::encodeName(path)));
        for (const char* name : {"REPLY", "LENGTH", "SEAL", "CHILDREN", "PIDS", "END"}) {
            std::optional<QByteArray> value;
            for (const auto& [key, given] : settings)
                if (key == name)
                    value = given;
            names_.push_back(std::string("PELOR_STAND_IN_") + name);
            set_.push_back(std::make_unique<ScopedEnvironment>(names_.back().c_str(), value));
        }
    }
    StandInDecoder(const StandInDecoder&) = delete;
    StandInDecoder& operator=(const StandInDecoder&) = delete;

private:
    // The names outlive the guards that hold them (declared first).
    std::list<std::string> names_;
    std::vector<std::unique_ptr<ScopedEnvironment>> set_;
};

// While it lives, this process is the subreaper of its descendants: a
// process whose parent died is reparented here, where the test reaps it.
class Subreaper {
public:
    Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    Subreaper(const Subreaper&) = delete;
    Subreaper& operator=(const Subreaper&) = delete;
};

// A Python that can import tifffile: Debian's first (where the test tools
// are installed), then the one on the path; empty when none can.
inline QString tifffilePython()
{
    static const QString found = [] {
        QStringList candidates{QStringLiteral("/usr/bin/python3")};
        const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (!onPath.isEmpty())
            candidates << onPath;
        for (const QString& python : candidates) {
            QProcess p;
            p.start(python, {QStringLiteral("-c"), QStringLiteral("import tifffile, numpy")});
            if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                return python;
        }
        return QString();
    }();
    return found;
}

#define PELOR_REQUIRE_TIFFFILE()                                                                                      \
    do {                                                                                                              \
        if (::Pelor::Test::Raw::tifffilePython().isEmpty())                                                           \
            GTEST_SKIP() << "python3-tifffile and python3-numpy are needed to write the DNG fixtures "                 \
                            "(scripts/install-deps.sh test)";                                                         \
    } while (0)

// Runs a tool and returns its standard output; empty (with the reason in
// *why) when it does not start or fails.
inline QByteArray runTool(const QString& program, const QStringList& arguments, QString* why = nullptr,
                          int timeoutMs = 120000)
{
    const ChildRun run = runChild(program, arguments, {}, timeoutMs);
    if (!run.ok()) {
        if (why)
            *why = program + QStringLiteral(": ") + QString::fromLocal8Bit(run.errors);
        return {};
    }
    return run.output;
}

// Writes the DNG described by `description` (see make_dng.py) with the
// little-endian uint16 samples `raw` when given; the file's path. A file of
// the same description and samples is written once per test program.
inline std::string writeDng(QJsonObject description, const std::vector<uint16_t>& raw = {},
                            const std::string& stem = "fixture")
{
    static std::map<QByteArray, std::string> written;
    const QByteArray key = QJsonDocument(description).toJson(QJsonDocument::Compact) + QByteArray::fromStdString(stem) +
                           QByteArray(reinterpret_cast<const char*>(raw.data()), int(raw.size() * sizeof(uint16_t)));
    if (auto it = written.find(key); it != written.end() && QFile::exists(QString::fromStdString(it->second)))
        return it->second;
    const std::filesystem::path dir = makeTempDir(stem);
    if (!raw.empty()) {
        const std::string samples = (dir / "samples.u16").string();
        QFile out(QString::fromStdString(samples));
        if (!out.open(QIODevice::WriteOnly))
            return {};
        out.write(reinterpret_cast<const char*>(raw.data()), qint64(raw.size() * sizeof(uint16_t)));
        out.close();
        description.insert(QStringLiteral("raw"), QString::fromStdString(samples));
    }
    const std::string json = (dir / "description.json").string();
    const std::string dng = (dir / (stem + ".dng")).string();
    QFile file(QString::fromStdString(json));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QJsonDocument(description).toJson());
    file.close();
    runResidentPython(tifffilePython(),
                      {Pelor::Test::formatDataPath("raw/make_dng.py"), QString::fromStdString(json),
                       QString::fromStdString(dng)},
                      {QStringLiteral("numpy"), QStringLiteral("tifffile")});
    if (!QFile::exists(QString::fromStdString(dng)))
        return {};
    written[key] = dng;
    return dng;
}

inline QByteArray readBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A LibRaw data record filled by a test: everything zero, the sizes of a
// raw frame (both copies LibRaw keeps) and the sensor samples it points to.
struct DecoderRecord {
    DecoderRecord(int rawWidth, int rawHeight, int width = -1, int height = -1, int left = 0, int top = 0)
        : data(new libraw_data_t)
    {
        std::memset(data.get(), 0, sizeof(libraw_data_t));
        setSizes(rawWidth, rawHeight, width < 0 ? rawWidth : width, height < 0 ? rawHeight : height, left, top);
        samples.assign(size_t(rawWidth) * size_t(rawHeight), 0);
        data->rawdata.raw_image = samples.empty() ? nullptr : samples.data();
        data->sizes.pixel_aspect = 1.0;
        data->rawdata.sizes.pixel_aspect = 1.0;
        data->color.maximum = 65535;
        data->color.raw_bps = 16;
        data->idata.colors = 3;
        std::memcpy(data->idata.cdesc, "RGBG", 5);
        data->idata.filters = 0x94949494; // RGGB
        for (int k = 0; k < 4; ++k) {
            data->color.cam_mul[k] = 1.0f;
            data->color.dng_levels.analogbalance[k] = 1.0f;
        }
        for (int i = 0; i < 3; ++i)
            data->color.cam_xyz[i][i] = 1.0f;
    }

    void setSizes(int rawWidth, int rawHeight, int width, int height, int left, int top)
    {
        for (libraw_image_sizes_t* s : {&data->sizes, &data->rawdata.sizes}) {
            s->raw_width = ushort(rawWidth);
            s->raw_height = ushort(rawHeight);
            s->width = ushort(width);
            s->height = ushort(height);
            s->iwidth = ushort(width);
            s->iheight = ushort(height);
            s->left_margin = ushort(left);
            s->top_margin = ushort(top);
        }
    }

    uint16_t& at(int x, int y) { return samples[size_t(y) * data->rawdata.sizes.raw_width + size_t(x)]; }

    std::unique_ptr<libraw_data_t> data;
    std::vector<uint16_t> samples;
};

// LibRaw's filter word of a 2 x 2 pattern repeated over its 16 codes:
// code (row, column) in bits 2 * (2 * (row mod 8) + column mod 2).
inline unsigned filtersOf(int c00, int c01, int c10, int c11)
{
    unsigned f = 0;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 2; ++column) {
            const int code = (row & 1) ? (column ? c11 : c10) : (column ? c01 : c00);
            f |= unsigned(code & 3) << (2 * (2 * row + column));
        }
    return f;
}

// The channel values of one pixel of an RGB (or any) plane as floats.
inline std::vector<float> pixelOf(const DataStorage::PixelPlane& plane, int x, int y, DataStorage::ChannelSet set)
{
    const DataStorage::PixelFormat format(set, DataStorage::ElementType::Float);
    std::vector<float> v(size_t(format.count()));
    DataStorage::getData(plane, IRect(x, y, x + 1, y + 1), v.data(), 0, format);
    return v;
}

// The whole plane as interleaved floats of the set.
inline std::vector<float> samplesOf(const DataStorage::PixelPlane& plane, DataStorage::ChannelSet set)
{
    const DataStorage::PixelFormat format(set, DataStorage::ElementType::Float);
    std::vector<float> v(size_t(plane.width()) * size_t(plane.height()) * size_t(format.count()));
    DataStorage::getData(plane, plane.rect(), v.data(), 0, format);
    return v;
}

inline std::vector<uint16_t> samples16Of(const DataStorage::PixelPlane& plane, DataStorage::ChannelSet set)
{
    const DataStorage::PixelFormat format(set, DataStorage::ElementType::UInt16);
    std::vector<uint16_t> v(size_t(plane.width()) * size_t(plane.height()) * size_t(format.count()));
    DataStorage::getData(plane, plane.rect(), v.data(), 0, format);
    return v;
}

} // namespace Pelor::Test::Raw

namespace Pelor::Test::Raw {

// Collects the messages logged while it lives (any category and level).
class LogCapture {
public:
    LogCapture()
    {
        instance() = this;
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (LogCapture* c = instance()) {
                std::lock_guard lock(c->mutex_);
                c->lines_ << text;
            }
        });
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        instance() = nullptr;
    }
    bool contains(const QString& text) const
    {
        std::lock_guard lock(mutex_);
        for (const QString& line : lines_)
            if (line.contains(text))
                return true;
        return false;
    }
    int count(const QString& text) const
    {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const QString& line : lines_)
            n += line.contains(text) ? 1 : 0;
        return n;
    }

private:
    static LogCapture*& instance()
    {
        static LogCapture* current = nullptr;
        return current;
    }
    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    QStringList lines_;
};

} // namespace Pelor::Test::Raw
