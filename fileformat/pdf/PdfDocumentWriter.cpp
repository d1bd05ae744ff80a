// The PDF writer: values, dictionaries, streams, objects, the
// cross-reference table and the trailer.

#include "fileformat/pdf/PdfDocumentWriter.h"

#include "app/CountWords.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/pdf/FlateEncode.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace Pelor::Document::FileFormat::PDF {

using DataStorage::ChannelSet;
using DataStorage::PixelFormat;
using DataStorage::PixelPlane;
namespace ElementType = DataStorage::ElementType;

namespace {

// Builds a PDF page by page and writes it to a device, noting for each object the byte offset that
// the cross-reference table needs. The constructor writes the header and catalog; BeginPage,
// SetUserUnit and DrawImage then prepare objects in m_pending, and EndPage writes these in number
// order, reading and deflating the pixels at that point. Finish adds the document information, the
// page tree, the table and the trailer. Bytes pass through put, except compressed pixels, which
// FlateEncode sends to the same device, so offsets and compressed lengths are taken from the
// device's position.
constexpr uint32_t kColorBits = 0x1FFE;
// A plane's colour bits, masked to bits 1 to 12, must equal one of these sets exactly: bit 1 for
// grey, bits 2 to 4 for RGB, bits 5 to 8 for CMYK.
constexpr uint32_t kGraySet = 0x0002;
constexpr uint32_t kRgbSet = 0x001C;
constexpr uint32_t kCmykSet = 0x01E0;
// Ten levels of three blanks.
constexpr char kIndent[] = "                              ";
constexpr int kMaxIndentLevel = 10;
// The longest page side, in user units, that viewers take.
constexpr double kMaxPageUnits = 14400;
// A strip of rows read from the plane at a time stays below this size.
constexpr int64_t kStripBytes = int64_t(4) << 20;

// 6 significant digits in the shortest form, without an exponent (which
// PDF's number syntax lacks); a value that is not finite writes 0.
QByteArray realText(double v)
{
    if (!std::isfinite(v))
        return "0";
    QByteArray text = QByteArray::number(v, 'g', 6);
    if (!text.contains('e'))
        return text;
    // The exponent form is redone in fixed notation with the decimals that keep six digits:
    // 0.00001234 has exponent -5, so 10 decimals give 0.0000123400, trimmed below to 0.00001234.
    // From a million up there are no decimals, and the test for a point keeps 1000000 from losing
    // its zeros.
    const int exponent = int(std::floor(std::log10(std::fabs(v))));
    const int decimals = std::max(0, 5 - exponent);
    text = QByteArray::number(v, 'f', decimals);
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    return text;
}

// A date as PDF writes it, "D:" and as much of yyyyMMddHHmmss as the value
// holds: a date and time, or an XMP date given to the year, month, day or
// minute only ("2024", "2024-05"); empty for a value that holds no date
// ("D:" alone is none).
QByteArray pdfDate(const QVariant& value)
{
    // Tried before toDateTime, which would turn a date alone into midnight and so add digits the
    // value never held. The first missing group ends the loop: "2024-05" gives "D:202405" and
    // "2024-05-06T07:08" gives "D:202405060708". With seconds the pattern fails and toDateTime
    // takes over.
    if (value.userType() == QMetaType::QString) {
        static const QRegularExpression partial(
            QStringLiteral("^\\s*(\\d{4})(?:-(\\d{2})(?:-(\\d{2})(?:T(\\d{2}):(\\d{2}))?)?)?\\s*$"));
        if (const QRegularExpressionMatch m = partial.match(value.toString()); m.hasMatch()) {
            QByteArray date = "D:";
            for (int i = 1; i <= 5 && m.capturedStart(i) >= 0; ++i)
                date += m.captured(i).toLatin1();
            return date;
        }
    }
    const QDateTime date = value.toDateTime();
    return date.isValid() ? "D:" + date.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() : QByteArray();
}

} // namespace

// DrawImage calls this for the picture before it numbers or adds anything, so a picture refused
// here leaves the page as it was.
void ImageFormatOf(const PixelPlane& plane, QByteArray& colorSpace, int& bitsPerComponent)
{
    const uint32_t colors = plane.presentChannels(ChannelSet(kColorBits)).bits();
    if (colors == kGraySet)
        colorSpace = "DeviceGray";
    else if (colors == kRgbSet)
        colorSpace = "DeviceRGB";
    else if (colors == kCmykSet)
        colorSpace = "DeviceCMYK";
    else
        throwFormatError("Unsupported color space!");
    const int type = plane.colorType();
    if (type == ElementType::UInt8)
        bitsPerComponent = 8;
    else if (type == ElementType::UInt16)
        bitsPerComponent = 16;
    else
        throwFormatError("Unsupported bit depth!");
}

// The catalog can go out first because it names the page tree by number alone. Numbers 1 and 2 are
// fixed, and m_lastObjectNumber starts at 2, so pages begin at 3.
DocumentWriter::DocumentWriter(QIODevice* device) : m_device(device)
{
    put("%PDF-1.7\n", 9);
    // A comment line with bytes above 127 makes programs that inspect the start of the file treat
    // it as binary, not text.
    put("%\xCF\xE5\xEB\xEE\xF0\n", 7);
    m_catalog = Object::Dictionary(
        {{"Type", Object::Name("Catalog")}, {"Pages", Object::Reference(2, &m_pages)}});
    m_pages = Object::Dictionary(
        {{"Type", Object::Name("Pages")}, {"Count", Object::Integer(0)}, {"Kids", MakeArray({})}});
    m_info = Object::Dictionary();
    RecordOffset(1);
    WriteObject(1, m_catalog);
}

DocumentWriter::~DocumentWriter()
{
    // An exception leaving a destructor would end the program, so whatever Finish throws stops
    // here.
    try {
        Finish();
    } catch (...) {
    }
}

int64_t DocumentWriter::position() const { return m_device ? m_device->pos() : 0; }

// Empty writes are skipped, so callers need no test for an empty name or indent; a null device
// fails just as a short write does.
void DocumentWriter::put(const char* bytes, int64_t count)
{
    if (count <= 0)
        return;
    if (!m_device || m_device->write(bytes, count) != count)
        throwFormatError("Write error!");
}

// Must run right before WriteObject for the same number: the device's position is then the first
// byte of "n 0 obj", which is where the table entry has to point.
void DocumentWriter::RecordOffset(int32_t number)
{
    const int64_t offset = position();
    if (offset < 0 || offset > kMaxOffset)
        throwFormatError("Unsupported image size!",
                         QStringLiteral("an object at byte %1 is past the %2 the ten digits of a cross-reference "
                                        "entry address")
                             .arg(countText(offset), countOf(kMaxOffset, "byte", "bytes")));
    m_offsets[number] = offset;
}

void DocumentWriter::WriteEscaped(const char* bytes, int64_t count)
{
    QByteArray out;
    out.reserve(int(count + 8));
    for (int64_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        // This works on bytes, not characters, so half of a UTF-16 unit is escaped too: U+5C0F is
        // 5C 0F and goes out as 5C 5C 0F. A reader would take a bare carriage return for a line
        // feed, hence the "\r".
        if (c == '\\' || c == '(' || c == ')') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    put(out);
}

void DocumentWriter::WriteValue(const Object& object)
{
    switch (object.kind) {
    case ObjectKind::None:
        return;
    case ObjectKind::Boolean:
        put(object.boolean ? QByteArray("true") : QByteArray("false"));
        return;
    case ObjectKind::Integer:
        put(QByteArray::number(object.integer));
        return;
    case ObjectKind::Real:
        put(realText(object.real));
        return;
    case ObjectKind::String: {
        const QByteArray bytes = object.as<StringData>() ? object.as<StringData>()->bytes : QByteArray();
        put("(", 1);
        WriteEscaped(bytes.constData(), bytes.size());
        put(")", 1);
        m_lastChar = ')';
        return;
    }
    case ObjectKind::TextString: {
        const QString text = object.as<WStringData>() ? object.as<WStringData>()->text : QString();
        QByteArray bytes("\xFE\xFF", 2);
        // One pass per UTF-16 unit, high byte first; a character beyond U+FFFF is a surrogate pair
        // and takes four bytes.
        for (const QChar c : text) {
            bytes += char(c.unicode() >> 8);
            bytes += char(c.unicode() & 0xFF);
        }
        put("(", 1);
        WriteEscaped(bytes.constData(), bytes.size());
        put(")", 1);
        m_lastChar = ')';
        return;
    }
    case ObjectKind::Name:
        put("/", 1);
        if (auto* n = object.as<NameData>())
            put(n->name);
        return;
    case ObjectKind::Array:
        put("[ ", 2);
        if (auto* a = object.as<ArrayData>())
            for (const Object& item : a->items) {
                WriteValue(item);
                put(" ", 1);
            }
        put("]", 1);
        m_lastChar = ']';
        return;
    case ObjectKind::Dictionary:
        // An object's outer dictionary starts directly below "n 0 obj", since m_lastChar is a line
        // feed then; one that follows a reference or an array starts on a new line.
        if (auto* d = object.as<DictionaryData>())
            WriteDictionary(d->entries, m_lastChar != '\n');
        return;
    case ObjectKind::Stream:
        if (auto* s = object.as<StreamData>())
            WriteStream(*s);
        return;
    case ObjectKind::Reference:
        // Only the number is written, with generation 0; the target pointer is followed in
        // WriteStream, for Length.
        if (auto* r = object.as<ReferenceData>()) {
            put(QByteArray::number(r->number));
            put(" 0 R", 4);
        }
        m_lastChar = 'R';
        return;
    }
}

void DocumentWriter::WriteDictionary(const Entries& entries, bool lineFeedFirst)
{
    const auto indent = [this] {
        // Points into the blanks so that just the wanted count remains before their end: level 2
        // skips 24 of the 30 and writes 6. Deeper levels than ten keep the indent of ten.
        put(kIndent + sizeof(kIndent) - 1 - 3 * std::min(m_indent, kMaxIndentLevel), 3 * std::min(m_indent, kMaxIndentLevel));
    };
    if (lineFeedFirst)
        put("\n", 1);
    indent();
    put("<<", 2);
    ++m_indent;
    for (const auto& [key, value] : entries) {
        put("\n", 1);
        indent();
        put("/", 1);
        put(key);
        put(" ", 1);
        WriteValue(value);
    }
    --m_indent;
    put("\n", 1);
    indent();
    put(">>", 2);
    m_lastChar = '>';
}

// Works in strips so that a large picture needs no full copy in the buffer: rows of 320,000 bytes
// go 13 at a time (4,194,304 / 320,000), while rows of 6,000 bytes would allow 699 and are held to
// 64. A row larger than the budget still goes alone.
void DocumentWriter::WritePlane(const PixelPlane& plane)
{
    QByteArray colorSpace;
    int bits = 0;
    ImageFormatOf(plane, colorSpace, bits);
    const PixelFormat format(plane.presentChannels(ChannelSet(kColorBits)), plane.colorType());
    const int width = plane.width();
    const int height = plane.height();
    const int64_t rowBytes = int64_t(format.pixelSize()) * width;
    Filters::FlateEncode filter(m_device);
    if (rowBytes > 0 && height > 0) {
        // Whole tile rows at a time where they fit the strip budget.
        int stripRows = int(std::clamp<int64_t>(kStripBytes / rowBytes, 1, 64));
        std::vector<char> buffer(size_t(rowBytes * stripRows), 0);
        for (int y = 0; y < height; y += stripRows) {
            const int rows = std::min(stripRows, height - y);
            const int64_t bytes = rowBytes * rows;
            DataStorage::getData(plane, IRect(0, y, width, y + rows), buffer.data(), unsigned(rowBytes), format);
            if (bits == 16) {
                auto* samples = reinterpret_cast<uint16_t*>(buffer.data());
                // PDF wants the high byte first: on a little-endian host the sample 0x1234 lies in
                // memory as 34 12 and becomes 12 34.
                for (int64_t i = 0, n = bytes / 2; i < n; ++i)
                    samples[i] = uint16_t((samples[i] << 8) | (samples[i] >> 8));
            }
            if (filter.write(buffer.data(), bytes) != bytes)
                throwFormatError("Write error!");
        }
    }
    // The last compressed bytes must be out before this returns, because WriteStream then reads
    // the position to get the length. The filter's destructor would also end the stream, but
    // without reporting a failure.
    filter.Finish();
}

// The dictionary precedes the payload, so a compressed length is not yet known when Length is
// written. It is therefore a reference, whose target integer is filled in here after the payload
// and written as a later object.
void DocumentWriter::WriteStream(StreamData& stream)
{
    WriteDictionary(stream.entries, false);
    put("\nstream\n", 8);
    int64_t length = 0;
    if (const auto* plane = std::get_if<PixelPlane>(&stream.payload)) {
        const int64_t start = position();
        WritePlane(*plane);
        length = position() - start;
    } else if (const auto* bytes = std::get_if<QByteArray>(&stream.payload)) {
        put(*bytes);
        length = bytes->size();
    }
    const auto it = stream.entries.find("Length");
    if (it != stream.entries.end() && it->second.kind == ObjectKind::Reference)
        if (auto* r = it->second.as<ReferenceData>(); r && r->target) {
            // The length is stored as a 32-bit integer, so a payload over 2,147,483,647 bytes is
            // refused instead of wrapping to a wrong value.
            if (length > INT32_MAX)
                throwFormatError("Unsupported image size!");
            *r->target = Object::Integer(int32_t(length));
        }
    // This line feed is not part of the payload, so the length above is taken before it.
    put("\nendstream", 10);
    m_lastChar = 'm';
}

void DocumentWriter::WriteObject(int32_t number, const Object& object)
{
    put(QByteArray::number(number));
    put(" 0 obj\n", 7);
    WriteValue(object);
    put("\nendobj\n", 8);
    m_lastChar = '\n';
}

// Only fills m_info, which Finish writes, so it has to be called before Finish. A later call
// replaces the keys it finds and leaves the others; a date that cannot be read adds no entry.
void DocumentWriter::SetInfo(const MetaData::ptr& metadata)
{
    if (!metadata)
        return;
    const MetaDataSection::ptr& std = metadata->GetSection("/STD");
    if (!std)
        return;
    Entries& info = *m_info.entries();
    for (const char* key : {"Title", "Author", "Creator", "Keywords"})
        if (std->HasValue(key))
            info[key] = Object::TextString(std->GetValue(key).toString());
    if (std->HasValue("CreationDate"))
        if (const QByteArray date = pdfDate(std->GetValue("CreationDate")); !date.isEmpty())
            info["CreationDate"] = Object::String(date);
}

void DocumentWriter::BeginPage(int width, int height)
{
    // m_pending holds one page at a time, so a page still open is written out before the next
    // takes its numbers.
    if (m_pageOpen)
        EndPage();
    m_pageNumber = m_lastObjectNumber + 1;
    m_contentsNumber = m_lastObjectNumber + 2;
    m_lastObjectNumber += 2;
    m_pageWidth = width;
    m_pageHeight = height;
    // Back to one unit per pixel, so that the resolution of the previous page does not carry over.
    m_pageScaleX = m_pageScaleY = 1;
    // References keep the address of their target in m_pending. That works because a std::map does
    // not move its elements when more are inserted; a container that does would break the Length
    // update in WriteStream.
    m_pending[m_contentsNumber] = MakeStream({{"Length", Object::Integer(0)}}, QByteArray());
    m_pending[m_pageNumber] = Object::Dictionary({
        {"Type", Object::Name("Page")},
        {"Parent", Object::Reference(2, &m_pages)},
        {"Contents", Object::Reference(m_contentsNumber, &m_pending[m_contentsNumber])},
        {"Resources", Object::Dictionary({{"XObject", Object::Dictionary()}})},
        {"MediaBox", MakeArray({Object::Integer(0), Object::Integer(0), Object::Integer(width),
                                Object::Integer(height)})},
    });
    Entries& pages = *m_pages.entries();
    auto& kids = pages["Kids"].as<ArrayData>()->items;
    kids.push_back(Object::Reference(m_pageNumber, &m_pending[m_pageNumber]));
    pages["Count"] = Object::Integer(int32_t(kids.size()));
    m_pageOpen = true;
}

void DocumentWriter::SetUserUnit(double xResolution, double yResolution)
{
    const auto usable = [](double r) { return std::isfinite(r) && r >= kSmallestResolution; };
    if (!m_pageOpen)
        return;
    // Without a resolution the page stays as begun, a point a pixel, up to
    // the largest page: a larger one counts in larger units all the same.
    if (!usable(xResolution)) {
        if (std::max(m_pageWidth, m_pageHeight) <= kMaxPageUnits)
            return;
        // At 72 pixels per inch a pixel is one point, the same size as without a resolution, and
        // the code below can then apply the page limit.
        xResolution = yResolution = 72.0;
    }
    if (!usable(yResolution))
        yResolution = xResolution;
    // Viewers size a page by its MediaBox in points and take at most 14,400
    // units a side; a larger page counts in user units of more than one point.
    const double width = m_pageWidth * 72.0 / xResolution;
    const double height = m_pageHeight * 72.0 / yResolution;
    const double longerSide = std::max(width, height);
    // With 40000 pixels at 100 per inch the side is 28800 points, so the unit becomes 2, the scale
    // 0.36 and the MediaBox side 14400. Dividing both scales by the same unit keeps the page's
    // proportions.
    const double userUnit = longerSide > kMaxPageUnits ? longerSide / kMaxPageUnits : 1.0;
    m_pageScaleX = 72.0 / xResolution / userUnit;
    m_pageScaleY = 72.0 / yResolution / userUnit;
    Entries& page = *m_pending[m_pageNumber].entries();
    page["MediaBox"] = MakeArray({Object::Integer(0), Object::Integer(0), Object::Real(m_pageWidth * m_pageScaleX),
                                  Object::Real(m_pageHeight * m_pageScaleY)});
    page["UserUnit"] = Object::Real(userUnit);
}

void DocumentWriter::DrawImage(const PixelPlane& plane, int x, int y)
{
    if (!m_pageOpen)
        return;
    QByteArray colorSpace;
    int bits = 0;
    ImageFormatOf(plane, colorSpace, bits);
    const QByteArray name = "Img" + QByteArray::number(++m_imageCount);

    auto* contents = m_pending[m_contentsNumber].as<StreamData>();
    QByteArray& ops = std::get<QByteArray>(contents->payload);
    if (!ops.isEmpty())
        ops += '\n';
    const auto across = [this](double pixels) { return realText(pixels * m_pageScaleX); };
    const auto down = [this](double pixels) { return realText(pixels * m_pageScaleY); };
    // An image fills a unit square that the matrix scales and moves, and PDF counts y upwards from
    // the bottom, so the offset is that of the lower edge. On a page 2000 pixels high at scale
    // 0.24, a 1000 by 500 image at (100, 200) gives "240 0 0 120 24 312 cm", 312 being (2000 - 500
    // - 200) * 0.24. The q and Q keep the matrix from affecting the next image.
    ops += "q\n   " + across(plane.width()) + " 0 0 " + down(plane.height()) + " " + across(x) + " " +
           down(double(m_pageHeight) - plane.height() - y) + " cm\n   /" + name + " Do\nQ";
    // This Length is a direct number, not a reference, so it has to be renewed each time the
    // operators grow.
    contents->entries["Length"] = Object::Integer(ops.size());

    const int32_t imageNumber = AddImageObject(plane, colorSpace, bits);
    // Alpha goes as the image's soft mask, which viewers composite the
    // picture with on the page; an opaque picture has none.
    if (HasTransparentAlpha(plane)) {
        // The alpha channel is presented as a grey one, so that ImageFormatOf and WritePlane
        // handle it like any grey picture and it gets the DeviceGray space a soft mask must have.
        const PixelPlane mask(*plane.channel(DataStorage::ChannelId::Alpha), DataStorage::ChannelId::Gray);
        QByteArray maskSpace;
        int maskBits = 0;
        ImageFormatOf(mask, maskSpace, maskBits);
        const int32_t maskNumber = AddImageObject(mask, maskSpace, maskBits);
        (*m_pending[imageNumber].entries())["SMask"] = Object::Reference(maskNumber, &m_pending[maskNumber]);
    }
    // The key must be the name used with Do in the page's content, or a viewer cannot find the
    // image. m_imageCount runs on across pages, so names do not repeat.
    Entries& resources = *(*m_pending[m_pageNumber].entries())["Resources"].entries();
    (*resources["XObject"].entries())[name] = Object::Reference(imageNumber, &m_pending[imageNumber]);
}

// The length must have the higher number: EndPage writes in ascending order, and WriteStream puts
// the real size into the integer while the image is being written. The other way round, the 0 set
// here would reach the file.
int32_t DocumentWriter::AddImageObject(const PixelPlane& plane, const QByteArray& colorSpace, int bits)
{
    const int32_t imageNumber = m_lastObjectNumber + 1;
    const int32_t lengthNumber = m_lastObjectNumber + 2;
    m_lastObjectNumber += 2;
    m_pending[lengthNumber] = Object::Integer(0);
    m_pending[imageNumber] = MakeStream(
        {
            {"Type", Object::Name("XObject")},
            {"Subtype", Object::Name("Image")},
            {"Width", Object::Integer(plane.width())},
            {"Height", Object::Integer(plane.height())},
            {"ColorSpace", Object::Name(colorSpace)},
            {"BitsPerComponent", Object::Integer(bits)},
            {"Filter", Object::Name("FlateDecode")},
            {"Length", Object::Reference(lengthNumber, &m_pending[lengthNumber])},
        },
        plane);
    return imageNumber;
}

void DocumentWriter::EndPage()
{
    if (!m_pageOpen)
        return;
    m_lastChar = '\n';
    // The map's ascending order is what makes each image's length follow its image.
    for (const auto& [number, object] : m_pending) {
        RecordOffset(number);
        WriteObject(number, object);
    }
    m_pending.clear();
    m_pageOpen = false;
}

// An entry must be exactly 20 bytes, as readers find one by multiplying its index: 10 digits,
// blank, 5 digits, blank, letter, blank, line feed. Offset 17 gives "0000000017 00000 n " and the
// line feed. RecordOffset's limit keeps the offset within ten digits.
void DocumentWriter::WriteXrefEntry(int64_t offset, int generation, char type)
{
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010lld %05d %c \n", static_cast<long long>(offset), generation, type);
    put(entry, 20);
}

void DocumentWriter::WriteXref()
{
    put("xref\n", 5);
    // Each pass writes one run of consecutive numbers under a line with its first number and
    // count: 0 to 7 give "0 8", while 0, 1, 2, 5, 6 would give "0 3" and "5 2". Number 0, in
    // m_offsets from the start, is the head of the free list and has no object.
    for (auto run = m_offsets.begin(); run != m_offsets.end();) {
        auto end = run;
        int32_t next = run->first;
        while (end != m_offsets.end() && end->first == next) {
            ++end;
            ++next;
        }
        put(QByteArray::number(run->first) + " " + QByteArray::number(next - run->first) + "\n");
        for (auto it = run; it != end; ++it)
            if (it->first == 0)
                WriteXrefEntry(0, 65535, 'f');
            else
                WriteXrefEntry(it->second, 0, 'n');
        run = end;
    }
}

void DocumentWriter::Finish()
{
    // An empty m_offsets marks the file as finished, since entry 0 is there until it is cleared
    // below.
    if (m_offsets.empty())
        return;
    if (m_pageOpen)
        EndPage();
    Entries trailer;
    if (!m_info.entries()->empty()) {
        const int32_t infoNumber = ++m_lastObjectNumber;
        RecordOffset(infoNumber);
        WriteObject(infoNumber, m_info);
        trailer["Info"] = Object::Reference(infoNumber, &m_info);
    }
    // The page tree goes out this late because each BeginPage adds to its Kids and Count.
    RecordOffset(2);
    WriteObject(2, m_pages);
    trailer["Root"] = Object::Reference(1, &m_catalog);
    // Taken before the table is written, because startxref must give the byte where "xref" begins.
    const int64_t xref = position();
    WriteXref();
    // Size is the highest object number plus one. As numbers are given without gaps and entry 0 is
    // counted, objects 1 to 7 give 8; this has to be read before the map is cleared.
    trailer["Size"] = Object::Integer(int32_t(m_offsets.size()));
    m_offsets.clear();
    put("trailer", 7);
    WriteDictionary(trailer, true);
    put("\nstartxref\n", 11);
    put(QByteArray::number(qint64(xref)));
    put("\n%%EOF\n", 7);
}

} // namespace Pelor::Document::FileFormat::PDF
