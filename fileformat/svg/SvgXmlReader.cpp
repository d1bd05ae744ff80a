// The byte-wise XML reader.

#include "fileformat/svg/SvgXmlReader.h"

#include "fileformat/core/FileFormatError.h"
#include "fileformat/svg/SvgRecords.h"

#include <QIODevice>

#include <cstring>

namespace Pelor::Document::FileFormat {

namespace {

constexpr int kBlockSize = 1 << 16;

} // namespace

SvgXmlReader::SvgXmlReader(SvgFileStruct& file) : m_file(file), m_device(file.m_device) {}

bool SvgXmlReader::fill(int64_t position)
{
    if (!m_device || !m_device->seek(position)) {
        m_block.clear();
        m_blockStart = position;
        m_index = 0;
        return false;
    }
    m_block = m_device->read(kBlockSize);
    m_blockStart = position;
    m_index = 0;
    return !m_block.isEmpty();
}

bool SvgXmlReader::next(uint8_t& b)
{
    if (m_index >= m_block.size() && !fill(pos()))
        return false;
    b = uint8_t(m_block[m_index++]);
    return true;
}

uint8_t SvgXmlReader::get()
{
    uint8_t b = 0;
    if (!next(b))
        throwFormatError("Read error!", QStringLiteral("the XML ends at byte %1, inside a tag").arg(countText(pos())));
    return b;
}

void SvgXmlReader::back(int n)
{
    if (m_index >= n)
        m_index -= n;
    else
        fill(pos() - n);
}

void SvgXmlReader::skipSpace()
{
    while (XmlIsSpace(get())) {
    }
    back(1);
}

int64_t SvgXmlReader::skipPast(const char* marker, int markerLength)
{
    const int64_t start = pos();
    const char last = marker[markerLength - 1];
    for (;;) {
        if (m_index >= m_block.size() && !fill(pos()))
            throwFormatError("Read error!", QStringLiteral("the XML ends at byte %1 before the \"%2\" that closes "
                                                           "what begins at byte %3")
                                                .arg(countText(pos()), QLatin1String(marker, markerLength),
                                                     countText(start)));
        const char* data = m_block.constData();
        const void* hit = memchr(data + m_index, last, size_t(m_block.size() - m_index));
        if (!hit) {
            m_index = m_block.size();
            continue;
        }
        m_index = int(static_cast<const char*>(hit) - data) + 1;
        const int64_t end = pos(); // after the marker's last byte
        if (end - start < markerLength)
            continue;
        if (markerLength == 1)
            return end - start - 1;
        // The bytes before the hit, possibly in the previous block.
        QByteArray tail;
        if (m_index >= markerLength) {
            tail = QByteArray(data + m_index - markerLength, markerLength);
        } else {
            const int64_t saved = end;
            back(markerLength);
            for (int i = 0; i < markerLength; ++i)
                tail += char(get());
            if (pos() != saved)
                fill(saved);
        }
        if (memcmp(tail.constData(), marker, size_t(markerLength)) == 0)
            return end - start - markerLength;
    }
}

QByteArray SvgXmlReader::intern(const QByteArray& name)
{
    auto it = m_names.constFind(name);
    if (it != m_names.constEnd())
        return *it;
    m_names.insert(name);
    return name;
}

XmlData::ptr SvgXmlReader::ReadTree()
{
    fill(0);
    auto root = std::make_shared<XmlNodeData>(QByteArray("/"));
    while (XmlData::ptr item = ReadXmlItem(1)) {
        root->AddChild(item);
        Register(item);
        if (item->Name() == "XMLDecl")
            m_latin1 = m_file.ValueToByteArray(item->Attribute("encoding")).toLower() == "iso-8859-1";
    }
    return root;
}

void SvgXmlReader::Register(const XmlData::ptr& item)
{
    if (item->HasAttribute("id"))
        m_file.xmlById[m_file.ValueToByteArray(item->Attribute("id"))] = item;
}

SvgXmlReader::Kind SvgXmlReader::ClassifyXmlItem()
{
    for (;;) {
        uint8_t b = 0;
        do {
            if (!next(b))
                return EndOfInput;
        } while (!XmlIsPrintable(b));
        if (b != '<') {
            back(1);
            return Text;
        }
        if (!next(b))
            return EndOfInput;
        if (b == '/') {
            back(2);
            return EndTag;
        }
        if (b == '?') {
            char more[4];
            for (char& c : more) {
                uint8_t m = 0;
                if (!next(m))
                    return EndOfInput;
                c = char(m);
            }
            if (memcmp(more, "xml", 3) == 0 && (XmlIsSpace(uint8_t(more[3])) || more[3] == '?')) {
                back(1);
                return XmlDecl;
            }
            // Any other processing instruction (a style-sheet link, say)
            // is passed over.
            back(4);
            if (!skipProcessingInstruction())
                return EndOfInput;
            continue;
        }
        if (b == '!') {
            char more[7];
            for (char& c : more) {
                uint8_t m = 0;
                if (!next(m))
                    return EndOfInput;
                c = char(m);
            }
            if (memcmp(more, "[CDATA[", 7) == 0)
                return CData;
            if (memcmp(more, "DOCTYPE", 7) == 0)
                return DocType;
            if (memcmp(more, "--", 2) == 0) {
                back(5);
                return Comment;
            }
            back(8);
            return Element;
        }
        back(1);
        return Element;
    }
}

bool SvgXmlReader::skipProcessingInstruction()
{
    uint8_t previous = 0, b = 0;
    while (next(b)) {
        if (previous == '?' && b == '>')
            return true;
        previous = b;
    }
    return false;
}

XmlData::ptr SvgXmlReader::ReadXmlItem(int depth)
{
    switch (ClassifyXmlItem()) {
    case Element:
        if (depth > kMaxXmlDepth)
            throwFormatError("Read error!", QStringLiteral("the XML element at byte %1 is nested deeper than %2")
                                                .arg(countText(pos() - 1))
                                                .arg(countOf(kMaxXmlDepth, "level", "levels")));
        return ReadElement(depth);
    case XmlDecl:
        return ReadXmlDecl();
    case CData:
        return ReadCData();
    case Comment:
        return ReadComment();
    case DocType:
        return ReadDocType();
    case Text:
        return ReadText();
    case EndTag:
    case EndOfInput:
        break;
    }
    return {};
}

QByteArray SvgXmlReader::ReadXmlName()
{
    skipSpace();
    QByteArray name;
    for (;;) {
        const uint8_t b = get();
        if (XmlIsAlpha(b) || b == ':' || b == '_' || (!name.isEmpty() && (XmlIsDigit(b) || b == '-' || b == '.'))) {
            name += char(b);
            continue;
        }
        back(1);
        return intern(name);
    }
}

bool SvgXmlReader::ReadXmlAttribute(QByteArray& name, QVariant& value)
{
    name = ReadXmlName();
    skipSpace();
    if (get() != '=') {
        back(1);
        return false;
    }
    skipSpace();
    const uint8_t quote = get();
    if (quote != '"' && quote != '\'')
        return false;
    const int64_t start = pos();
    const char marker[1] = {char(quote)};
    const int64_t length = skipPast(marker, 1);
    if (length > kMaxHeldValue) {
        value = FromFileDataRef({quint64(start), quint64(length), false});
        return true;
    }
    // Short values are still in the block or the one before; read them back.
    const int64_t end = pos();
    QByteArray bytes;
    if (m_index >= length + 1) {
        bytes = QByteArray(m_block.constData() + m_index - 1 - length, int(length));
    } else {
        fill(start);
        for (int64_t i = 0; i < length; ++i)
            bytes += char(get());
        fill(end);
    }
    value = DecodeXmlReferences(bytes, m_latin1);
    return true;
}

XmlData::ptr SvgXmlReader::ReadElement(int depth)
{
    auto element = std::make_shared<XmlNodeData>(ReadXmlName());
    QByteArray name;
    QVariant value;
    while (ReadXmlAttribute(name, value))
        element->SetAttribute(name, value);
    skipSpace();
    const uint8_t b = get();
    if (b == '>') {
        ReadElementContent(*element, depth);
        return element;
    }
    if (b == '/' && get() == '>')
        return element;
    return {};
}

void SvgXmlReader::ReadElementContent(XmlData& element, int depth)
{
    while (XmlData::ptr child = ReadXmlItem(depth + 1)) {
        element.AddChild(child);
        Register(child);
    }
    // The element's own end tag; whatever lies before it is skipped.
    const QByteArray name = element.Name();
    for (;;) {
        skipPast("<", 1);
        if (get() != '/') {
            back(1);
            continue;
        }
        const QByteArray closing = ReadXmlName();
        skipPast(">", 1);
        if (closing == name)
            return;
    }
}

XmlData::ptr SvgXmlReader::ReadText()
{
    const int64_t start = pos();
    bool blank = true;
    for (;;) {
        if (m_index >= m_block.size() && !fill(pos()))
            return {};
        const char* data = m_block.constData();
        const void* hit = memchr(data + m_index, '<', size_t(m_block.size() - m_index));
        const int end = hit ? int(static_cast<const char*>(hit) - data) : int(m_block.size());
        for (int i = m_index; blank && i < end; ++i)
            blank = XmlIsSpace(uint8_t(data[i]));
        m_index = end;
        if (hit)
            break;
    }
    return std::make_shared<XmlSimpleData>(FromFileDataRef({quint64(start), quint64(pos() - start), false, blank}));
}

XmlData::ptr SvgXmlReader::ReadCData()
{
    const int64_t start = pos();
    const int64_t length = skipPast("]]>", 3);
    auto section = std::make_shared<XmlNodeData>(QByteArray("CDATA"));
    section->AddChild(std::make_shared<XmlSimpleData>(FromFileDataRef({quint64(start), quint64(length), true})));
    return section;
}

XmlData::ptr SvgXmlReader::ReadComment()
{
    const int64_t start = pos();
    const int64_t length = skipPast("-->", 3);
    return std::make_shared<XmlSimpleData>(FromFileDataRef({quint64(start), quint64(length), true}));
}

XmlData::ptr SvgXmlReader::ReadDocType()
{
    for (;;) {
        const uint8_t b = get();
        if (b == '>')
            break;
        if (b == '[')
            skipPast("]", 1);
    }
    return std::make_shared<XmlNodeData>(QByteArray("DOCTYPE"));
}

XmlData::ptr SvgXmlReader::ReadXmlDecl()
{
    auto decl = std::make_shared<XmlNodeData>(QByteArray("XMLDecl"));
    QByteArray name;
    QVariant value;
    while (ReadXmlAttribute(name, value)) {
        if (name == "version") {
            bool ok = false;
            const double version = m_file.ValueToByteArray(value).toDouble(&ok);
            if (ok)
                decl->SetAttribute(name, version);
        } else if (name == "encoding" || name == "standalone") {
            decl->SetAttribute(name, value);
        }
    }
    skipSpace();
    if (get() == '?' && get() == '>')
        return decl;
    return {};
}

} // namespace Pelor::Document::FileFormat
