// The camera raw format's entry points: probe, the common opening over the
// whole file in memory, image information, thumbnails and metadata, and the
// load (the development itself is RawLoadPipeline.cpp).

#include "fileformat/raw/FileFormatLibRaw.h"

#include "cmm/planes/QImageConversion.h"
#include "datastorage/core/ProgressData.h"
#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FormatEntryHelpers.h"
#include "fileformat/core/ImageLimits.h"
#include "fileformat/metadata/MetadataBridge.h"
#include "fileformat/metadata/TagsFileStruct.h"
#include "fileformat/raw/RawDevelopSteps.h"
#include "fileformat/raw/RawFileMetadata.h"

#include <libraw/libraw.h>

#include <QBuffer>
#include <QStringList>
#include <QTransform>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

namespace Pelor::Document::FileFormat {

namespace {

// LibRaw with its data-error reports kept instead of printed: a file that
// ends early or holds corrupt data names that fault when a call fails.
class Decoder : public LibRaw {
public:
    Decoder() : LibRaw(0) { set_dataerror_handler(&Decoder::dataError, this); }

    // The last data error, empty when none was reported.
    QString m_dataError;

private:
    static void dataError(void* self, const char*, const int offset)
    {
        static_cast<Decoder*>(self)->m_dataError =
            offset < 0 ? QStringLiteral("Unexpected end of file")
                       : QStringLiteral("Corrupt data near offset %1").arg(offset);
    }
};

struct ProcessorDeleter {
    void operator()(Decoder* p) const
    {
        p->recycle();
        delete p;
    }
};
using Processor = std::unique_ptr<Decoder, ProcessorDeleter>;

const char* const kThumbnailFormats[8] = {
    "LIBRAW_THUMBNAIL_UNKNOWN", "LIBRAW_THUMBNAIL_JPEG", "LIBRAW_THUMBNAIL_BITMAP", "LIBRAW_THUMBNAIL_BITMAP16",
    "LIBRAW_THUMBNAIL_LAYER",   "LIBRAW_THUMBNAIL_ROLLEI", "LIBRAW_THUMBNAIL_H265", "LIBRAW_THUMBNAIL_JPEGXL",
};

// A failed LibRaw call: logged, and the data error it met, else the call's
// own text, becomes the error text (the library's words, untranslated).
void failCall(QString& error, const Decoder& decoder, const char* operation, const char* call, int code)
{
    qCCritical(logCategory(), "%s: rawProcessor->%s: %s", operation, call, libraw_strerror(code));
    error = decoder.m_dataError.isEmpty() ? QString::fromLatin1(libraw_strerror(code)) : decoder.m_dataError;
}

// The whole file, read from position 0 unless it is larger than the cap.
bool readFile(QIODevice* device, QByteArray& bytes, QString& error)
{
    if (device->size() > kMaxRawFileBytes) {
        error = formatText("Unsupported image size!");
        return false;
    }
    device->seek(0);
    // What the device holds, and one byte more to see a file that grew past
    // the cap: asking for the cap itself reserved a gigabyte on every call.
    bytes = device->read(std::min<qint64>(std::max<qint64>(device->size(), 0), kMaxRawFileBytes) + 1);
    if (bytes.size() > kMaxRawFileBytes) {
        bytes.clear();
        error = formatText("Unsupported image size!");
        return false;
    }
    return true;
}

// The frame sizes LibRaw reported, within the library's limits.
bool framesAccepted(const libraw_data_t& d)
{
    return imageSizeAccepted(d.sizes.raw_width, d.sizes.raw_height) &&
           imageSizeAccepted(d.sizes.width, d.sizes.height);
}

// The common opening: the probe, the bytes, open_buffer and unpack. False
// after the operation's log line, with the error text set.
bool openAndUnpack(FileFormatLibRaw& format, QIODevice* device, const char* operation, QByteArray& bytes,
                   Processor& processor)
{
    if (!format.Probe(device))
        return false;
    if (!readFile(device, bytes, format.m_error))
        return false;
    if (bytes.isEmpty()) {
        qCCritical(logCategory(), "%s: Bad buffer size", operation);
        format.m_error = formatText("Read error!");
        return false;
    }
    processor.reset(new Decoder);
    const int opened = processor->open_buffer(bytes.data(), size_t(bytes.size()));
    if (opened != 0) {
        failCall(format.m_error, *processor, operation, "open_buffer", opened);
        return false;
    }
    if (!framesAccepted(processor->imgdata)) {
        qCCritical(logCategory(), "%s: image size out of range", operation);
        format.m_error = formatText("Damaged file!");
        return false;
    }
    const int unpacked = processor->unpack();
    if (unpacked != 0) {
        failCall(format.m_error, *processor, operation, "unpack", unpacked);
        return false;
    }
    return true;
}

// The colours one CFA pattern names: a pattern of n colours numbers them 0
// to n - 1 (at most four), or uses the cyan, magenta, yellow codes (3, 4, 5)
// of the three-colour and, with green (1), the four-colour complementary
// mosaics.
bool cfaColoursNumbered(const std::vector<uint32_t>& pattern)
{
    std::set<uint32_t> colours(pattern.begin(), pattern.end());
    if (colours.empty())
        return true;
    if (colours == std::set<uint32_t>{3, 4, 5} || colours == std::set<uint32_t>{1, 3, 4, 5})
        return true;
    return colours.size() <= 4 && *colours.rbegin() < colours.size();
}

// The values of a tag node: a byte string's bytes, else each value.
std::vector<uint32_t> tagValues(const DataNode& node)
{
    std::vector<uint32_t> values;
    for (const QVariant& value : node.m_values) {
        if (value.type() == QVariant::ByteArray) {
            for (char byte : value.toByteArray())
                values.push_back(uint8_t(byte));
        } else {
            values.push_back(value.toUInt());
        }
    }
    return values;
}

// The first value of a tag node, 0 when it has none.
uint32_t firstTagValue(const ContainerNode& directory, const char* name)
{
    const std::vector<uint32_t> values = tagValues(*directory.Data(name));
    return values.empty() ? 0 : values.front();
}

// The pixels LibRaw 0.20's DNG reader writes from the lossless JPEG stream
// at `offset`: the frame's samples (rows x columns x components) taken
// `samplesPerPixel` to a pixel; 0 when LibRaw would not start on it (no SOI,
// no lossless frame header (SOF3) or no Huffman table before the scan, no
// scan within 1024 segments, a frame of 0 or more than 16 bits or of more
// than 6 components, or bytes that end first). LibRaw stops at such a
// stream and leaves its part of the image as the allocation held it.
uint64_t losslessJpegPixels(const QByteArray& bytes, uint64_t offset, uint32_t samplesPerPixel)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const uint64_t size = uint64_t(bytes.size());
    uint64_t at = offset;
    const auto u16 = [&](uint64_t p) { return uint32_t(data[p]) << 8 | data[p + 1]; };
    if (at + 2 > size || u16(at) != 0xFFD8)
        return 0;
    at += 2;
    bool lossless = false, table = false, scan = false;
    uint32_t bits = 0, high = 0, wide = 0, components = 0;
    for (int segments = 0; segments < 1024 && !scan; ++segments) {
        if (at + 4 > size)
            return 0;
        const uint32_t marker = u16(at), length = u16(at + 2);
        if (marker <= 0xFF00 || length < 2 || at + 2 + length > size)
            return 0;
        const uint64_t payload = at + 4;
        if (marker == 0xFFC3 && length >= 8) {
            lossless = true;
            bits = data[payload];
            high = u16(payload + 1);
            wide = u16(payload + 3);
            components = data[payload + 5];
        } else if (marker == 0xFFC4) {
            table = true;
        }
        scan = marker == 0xFFDA;
        at += 2 + length;
    }
    if (!scan || !lossless || !table || bits == 0 || bits > 16 || components == 0 || components > 6 || samplesPerPixel == 0)
        return 0;
    return uint64_t(high) * wide * components / samplesPerPixel;
}

// Whether the lossless JPEG streams of a DNG raw image (compression 7) give
// LibRaw every pixel: each tile's stream fills its tile (up to the image's
// edges), or, for an image in strips, the first strip's stream the whole
// image (LibRaw reads no further stream then).
bool losslessTilesFilled(const QByteArray& bytes, const ContainerNode& directory)
{
    const uint64_t width = firstTagValue(directory, "ImageWidth");
    const uint64_t height = firstTagValue(directory, "ImageLength");
    const uint32_t samples = std::max<uint32_t>(firstTagValue(directory, "SamplesPerPixel"), 1);
    const uint64_t tileWidth = firstTagValue(directory, "TileWidth");
    const uint64_t tileLength = firstTagValue(directory, "TileLength");
    if (tileWidth == 0 || tileLength == 0) {
        const std::vector<uint32_t> offsets = tagValues(*directory.Data("StripOffsets"));
        return !offsets.empty() && losslessJpegPixels(bytes, offsets.front(), samples) >= width * height;
    }
    const std::vector<uint32_t> offsets = tagValues(*directory.Data("TileOffsets"));
    const uint64_t across = (width + tileWidth - 1) / tileWidth;
    const uint64_t down = (height + tileLength - 1) / tileLength;
    if (across == 0 || down == 0 || down > uint64_t(offsets.size()) / across)
        return false;
    for (uint64_t t = 0; t < across * down; ++t) {
        const uint64_t rows = std::min(tileLength, height - t / across * tileLength);
        if (losslessJpegPixels(bytes, offsets[size_t(t)], samples) < std::min(tileWidth, width) * rows)
            return false;
    }
    return true;
}

// A CFA pattern entry (CFAPattern, or the Kodak P-series tag 64777) of 36
// values that no CFARepeatPatternDIM of 6 x 6 comes before in its
// directory, as LibRaw 0.20 walks a TIFF-based file's directories (the chain
// from the header and the SubIFDs, entry by entry in file order, whatever
// their values hold): LibRaw takes such an entry for an X-Trans pattern and
// writes its 36 values past the memory it set aside for them, over its own
// reading state (it crashes). Found by the walk below rather than by the
// tag reader, which ends a directory at an entry whose values lie past the
// file (LibRaw reads on there). The refusal's cause, or empty.
QString xtransPatternRefusal(const QByteArray& bytes)
{
    QBuffer device;
    device.setData(bytes);
    if (!device.open(QIODevice::ReadOnly))
        return {};
    BaseReadWrite file(&device, bytes.startsWith("II") ? BaseReadWrite::kLittleEndian : BaseReadWrite::kBigEndian);
    struct Directory {
        int64_t offset;
        QString name;
    };
    std::vector<Directory> pending;
    try {
        int64_t at = 4;
        for (int64_t next = file.ReadU32At(at), n = 0; next != 0 && n < 64; ++n) {
            pending.push_back({next, QStringLiteral("IFD%1").arg(n)});
            int64_t entries = next;
            at = next + 2 + 12 * int64_t(file.ReadU16At(entries));
            next = file.ReadU32At(at);
        }
    } catch (const FileFormatError&) {
        // The chain ends where it stops reading; its directories so far count.
    }
    // Where LibRaw reads an entry's values: in the entry when they fit its
    // four bytes, else at the offset it holds, by LibRaw's own sizes of the
    // field types (a type past 13 counts as bytes, an IFD as 4: unlike
    // ExifTypeSize, which has none for them).
    static constexpr int kTypeSizes[14] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    std::set<int64_t> visited;
    while (!pending.empty() && visited.size() < 256) {
        const Directory directory = pending.back();
        pending.pop_back();
        if (!visited.insert(directory.offset).second)
            continue;
        try {
            int64_t at = directory.offset;
            const uint16_t entries = file.ReadU16At(at);
            if (entries > 512) // LibRaw reads no entry of such a directory
                continue;
            bool xtransDimensions = false;
            for (uint16_t e = 0; e < entries; ++e) {
                int64_t entry = at + 12 * int64_t(e);
                const uint16_t tag = file.ReadU16At(entry);
                const uint16_t type = file.ReadU16At(entry);
                const uint32_t count = file.ReadU32At(entry);
                int64_t values = entry;
                if (uint64_t(count) * kTypeSizes[type < 14 ? type : 0] > 4)
                    values = file.ReadU32At(entry);
                if (tag == 33421) {
                    const uint16_t rows = file.ReadU16At(values);
                    xtransDimensions = xtransDimensions || (rows == 6 && file.ReadU16At(values) == 6);
                } else if ((tag == 33422 || tag == 64777) && count == 36 && !xtransDimensions) {
                    return QStringLiteral("the %1 of directory %2 holds 36 values, an X-Trans pattern, where no "
                                          "CFARepeatPatternDIM of 6 x 6 comes before it")
                        .arg(tag == 33422 ? QStringLiteral("CFAPattern") : QStringLiteral("tag 64777"),
                             directory.name);
                } else if (tag == 330) { // SubIFDs
                    for (uint32_t i = 0; i < count && i < 64; ++i)
                        pending.push_back({file.ReadU32At(values), QStringLiteral("SubIFD%1").arg(i)});
                }
            }
        } catch (const FileFormatError&) {
            // LibRaw stops at what it cannot read; so does the walk.
        }
    }
    return {};
}

// What the probe refuses in the directories of a TIFF-based raw file before
// LibRaw 0.20 sees it, each being a file for which LibRaw reads memory it
// never wrote: a CFA pattern (its first rows x columns values when the
// repeat dimensions are given) whose colours cfaColoursNumbered does not
// take (LibRaw looks them up in a colour table it fills only for those); a
// ColorMatrix1 or ColorMatrix2 of other than 9 or 12 values (three or four
// colours: LibRaw then reads the matrix it did not fill); and, in a DNG, a
// raw image in compression 7 whose lossless JPEG streams do not give every
// pixel; and an X-Trans pattern that xtransPatternRefusal refuses. The
// refusal's words and cause, or empty. A file is TIFF-based, for LibRaw as
// here, when it begins with a byte order ("II" or "MM"), whatever number
// follows it: LibRaw does not check the 42. Files that are not TIFF-based,
// or whose directories the tag reader cannot read, pass its checks (there
// is nothing they can look at).
QString rawDirectoriesRefusal(const QByteArray& bytes)
{
    if (!bytes.startsWith("II") && !bytes.startsWith("MM"))
        return {};
    if (const QString cause = xtransPatternRefusal(bytes); !cause.isEmpty())
        return textWithCause("Invalid CFA pattern!", cause);
    QBuffer device;
    device.setData(bytes);
    if (!device.open(QIODevice::ReadOnly))
        return {};
    const ContainerNode::ptr root = ContainerNode::Create();
    try {
        TagsFileStruct tags(&device);
        if (!tags.ReadTags(root))
            return {};
    } catch (...) {
        return {};
    }
    const bool dng = !root->ContainerByPath("TMP/IFD0")->Data("DNGVersion")->IsEmpty();
    std::vector<ContainerNode::ptr> directories;
    for (std::vector<ContainerNode::ptr> pending{root->ContainerByPath("TMP")}; !pending.empty();) {
        const ContainerNode::ptr directory = pending.back();
        pending.pop_back();
        if (!directory)
            continue;
        pending.insert(pending.end(), directory->m_containers.begin(), directory->m_containers.end());
        directories.push_back(directory);
    }
    const auto name = [](const ContainerNode& directory) { return QString::fromLatin1(directory.m_name); };
    for (const ContainerNode::ptr& directory : directories) {
        const DataNode::ptr pattern = directory->Data("CFAPattern");
        if (pattern->IsEmpty())
            continue;
        std::vector<uint32_t> values = tagValues(*pattern);
        const std::vector<uint32_t> repeat = tagValues(*directory->Data("CFARepeatPatternDIM"));
        if (repeat.size() >= 2 && repeat[0] > 0 && repeat[1] > 0 &&
            uint64_t(repeat[0]) * repeat[1] <= values.size())
            values.resize(size_t(repeat[0]) * repeat[1]);
        if (!cfaColoursNumbered(values)) {
            QStringList colours;
            for (size_t i = 0; i < values.size() && i < 16; ++i)
                colours << QString::number(values[i]);
            if (values.size() > 16)
                colours << QStringLiteral("...");
            return textWithCause("Invalid CFA pattern!",
                                 QStringLiteral("the CFAPattern of directory %1 names the colours %2; a pattern of n "
                                                "colours numbers them from 0 to n - 1")
                                     .arg(name(*directory), colours.join(QStringLiteral(", "))));
        }
    }
    for (const ContainerNode::ptr& directory : directories) {
        for (const char* matrixName : {"ColorMatrix1", "ColorMatrix2"}) {
            const DataNode::ptr matrix = directory->Data(matrixName);
            const size_t count = matrix->m_values.size();
            if (!matrix->IsEmpty() && count != 9 && count != 12)
                return textWithCause("Invalid color matrix!",
                                     QStringLiteral("the %1 of directory %2 holds %3 values, not the 9 or 12 of "
                                                    "three or four colours")
                                         .arg(QLatin1String(matrixName), name(*directory))
                                         .arg(count));
        }
        const uint32_t kind = firstTagValue(*directory, "NewSubfileType");
        const uint32_t photometric = firstTagValue(*directory, "PhotometricInterpretation");
        if (dng && kind == 0 && (photometric == 32803 || photometric == 34892) &&
            firstTagValue(*directory, "Compression") == 7 && !losslessTilesFilled(bytes, *directory))
            return textWithCause("Damaged lossless JPEG data!",
                                 QStringLiteral("the lossless JPEG streams of the raw image in directory %1 do not "
                                                "code all its %2 x %3 pixels")
                                     .arg(name(*directory))
                                     .arg(firstTagValue(*directory, "ImageWidth"))
                                     .arg(firstTagValue(*directory, "ImageLength")));
    }
    return {};
}

// How LibRaw 0.20's identification of the bytes (its open_buffer) ended:
// whether it opened them, or the signal it died of.
struct Identification {
    bool opened = false;
    int signal = 0;
};

// LibRaw 0.20's identification of the bytes, run in a child process. LibRaw
// crashes or aborts on some damaged files in ways the directory checks above
// do not know (a Hasselblad model name it extends past its buffer, say); the
// child, a copy of this process that runs only LibRaw and ends without
// returning, takes the crash instead of the program, which then refuses the
// file. The child's fault handlers are the system's, so that a sanitizer's
// or fuzzer's own handler does not report the crash for this process. Where
// no child can be started, LibRaw identifies the bytes here.
Identification identifyApart(const QByteArray& bytes)
{
    // The latest outcomes other than a crash, by size and content: the entry
    // points probe one file several times (each load through the probe), and
    // one child a file is enough.
    struct Outcome {
        qsizetype size = 0;
        size_t hash = 0;
        bool opened = false;
    };
    static std::mutex mutex;
    static std::array<Outcome, 8> outcomes{};
    static size_t next = 0;
    const qsizetype size = bytes.size();
    const size_t hash = std::hash<std::string_view>{}(std::string_view(bytes.constData(), size_t(size)));
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (const Outcome& outcome : outcomes)
            if (outcome.size == size && outcome.hash == hash)
                return {outcome.opened, 0};
    }
    const auto open = [&] {
        try {
            Processor processor(new Decoder);
            return processor->open_buffer(const_cast<char*>(bytes.constData()), size_t(size)) == 0;
        } catch (...) {
            return false;
        }
    };
    const pid_t child = ::fork();
    if (child < 0)
        return {open(), 0};
    if (child == 0) {
        for (int fault : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
            ::signal(fault, SIG_DFL);
        // What the C library says as it aborts LibRaw is no word of this
        // program's: the refusal names the signal.
        if (const int quiet = ::open("/dev/null", O_WRONLY); quiet >= 0)
            ::dup2(quiet, STDERR_FILENO);
        ::_exit(open() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return {open(), 0};
    }
    if (WIFSIGNALED(status))
        return {false, WTERMSIG(status)};
    const bool opened = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const std::lock_guard<std::mutex> lock(mutex);
    outcomes[next++ % outcomes.size()] = {size, hash, opened};
    return {opened, 0};
}

QImage scaledAndTurned(const QImage& image, int maxSide, int flip)
{
    if (image.isNull())
        return image;
    QImage out = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::FastTransformation);
    int degrees = 0;
    if (flip == 3)
        degrees = 180;
    else if (flip == 5)
        degrees = -90;
    else if (flip == 4 || flip == 6)
        degrees = 90;
    if (degrees != 0)
        out = out.transformed(QTransform().rotate(degrees), Qt::FastTransformation);
    return out;
}

} // namespace

QImage ThumbnailToImage(const libraw_thumbnail_t& t, int maxSide, int flip)
{
    if (!t.thumb) {
        qCCritical(logCategory(), "thumbData.thumb is nullptr");
        return {};
    }
    if (t.tcolors != 1 && t.tcolors != 3) {
        qCCritical(logCategory(), "thumbData.tcolors = %d", t.tcolors);
        return {};
    }
    QImage image;
    switch (int(t.tformat)) {
    case LIBRAW_THUMBNAIL_JPEG:
        if (t.tlength > 0 && t.tlength <= unsigned(INT32_MAX))
            image.loadFromData(reinterpret_cast<const uchar*>(t.thumb), int(t.tlength));
        break;
    case LIBRAW_THUMBNAIL_BITMAP: {
        const uint64_t rowBytes = uint64_t(t.tcolors) * t.twidth;
        if (!imageSizeAccepted(t.twidth, t.theight) || uint64_t(t.tlength) < rowBytes * t.theight) {
            qCCritical(logCategory(), "thumbnail of %d x %d needs more than its %u bytes", t.twidth, t.theight,
                       t.tlength);
            return {};
        }
        image = QImage(t.twidth, t.theight, t.tcolors == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        if (image.isNull())
            return {};
        for (int y = 0; y < t.theight; ++y)
            std::memcpy(image.scanLine(y), t.thumb + rowBytes * uint64_t(y), size_t(rowBytes));
        break;
    }
    case 3:
    case 4:
    case 5:
    case 6:
        qCCritical(logCategory(), "Unexpected thumbnail format: %s", kThumbnailFormats[int(t.tformat)]);
        return {};
    default:
        qCCritical(logCategory(), "Unknown thumbnail format = %d", int(t.tformat));
        return {};
    }
    return scaledAndTurned(image, maxSide, flip);
}

QImage FileFormatLibRaw::DecodeThumbnail(LibRaw& processor, int maxSide, int flip)
{
    const int unpacked = processor.unpack_thumb();
    if (unpacked != 0) {
        qCCritical(logCategory(), "Open thumbnail: %s", libraw_strerror(unpacked));
        return {};
    }
    int code = 0;
    libraw_processed_image_t* processed = processor.dcraw_make_mem_thumb(&code);
    if (!processed) {
        qCCritical(logCategory(), "Null thumbnail, error code = %d", code);
        return {};
    }
    QImage image = ThumbnailToImage(processor.imgdata.thumbnail, maxSide, flip);
    LibRaw::dcraw_clear_mem(processed);
    return image;
}

bool FileFormatLibRaw::Probe(QIODevice* device)
{
    if (!openForProbe(device, m_error))
        return false;
    if (device->isSequential()) {
        m_error = formatText("File is sequential!");
        return false;
    }
    QByteArray bytes;
    if (!readFile(device, bytes, m_error))
        return false;
    if (const QString refusal = rawDirectoriesRefusal(bytes); !refusal.isEmpty()) {
        qCCritical(logCategory(), "Probe: %s", qPrintable(refusal));
        m_error = refusal;
        return false;
    }
    if (!bytes.isEmpty()) {
        const Identification identified = identifyApart(bytes);
        if (identified.signal != 0) {
            const char* name = sigabbrev_np(identified.signal);
            m_error = textWithCause("Damaged file!", QStringLiteral("LibRaw 0.20 crashes identifying it: signal %1")
                                                         .arg(name ? QStringLiteral("SIG") + QLatin1String(name)
                                                                   : QString::number(identified.signal)));
            qCCritical(logCategory(), "Probe: %s", qPrintable(m_error));
            return false;
        }
        if (identified.opened) {
            device->seek(0);
            return true;
        }
    }
    m_error = formatText("Bad File Format");
    return false;
}

bool FileFormatLibRaw::GetImageInfo(QIODevice* device, ImageInfo& info)
{
    return runQuietly(m_error, false, [&] {
        QByteArray bytes;
        Processor processor;
        if (!openAndUnpack(*this, device, "GetImageInfo", bytes, processor))
            return false;
        const int processed = processor->dcraw_process();
        if (processed != 0) {
            failCall(m_error, *processor, "GetImageInfo", "dcraw_process", processed);
            return false;
        }
        int code = 0;
        libraw_processed_image_t* image = processor->dcraw_make_mem_image(&code);
        if (!image) {
            failCall(m_error, *processor, "GetImageInfo", "dcraw_make_mem_image", code);
            return false;
        }
        std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> held(image,
                                                                                           LibRaw::dcraw_clear_mem);
        if (image->type != LIBRAW_IMAGE_BITMAP) {
            qCCritical(logCategory(), "GetImageInfo: type != LIBRAW_IMAGE_BITMAP");
            m_error = formatText("Unsupported image type!");
            return false;
        }
        info.width = image->width;
        info.height = image->height;
        info.bitsPerSample = image->bits == 8 ? 8 : 16;
        info.channels = 0;
        info.colorModel = image->colors == 1 ? 1 : 2;
        return true;
    });
}

QList<ISize> FileFormatLibRaw::GetThumbnailSizes(QIODevice* device)
{
    return runQuietly(m_error, QList<ISize>(), [&] {
        QList<ISize> sizes;
        QByteArray bytes;
        Processor processor;
        if (!openAndUnpack(*this, device, "GetThumbnailSizes", bytes, processor))
            return sizes;
        const libraw_thumbnail_t& t = processor->imgdata.thumbnail;
        if (t.twidth > 0 && t.theight > 0)
            sizes.append(ISize{t.twidth, t.theight});
        return sizes;
    });
}

bool FileFormatLibRaw::LoadThumbnail(QIODevice* device, QImage& image, int largestSide,
                                     DataStorage::ProgressData* progress)
{
    DataStorage::ProgressStage stage(progress);
    if (progress)
        progress->setTotal(5);
    return runQuietly(m_error, false, [&] {
        if (!Probe(device))
            return false;
        QByteArray bytes;
        if (!readFile(device, bytes, m_error))
            return false;
        if (bytes.isEmpty()) {
            qCCritical(logCategory(), "LoadThumbnail: Bad buffer size");
            m_error = formatText("Read error!");
            return false;
        }
        StepProgress(progress);
        Processor processor(new Decoder);
        const int opened = processor->open_buffer(bytes.data(), size_t(bytes.size()));
        if (opened != 0) {
            failCall(m_error, *processor, "LoadThumbnail", "open_buffer", opened);
            return false;
        }
        StepProgress(progress);
        if (!framesAccepted(processor->imgdata)) {
            qCCritical(logCategory(), "LoadThumbnail: image size out of range");
            m_error = formatText("Damaged file!");
            return false;
        }
        const int unpacked = processor->unpack();
        if (unpacked != 0) {
            failCall(m_error, *processor, "LoadThumbnail", "unpack", unpacked);
            return false;
        }
        StepProgress(progress);
        const int processed = processor->dcraw_process();
        if (processed != 0) {
            failCall(m_error, *processor, "LoadThumbnail", "dcraw_process", processed);
            return false;
        }
        StepProgress(progress);
        QImage decoded = DecodeThumbnail(*processor, largestSide, 0);
        StepProgress(progress);
        if (decoded.isNull()) {
            m_error = formatText("No thumbnail");
            return false;
        }
        image = std::move(decoded);
        return true;
    });
}

bool FileFormatLibRaw::LoadMetaInfo(QIODevice* device, const MetaData::ptr& metadata)
{
    if (!metadata)
        return false;
    return runQuietly(m_error, false, [&] {
        QByteArray bytes;
        Processor processor;
        if (!openAndUnpack(*this, device, "LoadMetaInfo", bytes, processor))
            return false;
        const libraw_data_t& d = processor->imgdata;
        const ContainerNode::ptr root = ContainerNode::Create();
        ReadRawFileMetadata(root, d);
        RawDevelopState state;
        state.FillFromDecoder(d);
        state.FillColorData(d);
        BuildToneCurveTable(state);
        state.outputWidth = state.fujiWidth > 0 ? d.sizes.raw_width : d.sizes.width;
        state.outputHeight = state.fujiWidth > 0 ? d.sizes.raw_height : d.sizes.height;
        WriteRawFilterRecord(state, root, storeRawData);
        NodeToSection(*metadata->GetSectionRW("/").Detach(), root);
        return true;
    });
}

bool FileFormatLibRaw::LoadPlane(QIODevice* device, DataStorage::PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                                 MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* progress)
{
    m_warnings.clear();
    if (!Probe(device))
        return false;
    DataStorage::ProgressStage stage(progress);
    try {
        QByteArray bytes;
        if (!readFile(device, bytes, m_error))
            return false;
        if (bytes.isEmpty()) {
            qCCritical(logCategory(), "LoadPlane: Bad buffer size");
            m_error = formatText("Read error!");
            return false;
        }
        CheckCanceled(progress);
        Processor processor(new Decoder);
        const int opened = processor->open_buffer(bytes.data(), size_t(bytes.size()));
        if (opened != 0) {
            failCall(m_error, *processor, "LoadPlane", "open_buffer", opened);
            return false;
        }
        if (!framesAccepted(processor->imgdata)) {
            qCCritical(logCategory(), "LoadPlane: image size out of range");
            throwFormatError("Damaged file!");
        }
        CheckCanceled(progress);
        if (progress)
            progress->nextStage(RawStageWeights().share(QStringLiteral("unpack")));
        const int unpacked = processor->unpack();
        if (unpacked != 0) {
            failCall(m_error, *processor, "LoadPlane", "unpack", unpacked);
            return false;
        }
        RawDevelopState state;
        // Once the sensor data are read, the preview's thumbnail is decoded
        // and LibRaw's buffers and the file's bytes are released, so they
        // do not stay beside the planes of the development.
        QImage thumbnail;
        // A data error LibRaw went over while unpacking (it fills what it
        // could not read) makes the load one read with damage.
        QString dataError;
        auto release = [&] {
            dataError = processor->m_dataError;
            if (preview)
                thumbnail = DecodeThumbnail(*processor, 256, processor->imgdata.sizes.flip & 0xFFFF);
            processor.reset();
            bytes = QByteArray();
        };
        QStringList damage;
        if (!DevelopRawImage(processor->imgdata, state, plane, profile, metadata, storeRawData, damage, progress,
                             release)) {
            // The readers and the demosaic have logged which step refused.
            m_error = formatText("Unsupported or damaged sensor data!");
            return false;
        }
        if (preview) {
            *preview = thumbnail;
            CheckCanceled(progress);
            if (preview->isNull()) {
                QImage rendered;
                DataStorage::pixelPlaneToQImage(rendered, {}, DataStorage::PixelPlane(plane), false);
                *preview = rendered.isNull()
                               ? rendered
                               : rendered.scaled(256, 256, Qt::KeepAspectRatio, Qt::FastTransformation);
            }
        }
        if (!dataError.isEmpty())
            m_warnings.append(dataError);
        m_warnings.append(damage);
        return true;
    } catch (const FileFormatError& error) {
        qCritical("FileFormat:LoadPlane() : exception caught %s", error.m_message.toUtf8().constData());
        m_error = error.m_message;
    } catch (...) {
        qCritical("FileFormat:LoadPlane() : exception caught");
        m_error = caughtFailureText();
    }
    return false;
}

} // namespace Pelor::Document::FileFormat
