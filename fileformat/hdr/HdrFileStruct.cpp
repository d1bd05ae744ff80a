// Reading and writing the Radiance structure: header, resolution line,
// scanlines in every orientation, the value histogram and its tone curve.

#include "fileformat/hdr/HdrFileStruct.h"

#include "cmm/profile/BuiltinProfiles.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/codecs/RadianceRleCodecs.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/ImageLimits.h"
#include "fileformat/hdr/HdrCorrection.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace Pelor::Document::FileFormat {

using DataStorage::PixelFormat;
using DataStorage::PixelPlane;
namespace Id = DataStorage::ChannelId;

namespace {

// Exact decoded values and how often each occurs.
struct ValueHistogram {
    // Keyed by the exact float. DecodePixel yields finite values only, so there is no NaN key,
    // which would never match itself and would add an entry on each count.
    std::unordered_map<float, uint64_t> counts;
    uint64_t total = 0;
    double sum = 0;

    void add(float v)
    {
        ++counts[v];
        ++total;
        sum += double(v);
    }
};

// Low, mid and high of the counted values, then the curve over the planes.
void normalise(const ValueHistogram& histogram, std::initializer_list<PixelPlane*> planes)
{
    // With a single distinct value there is no spread to map, so the planes keep their decoded
    // values, which may lie above 1.
    if (histogram.counts.size() < 2 || histogram.total == 0)
        return;
    std::vector<std::pair<float, uint64_t>> values(histogram.counts.begin(), histogram.counts.end());
    std::sort(values.begin(), values.end());
    const double mean = histogram.sum / double(histogram.total);
    const uint64_t total = histogram.total;

    float low = values.front().first;
    uint64_t running = 0;
    for (const auto& [value, count] : values) {
        running += count;
        // The value that brings the running count to 1/128 of the total becomes low itself. With
        // 1280 samples, 4 of the smallest value give 4 * 128 = 512 and the walk goes on; 8 of the
        // next give 12 * 128 = 1536 and it stops there. With 128 samples or fewer the first value
        // already qualifies, so nothing is cut.
        if (!(double(value) < mean) || running * 128 >= total) {
            low = value;
            break;
        }
    }
    float high = values.back().first;
    running = 0;
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
        running += it->second;
        // The same walk from the top. When one value makes up more than 127/128 of the samples,
        // both walks end on it, so low equals high and ApplyHdrCorrection takes its branch for a
        // range that is not positive.
        if (!(double(it->first) > mean) || running * 128 >= total) {
            high = it->first;
            break;
        }
    }
    double weighted = 0;
    uint64_t inside = 0;
    for (const auto& [value, count] : values) {
        if (value >= low && value <= high) {
            // Only values from low to high count, so a few extreme highlights cut off above do not
            // pull mid, the value that maps to 0.5, upwards.
            weighted += double(value) * double(count);
            inside += count;
        }
    }
    const float mid = inside ? float(weighted / double(inside)) : float(mean);
    // Both planes get the curve from the same numbers, so a preview matches the full picture; a
    // null entry stands for a read without a full plane.
    for (PixelPlane* plane : planes)
        if (plane)
            ApplyHdrCorrection(*plane, low, mid, high, values.back().first);
}

bool isYAxis(const QByteArray& axis) { return axis.size() == 2 && axis[1] == 'Y'; }

// A decimal number of digits only (no sign, blank or carriage return).
bool decimal(const QByteArray& text, uint32_t& value)
{
    // Ten digits are enough for 4294967295 and keep the sum far inside 64 bits; the check after
    // the loop refuses 4294967296 to 9999999999. Leading zeros count as digits here.
    if (text.isEmpty() || text.size() > 10)
        return false;
    uint64_t v = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9')
            return false;
        v = v * 10 + uint64_t(ch - '0');
    }
    if (v > UINT32_MAX)
        return false;
    value = uint32_t(v);
    return true;
}

// The next byte of the header; the header must end with its resolution
// line before the data do.
uint8_t headerByte(BaseReadWrite& file)
{
    // The callers loop until they meet a line feed, so the end of the data has to throw here for
    // those loops to end on a truncated header.
    if (file.Pos() >= file.Size())
        throwFormatError("Read error!", QStringLiteral("the header ends at byte %1, before its resolution line is "
                                                       "complete")
                                            .arg(countText(file.Size())));
    return file.ReadU8();
}

} // namespace

HdrFileStruct::HdrFileStruct(QIODevice* device) : BaseReadWrite(device, kBigEndian) {}

int HdrFileStruct::SignatureLength(const QByteArray& start)
{
    // The line feed is part of the match, so a signature followed by a carriage return or more
    // text gives 0.
    for (const char* line : {"#?RADIANCE\n", "#?RGBE\n"})
        if (start.startsWith(line))
            return int(std::strlen(line));
    return 0;
}

void HdrFileStruct::ReadHeader(const ContainerNode::ptr& root)
{
    // Peeking 11 bytes covers the longer signature without moving the device; the seek below then
    // places the position right after the line that was found.
    const int signature = m_device && Seek(0) ? SignatureLength(m_device->peek(11)) : 0;
    if (signature == 0 || !Seek(signature))
        throwFormatError(
            "Read error!",
            QStringLiteral("the file of %1 does not start with the line \"#?RADIANCE\" or \"#?RGBE\"")
                .arg(countOf(Size(), "byte", "bytes")));
    ContainerNode::ptr ifd = root->Container(QByteArrayLiteral("IFD0"));
    if (ifd->IsEmpty()) {
        ifd = ContainerNode::Create(QByteArrayLiteral("IFD0"));
        root->AddContainer(ifd);
    }
    for (;;) {
        QByteArray line;
        // Only a line feed ends a line; a carriage return stays part of it, so a line holding just
        // that does not count as the empty line that closes the header.
        for (uint8_t byte = headerByte(*this); byte != '\n'; byte = headerByte(*this))
            line.append(char(byte));
        // The position is now at the first byte of the resolution line, where ReadResolution has
        // to start.
        if (line.isEmpty())
            break;
        const int equals = line.indexOf('=');
        if (equals < 0) {
            ifd->AddData(DataNode::Create(QByteArrayLiteral("Comment"), line));
            continue;
        }
        const QByteArray name = line.left(equals);
        QByteArray raw = line.mid(equals + 1);
        const int zero = raw.indexOf('\0');
        if (zero >= 0)
            raw.truncate(zero);
        const QString value = QString::fromLatin1(raw);
        if (name == "FORMAT") {
            m_xyze = value == QLatin1String("32-bit_rle_xyze");
            ifd->AddData(DataNode::Create(QByteArrayLiteral("FORMAT"), value));
        } else if (name == "EXPOSURE") {
            m_exposure = value.trimmed().toDouble();
            ifd->AddData(DataNode::Create(QByteArrayLiteral("Exposure"), m_exposure));
        } else if (name == "PRIMARIES") {
            const QStringList parts = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (parts.size() < 8)
                continue;
            // The numbers go into a local array first, so a line with a bad number leaves
            // m_primaries as it was. Numbers after the eighth are ignored.
            float xy[8];
            bool all = true;
            for (int i = 0; i < 8 && all; ++i)
                xy[i] = parts[i].toFloat(&all);
            if (!all)
                continue;
            // Pairs of x, y spread into triples with Y = 1: the white point, p = 3, moves from
            // xy[6] and xy[7] to m_primaries[9] and [10], where ReadProfile looks for it.
            for (int p = 0; p < 4; ++p) {
                m_primaries[3 * p] = xy[2 * p];
                m_primaries[3 * p + 1] = xy[2 * p + 1];
                m_primaries[3 * p + 2] = 1.0f;
            }
            DataNode::ptr node = DataNode::Create(QByteArrayLiteral("Primaries"), QVariant());
            node->SetValue(QVariant(double(xy[0])));
            for (int i = 1; i < 8; ++i)
                node->AddValue(double(xy[i]));
            ifd->AddData(node);
        } else {
            ifd->AddData(DataNode::Create(name, value));
        }
    }
}

// Call it straight after ReadHeader, as it reads from the current position. The members change
// only once the whole line has been accepted, but the position has moved even when the result is
// false.
bool HdrFileStruct::ReadResolution()
{
    QByteArray tokens[4];
    uint8_t byte = 0;
    // A single blank ends each token: "-Y 480 +X 640" gives "-Y", "480", "+X", "640". Two blanks
    // in a row between tokens leave an empty one, which then matches no axis or number. A line
    // feed before the fourth token refuses the line.
    for (int t = 0; t < 4; ++t) {
        for (;;) {
            byte = headerByte(*this);
            if (byte == '\n') {
                if (t < 3)
                    return false;
                break;
            }
            if (byte == ' ')
                break;
            tokens[t].append(char(byte));
        }
    }
    // Blanks after the last number still belong to the line, up to its line
    // feed (the pixels start after it); anything else there is no
    // resolution line.
    while (byte != '\n') {
        byte = headerByte(*this);
        if (byte != ' ' && byte != '\n')
            return false;
    }
    static const struct {
        const char* first;
        const char* second;
        uint16_t code;
    } axes[] = {{"-Y", "+X", 1}, {"-Y", "-X", 2}, {"+Y", "-X", 3}, {"+Y", "+X", 4},
                {"+X", "-Y", 5}, {"+X", "+Y", 6}, {"-X", "+Y", 7}, {"-X", "-Y", 8}};
    uint16_t code = 0;
    for (const auto& a : axes)
        if (tokens[0] == a.first && tokens[2] == a.second)
            code = a.code;
    // Pairs that name the same axis twice, such as "-Y 480 +Y 640", are not in the table and end
    // here too.
    if (code == 0)
        return false;
    uint32_t first = 0, second = 0;
    if (!decimal(tokens[1], first) || !decimal(tokens[3], second))
        return false;
    m_orientation = code;
    m_firstAxis = tokens[0];
    m_secondAxis = tokens[2];
    // Codes 1 to 4 are the pairs with Y first, so the table's numbering matters here. "-Y 480 +X
    // 640" and "+X 640 -Y 480" both give width 640 and height 480.
    if (code <= 4) {
        m_width = second;
        m_height = first;
    } else {
        m_width = first;
        m_height = second;
    }
    return true;
}

// Needs the position at the first pixel byte and the sizes from ReadResolution; checkScanlineData
// and DecodeBytes then depend on the codec set here.
void HdrFileStruct::SelectCodec()
{
    // Data of exactly the flat pixels' length are read in the old form,
    // which takes flat pixels as they are: a pixel 1, 1, 1, n among them is
    // a repeat there too, as Radiance reads it (taken as a pixel it is a
    // colour of about 2^118).
    const int64_t left = Size() - Pos();
    if (left == int64_t(m_width) * int64_t(m_height) * 4) {
        SetCodec(std::make_shared<Codecs::OldRleCodec>(this));
        return;
    }
    // The run-length form starts 2, 2 and a width below 32768; it exists
    // for widths of 8 to 32767 only, and narrower scanlines that start so
    // are pixels.
    const int64_t length = isYAxis(m_firstAxis) || m_firstAxis.isEmpty() ? int64_t(m_width) : int64_t(m_height);
    // Either codec reads each later scanline of such a width in the form it
    // starts with.
    const QByteArray next = m_device ? m_device->peek(4) : QByteArray();
    const bool runLengthWidth = length >= kMinRunLengthWidth && length <= kMaxRunLengthWidth;
    // A scanline of 640 pixels in this form starts 2, 2, 2, 128, as 640 = 2 * 256 + 128. A set top
    // bit in the third byte would mean 32768 or more, so those bytes are taken as a pixel. The
    // bytes are only peeked, and the codec reads them again.
    if (runLengthWidth && next.size() == 4 && next[0] == 2 && next[1] == 2 && !(uint8_t(next[2]) & 0x80))
        SetCodec(std::make_shared<Codecs::NewRleCodec>(this));
    else
        SetCodec(std::make_shared<Codecs::OldRleCodec>(this, runLengthWidth));
}

void HdrFileStruct::ReadProfile(CMM::cProfile::ptr_t& profile)
{
    static const float defaults[8] = {0.64f, 0.33f, 0.29f, 0.60f, 0.15f, 0.06f, 0.333f, 0.333f};
    bool near = true;
    for (int i = 0; i < 8; ++i) {
        // Skips the Y of each triple: i = 5 reads index 7, the y of blue.
        const float value = m_primaries[3 * (i / 2) + (i % 2)];
        const double difference = (double(value) - double(defaults[i])) * 1000.0;
        // A coordinate may differ by less than 0.003. White x = 0.3127 against 0.333 gives about
        // -20.3 and leads to a profile of its own. The test is phrased so that a NaN also counts
        // as different.
        if (!(difference > -3.0 && difference < 3.0)) // truncated toward zero: -2 .. 2
            near = false;
    }
    if (near)
        return;
    const CMM::sCIExyY white{m_primaries[9], m_primaries[10], 1.0f};
    const CMM::sCIExyY primaries[3] = {{m_primaries[0], m_primaries[1], 1.0f},
                                       {m_primaries[3], m_primaries[4], 1.0f},
                                       {m_primaries[6], m_primaries[7], 1.0f}};
    // The sRGB curve: x / 12.92 for small values and ((x + 0.055) / 1.055)^2.4 above 0.04045, used
    // for all three channels.
    const float params[5] = {2.4f, float(1.0 / 1.055), float(0.055 / 1.055), float(1.0 / 12.92), 0.04045f};
    CMM::cToneCurve curve;
    CMM::BuildParametricCurve(curve, 1024, 4, params);
    const CMM::cToneCurve curves[3] = {curve, curve, curve};
    CMM::cProfile::ptr_t built = CMM::CreateVirtualRGBProfile(&white, primaries, curves);
    // When no profile can be built, the caller's profile stays in place.
    if (built)
        profile = built;
}

void HdrFileStruct::DecodePixel(const uint8_t* rgbe, float* rgb)
{
    if (rgbe[3] == 0) {
        rgb[0] = rgb[1] = rgb[2] = 0.0f;
        return;
    }
    // 136 is the exponent bias of 128 plus 8 for the mantissa bits. The added half takes the
    // middle of each step: 128 with exponent byte 129 gives 128.5 / 128 = 1.00390625. A zero
    // mantissa beside a nonzero exponent is therefore slightly above black.
    const int exponent = int(rgbe[3]) - 136;
    for (int c = 0; c < 3; ++c)
        rgb[c] = std::ldexp(float(rgbe[c]) + 0.5f, exponent);
}

void HdrFileStruct::EncodePixel(const float* rgb, uint8_t* rgbe)
{
    // NaN and negatives as 0; values from 2^127 up saturate to the largest
    // value an exponent byte can hold.
    const double largest = std::ldexp(255.5 / 256.0, 127);
    double v[3];
    for (int c = 0; c < 3; ++c) {
        const double x = double(rgb[c]);
        v[c] = x > 0.0 ? std::min(x, largest) : 0.0;
    }
    const double m = std::max({v[0], v[1], v[2]});
    if (!(m > 1e-32)) {
        rgbe[0] = rgbe[1] = rgbe[2] = rgbe[3] = 0;
        return;
    }
    int e = 0;
    const double f = std::frexp(m, &e);
    // One scale serves all three components, as they share the exponent. For 1.0, 0.5, 0 frexp
    // gives f = 0.5 and e = 1, the scale is 127.99995, and the bytes are 127, 63, 0, 129. As f is
    // below 1, the largest component stays below 256.
    const double scale = f * 255.9999 / m;
    for (int c = 0; c < 3; ++c)
        rgbe[c] = v[c] > 0.0 ? uint8_t(v[c] * scale) : 0;
    rgbe[3] = uint8_t(e + 128);
}

void HdrFileStruct::ReadPlane(PixelPlane& plane, int factor, DataStorage::ProgressData* progress)
{
    // Without a full plane the histogram counts the kept pixels only, so the curve of a reduced
    // read can differ a little from that of a full one.
    readPlanes(nullptr, plane, std::max(factor, 1), progress);
}

void HdrFileStruct::ReadPlaneWithPreview(PixelPlane& plane, PixelPlane& preview, int maxSide,
                                         DataStorage::ProgressData* progress)
{
    const int64_t w = m_width, h = m_height, s = maxSide;
    // Picks the largest of 8, 4 and 2 at which at least one side, divided by it, still reaches
    // maxSide, else 1. For 4000 x 3000 and maxSide 600, 4000 / 8 = 500 is too small and 4000 / 4 =
    // 1000 is enough, so the preview is 1000 x 750.
    int f = 8;
    if (w / 8 < s && h / 8 < s)
        f = 4;
    if (f == 4 && w / 4 < s && h / 4 < s)
        f = (w / 2 < s && h / 2 < s) ? 1 : 2;
    readPlanes(&plane, preview, f, progress);
}

// Every scanline must be able to come from the data before planes are made.
void HdrFileStruct::checkScanlineData(int64_t scanlines, int64_t length)
{
    const int64_t present = Size() - Pos();
    const bool runLength = dynamic_cast<Codecs::NewRleCodec*>(Codec().get()) != nullptr;
    const bool oldForm = dynamic_cast<Codecs::OldRleCodec*>(Codec().get()) != nullptr;
    // Run-length files may hold scanlines of the old form as well.
    const int64_t perLine = runLength ? std::min(4 + 4 * 2 * ((length + 127) / 128), Codecs::OldRleMinimumBytes(length))
                            : oldForm ? Codecs::OldRleMinimumBytes(length)
                                      : length * 4;
    if (present < scanlines * perLine)
        throwFormatError("Read error!",
                         QStringLiteral("%1 of %2 %7 at least %3 of %4 data "
                                        "at byte %5; the file holds %6 there")
                             .arg(countOf(scanlines, "scanline", "scanlines"), countOf(length, "pixel", "pixels"),
                                  countOf(scanlines * perLine, "byte", "bytes"),
                                  QLatin1String(runLength ? "run-length" : "pixel"), countText(Pos()),
                                  countText(present), nounOf(scanlines, "needs", "need")));
}

// Scanline r (0-based) did not decode whole: the data end in it, or its
// bytes are no scanline.
void HdrFileStruct::refuseScanline(int64_t r, int64_t scanlines)
{
    const char* cause = Pos() >= Size() ? "the data end at byte %3, inside scanline %1 of %2"
                                        : "scanline %1 of %2 does not decode at byte %3";
    // arg fills the lowest-numbered marker first, so the scanline, counted from 1, goes to %1 even
    // in the text where %3 comes first.
    throwFormatError("Read error!", QString::fromLatin1(cause).arg(r + 1).arg(scanlines).arg(countText(Pos())));
}

void HdrFileStruct::readPlanes(PixelPlane* full, PixelPlane& reduced, int factor, DataStorage::ProgressData* progress)
{
    const int64_t width = m_width;
    const int64_t height = m_height;
    if (width < 1 || height < 1)
        throwFormatError("Bad File Format",
                         QStringLiteral("the resolution line gives %1 x %2 pixels").arg(width).arg(height));
    // The size limit comes before checkScanlineData multiplies the sizes and before buffers and
    // planes are allocated from them.
    if (!imageSizeAccepted(width, height))
        throw FileFormatError(imageLimitRefusal(width, height));
    const bool rows = isYAxis(m_firstAxis) || m_firstAxis.isEmpty();
    // "+X 640 -Y 480" is 640 scanlines of 480 pixels, each one a column of the picture.
    const int64_t scanlines = rows ? height : width;
    const int64_t length = rows ? width : height;
    // Picture rows count from the top, so "-Y" runs with the row numbers and "+Y" against them.
    const bool firstForward = m_firstAxis.isEmpty() || m_firstAxis == "-Y" || m_firstAxis == "+X";
    const bool secondForward = m_secondAxis.isEmpty() || m_secondAxis == "+X" || m_secondAxis == "-Y";

    checkScanlineData(scanlines, length);

    // Rounded up to match the pixels kept: a width of 1001 at factor 4 keeps columns 0, 4, up to
    // 1000, which are 251.
    const int64_t outWidth = (width + factor - 1) / factor;
    const int64_t outHeight = (height + factor - 1) / factor;
    if (full) {
        PixelPlane made(0x201C, DataStorage::ElementType::Float, ISize(int(width), int(height)));
        full->swap(made);
    }
    {
        PixelPlane made(0x201C, DataStorage::ElementType::Float, ISize(int(outWidth), int(outHeight)));
        reduced.swap(made);
    }

    const PixelFormat rgb({Id::Red, Id::Green, Id::Blue}, DataStorage::ElementType::Float);
    std::vector<uint8_t> line(size_t(length * 4));
    std::vector<float> decoded(size_t(length * 3));
    std::vector<float> kept(size_t((rows ? outWidth : outHeight) * 3));
    ValueHistogram histogram;

    DataStorage::ProgressStage stage(progress);
    if (progress)
        progress->setTotal(int(scanlines));
    for (int64_t r = 0; r < scanlines; ++r) {
        if (DecodeBytes(line.data(), int32_t(line.size())) != int64_t(line.size()))
            refuseScanline(r, scanlines);
        // The scanline in picture order: along X for rows, along Y for columns.
        for (int64_t c = 0; c < length; ++c) {
            // The bytes are read in file order but stored by picture position: with "-X" and 640
            // pixels, the first one lands at 639.
            const int64_t at = secondForward ? c : length - 1 - c;
            DecodePixel(line.data() + 4 * c, decoded.data() + 3 * at);
        }
        // The scanline's row or column in the picture. Testing this instead of r keeps the same
        // pixels for every orientation.
        const int64_t across = firstForward ? r : scanlines - 1 - r;
        const bool keep = across % factor == 0;
        if (full) {
            // With a full plane every pixel is counted here, and the loop for the reduced plane
            // then adds nothing, so no pixel counts twice.
            for (float v : decoded)
                histogram.add(v);
            const IRect rect = rows ? IRect(0, int(across), int(width), int(across) + 1)
                                    : IRect(int(across), 0, int(across) + 1, int(height));
            // The last number but one is the distance in bytes between rows of the source, at 12
            // bytes per pixel of three floats. A column is a rectangle one pixel wide, so its next
            // row is the next pixel.
            DataStorage::setData(*full, rect, decoded.data(), unsigned(rows ? width * 12 : 12), rgb);
        }
        if (keep) {
            const int64_t n = rows ? outWidth : outHeight;
            for (int64_t k = 0; k < n; ++k) {
                // n is the length divided by factor, rounded up, so the last k * factor is still
                // inside the scanline.
                const float* p = decoded.data() + 3 * k * factor;
                std::copy(p, p + 3, kept.data() + 3 * k);
                if (!full)
                    for (int c = 0; c < 3; ++c)
                        histogram.add(p[c]);
            }
            const int64_t o = across / factor;
            const IRect rect = rows ? IRect(0, int(o), int(outWidth), int(o) + 1)
                                    : IRect(int(o), 0, int(o) + 1, int(outHeight));
            DataStorage::setData(reduced, rect, kept.data(), unsigned(rows ? outWidth * 12 : 12), rgb);
        }
        StepProgress(progress);
    }

    // Has to wait for the last scanline, because low, mid and high depend on the values of the
    // whole picture.
    normalise(histogram, {full, &reduced});
    for (PixelPlane* plane : {full, &reduced})
        if (plane)
            if (DataStorage::DataChannel* alpha = plane->channelForOverwrite(Id::Alpha))
                alpha->fillRectMax(plane->rect());
}

// Writes the scanlines alone, top row first and left to right, so the header and a "-Y h +X w"
// line have to come before it. The plane's values are encoded as they are; the curve applied on
// loading is not undone.
void HdrFileStruct::WritePlane(const PixelPlane& plane, DataStorage::ProgressData* progress)
{
    const int width = plane.size().width();
    const int height = plane.size().height();
    // Run-length scanlines are for widths of 8 to 32767: every reader takes
    // others for pixels.
    if (width >= kMinRunLengthWidth && width <= kMaxRunLengthWidth)
        SetCodec(std::make_shared<Codecs::NewRleCodec>(this));
    else
        SetCodec(std::make_shared<Codecs::BaseCodec>(this));
    const PixelFormat rgb(0x1C, DataStorage::ElementType::Float);
    std::vector<float> row(size_t(width) * 3, 0.0f);
    std::vector<uint8_t> line(size_t(width) * 4, 0);
    DataStorage::ProgressStage stage(progress);
    if (progress)
        progress->setTotal(height);
    for (int y = 0; y < height; ++y) {
        // Each row arrives as packed float red, green, blue, whatever element type the plane has,
        // which is the layout EncodePixel steps through three at a time.
        DataStorage::getData(plane, IRect(0, y, width, y + 1), row.data(), unsigned(width * 12), rgb);
        for (int x = 0; x < width; ++x)
            EncodePixel(row.data() + 3 * x, line.data() + 4 * x);
        // The codec swallows write failures and reports 0 bytes.
        if (EncodeBytes(line.data(), int32_t(line.size())) <= 0)
            throwFormatError("Write error!");
        StepProgress(progress);
    }
}

} // namespace Pelor::Document::FileFormat
