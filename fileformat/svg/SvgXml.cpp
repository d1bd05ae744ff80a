// The XML node tree, file references, reference decoding and the character
// sources over values.

#include "fileformat/svg/SvgXml.h"

#include <QIODevice>

#include <algorithm>

namespace Pelor::Document::FileFormat {

int FileDataRefTypeId()
{
    static const int id = qRegisterMetaType<SVG::FileDataRef>("Pelor::Document::FileFormat::SVG::FileDataRef");
    return id;
}

QVariant FromFileDataRef(const SVG::FileDataRef& ref)
{
    FileDataRefTypeId();
    return QVariant::fromValue(ref);
}

bool IsFileDataRef(const QVariant& value) { return value.userType() == FileDataRefTypeId(); }

SVG::FileDataRef ToFileDataRef(const QVariant& value)
{
    if (IsFileDataRef(value))
        return value.value<SVG::FileDataRef>();
    QVariant copy = value;
    if (copy.isValid() && copy.convert(FileDataRefTypeId()))
        return copy.value<SVG::FileDataRef>();
    return {};
}

namespace {

void appendUtf8(QByteArray& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The bytes of the reference `body` (between "&" and ";"), or false.
bool decodeReference(const char* body, int n, bool latin1, QByteArray& out)
{
    struct Entity {
        const char* name;
        char c;
    };
    static constexpr Entity entities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    if (n >= 2 && body[0] == '#') {
        uint32_t cp = 0;
        const bool hex = body[1] == 'x' || body[1] == 'X';
        int i = hex ? 2 : 1;
        if (i >= n)
            return false;
        for (; i < n; ++i) {
            const char c = body[i];
            uint32_t d;
            if (c >= '0' && c <= '9')
                d = uint32_t(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                d = uint32_t(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                d = uint32_t(c - 'A' + 10);
            else
                return false;
            cp = cp * (hex ? 16 : 10) + d;
            if (cp > 0x10FFFF)
                return false;
        }
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (latin1) {
            if (cp > 0xFF)
                return false;
            out += char(cp);
        } else {
            appendUtf8(out, cp);
        }
        return true;
    }
    for (const Entity& e : entities)
        if (qstrlen(e.name) == uint(n) && memcmp(e.name, body, size_t(n)) == 0) {
            out += e.c;
            return true;
        }
    return false;
}

// The longest reference body ("#x10FFFF" and the entity names fit).
constexpr int kMaxReferenceBody = 10;

} // namespace

QByteArray DecodeXmlReferences(const QByteArray& bytes, bool latin1)
{
    const int amp = bytes.indexOf('&');
    if (amp < 0)
        return bytes;
    QByteArray out = bytes.left(amp);
    out.reserve(bytes.size());
    for (int i = amp; i < bytes.size();) {
        const char c = bytes[i];
        if (c == '&') {
            const int limit = std::min<int>(bytes.size(), i + 2 + kMaxReferenceBody);
            int semi = -1;
            for (int j = i + 1; j < limit; ++j)
                if (bytes[j] == ';') {
                    semi = j;
                    break;
                }
            if (semi > i + 1 && decodeReference(bytes.constData() + i + 1, semi - i - 1, latin1, out)) {
                i = semi + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// Nodes.

std::vector<std::pair<QByteArray, QVariant>>::const_iterator XmlNodeData::find(const QByteArray& name) const
{
    auto it = std::lower_bound(m_attributes.begin(), m_attributes.end(), name,
                               [](const auto& entry, const QByteArray& key) { return entry.first < key; });
    return it != m_attributes.end() && it->first == name ? it : m_attributes.end();
}

bool XmlNodeData::HasAttribute(const QByteArray& name) const { return find(name) != m_attributes.end(); }

QVariant XmlNodeData::Attribute(const QByteArray& name) const
{
    const auto it = find(name);
    return it != m_attributes.end() ? it->second : QVariant();
}

QByteArray XmlNodeData::AttributeName(unsigned index) const
{
    return index < m_attributes.size() ? m_attributes[index].first : QByteArray();
}

void XmlNodeData::SetAttribute(const QByteArray& name, const QVariant& value)
{
    auto it = std::lower_bound(m_attributes.begin(), m_attributes.end(), name,
                               [](const auto& entry, const QByteArray& key) { return entry.first < key; });
    if (it != m_attributes.end() && it->first == name)
        it->second = value;
    else
        m_attributes.emplace(it, name, value);
}

XmlData::ptr XmlNodeData::Child(const QByteArray& name) const
{
    for (const ptr& child : m_children)
        if (child->Name() == name)
            return child;
    return {};
}

// Sources.

DataSourceFile::DataSourceFile(QIODevice* device, int64_t start, int64_t length, bool decode, bool latin1)
    : m_device(device), m_next(start), m_end(start + std::max<int64_t>(length, 0)), m_decode(decode),
      m_latin1(latin1)
{
}

bool DataSourceFile::rawByte(char* c)
{
    if (!m_raw.empty()) {
        *c = m_raw.back();
        m_raw.pop_back();
        return true;
    }
    if (m_blockPos >= m_block.size()) {
        if (!m_device || m_next >= m_end || !m_device->seek(m_next))
            return false;
        m_block = m_device->read(std::min<int64_t>(m_end - m_next, 65536));
        m_blockPos = 0;
        if (m_block.isEmpty()) {
            m_next = m_end;
            return false;
        }
        m_next += m_block.size();
    }
    *c = m_block[m_blockPos++];
    return true;
}

bool DataSourceFile::AtEnd()
{
    if (!m_pending.empty() || !m_raw.empty() || m_blockPos < m_block.size())
        return false;
    return m_next >= m_end;
}

bool DataSourceFile::GetChar(char* c)
{
    if (!m_pending.empty()) {
        *c = m_pending.back();
        m_pending.pop_back();
        return true;
    }
    if (!rawByte(c))
        return false;
    if (*c != '&' || !m_decode)
        return true;
    // A reference: the bytes up to ";" decide; what does not decode comes
    // back as it was.
    char body[kMaxReferenceBody + 1];
    int n = 0;
    char b = 0;
    bool closed = false;
    while (n <= kMaxReferenceBody && rawByte(&b)) {
        if (b == ';') {
            closed = true;
            break;
        }
        body[n++] = b;
        if (b == '&' || b == '<' || XmlIsSpace(uint8_t(b)))
            break;
    }
    QByteArray decoded;
    if (closed && n > 0 && decodeReference(body, n, m_latin1, decoded)) {
        for (int i = decoded.size() - 1; i > 0; --i)
            m_pending.push_back(decoded[i]);
        *c = decoded[0];
        return true;
    }
    // The bytes after "&" are read again as they come (one of them may start
    // a reference of its own).
    if (closed)
        m_raw.push_back(';');
    for (int i = n - 1; i >= 0; --i)
        m_raw.push_back(body[i]);
    return true; // the "&" itself
}

bool DataSourceMem::GetChar(char* c)
{
    if (!m_pending.empty()) {
        *c = m_pending.back();
        m_pending.pop_back();
        return true;
    }
    if (m_pos >= m_bytes.size())
        return false;
    *c = m_bytes[m_pos++];
    return true;
}

} // namespace Pelor::Document::FileFormat
