// The XML node tree, file references, reference decoding and the character
// sources over values.

#include "fileformat/svg/SvgXml.h"

#include "fileformat/core/FileFormatError.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Pelor::Document::FileFormat {

// Carries attribute and text values between the file and the parsers. A range of the file travels
// in a variant, packed into eight bytes where it fits, and is read back through a cached block by
// the character sources. Reference decoding is shared: whole byte strings go through
// decodeReferences, streamed values through DataSourceFile::GetChar, and both end in
// decodeReference, which turns to the declared entities last. Expanding an entity decodes its text
// in turn, so these functions call each other recursively, with the entity table holding the state
// that stops loops and bounds the output. The node and map code keeps attributes sorted by name,
// which its binary searches depend on.
int FileDataRefTypeId()
{
    static const int id = qRegisterMetaType<SVG::FileDataRef>("Pelor::Document::FileFormat::SVG::FileDataRef");
    return id;
}

namespace {

int packedTypeId()
{
    static const int id =
        qRegisterMetaType<SVG::PackedFileDataRef>("Pelor::Document::FileFormat::SVG::PackedFileDataRef");
    return id;
}

// 38 and 24 bits together fill bits 0 to 61, which leaves bit 62 for `literal` and bit 63 for
// `blank`. Changing either width moves the fields that ToFileDataRef unpacks.
constexpr int kOffsetBits = 38;
constexpr int kLengthBits = 24;

} // namespace

QVariant FromFileDataRef(const SVG::FileDataRef& ref)
{
    // Both comparisons are strict, since a value that needs one more bit would spill into its
    // neighbour: a length of 16777216 (1 << 24) travels unpacked. Offset 5 and length 3 give 5 |
    // (3 << 38), plus the flag bits.
    if (ref.offset < (quint64(1) << kOffsetBits) && ref.length < (quint64(1) << kLengthBits)) {
        packedTypeId();
        return QVariant::fromValue(SVG::PackedFileDataRef{ref.offset | (ref.length << kOffsetBits) |
                                                          (quint64(ref.literal) << 62) | (quint64(ref.blank) << 63)});
    }
    FileDataRefTypeId();
    return QVariant::fromValue(ref);
}

bool IsFileDataRef(const QVariant& value)
{
    const int type = value.userType();
    return type == packedTypeId() || type == FileDataRefTypeId();
}

// Undoes the packing by shifting and masking each field, or takes the unpacked form as it is.
// Other variants get one try at a registered conversion.
SVG::FileDataRef ToFileDataRef(const QVariant& value)
{
    if (value.userType() == packedTypeId()) {
        const quint64 bits = value.value<SVG::PackedFileDataRef>().bits;
        return {bits & ((quint64(1) << kOffsetBits) - 1), (bits >> kOffsetBits) & ((quint64(1) << kLengthBits) - 1),
                ((bits >> 62) & 1) != 0, ((bits >> 63) & 1) != 0};
    }
    if (value.userType() == FileDataRefTypeId())
        return value.value<SVG::FileDataRef>();
    // convert() changes the variant it is called on, so it works on a copy and the caller's value
    // stays as it was.
    QVariant copy = value;
    if (copy.isValid() && copy.convert(FileDataRefTypeId()))
        return copy.value<SVG::FileDataRef>();
    return {};
}

namespace {

// Writes one to four bytes by the size of the code point: U+20AC takes the three-byte branch and
// gives E2 82 AC. Nothing is checked here; decodeReference has already refused 0, surrogates and
// values beyond U+10FFFF.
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
bool decodeReference(const char* body, int n, bool latin1, QByteArray& out, XmlEntities* declared)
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
        // "#x" without a digit is no reference.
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
            // The limit is tested after each digit, so the value multiplied is at most 0x10FFFF
            // and the product cannot overflow 32 bits, however many digits follow. "#x41" runs 4,
            // then 4 * 16 + 1 = 65, which is "A".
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
    // The predefined names are tried before the declared ones, so a document that declares "amp"
    // itself does not change what "&amp;" means.
    for (const Entity& e : entities)
        if (qstrlen(e.name) == uint(n) && memcmp(e.name, body, size_t(n)) == 0) {
            out += e.c;
            return true;
        }
    return declared && !declared->IsEmpty() && declared->Expand(QByteArray(body, n), latin1, out);
}

// The longest reference body ("#x10FFFF" and the declared entities' names
// fit).
constexpr int kMaxReferenceBody = XmlEntities::kMaxNameLength;

} // namespace

void XmlEntities::Declare(const QByteArray& name, const QByteArray& text, bool external, const QByteArray& systemId)
{
    // A name already present is left alone, which makes the first declaration bind. Names over the
    // limit are dropped because the scan for a reference would not reach their end anyway.
    if (name.isEmpty() || name.size() > kMaxNameLength || m_entities.count(name))
        return;
    Entity& e = m_entities[name];
    e.text = text;
    e.external = external;
    e.systemId = systemId;
}

// Expands an entity at its first use and keeps the result for later ones. A false return leaves
// the reference as written, while a declared entity that cannot be expanded throws.
bool XmlEntities::Expand(const QByteArray& name, bool latin1, QByteArray& out)
{
    const auto it = m_entities.find(name);
    if (it == m_entities.end())
        return false;
    Entity& e = it->second;
    const QString quoted = QStringLiteral("\"&%1;\"").arg(QString::fromUtf8(name.left(64)));
    if (e.external)
        throwFormatError("Read error!", QStringLiteral("the document refers to the external entity %1 (%2), which "
                                                       "the reader does not fetch or read")
                                            .arg(quoted, QString::fromUtf8(e.systemId.left(128))));
    if (!e.done) {
        if (e.busy)
            throwFormatError("Read error!", QStringLiteral("the entity %1 refers to itself").arg(quoted));
        // The test is on the declared text, before expansion. "&lt;" in it passes and yields a "<"
        // as plain text; a nested entity is tested when its own turn comes.
        if (e.text.contains('<'))
            throwFormatError("Read error!", QStringLiteral("the entity %1 holds markup (\"<\"), which the reader "
                                                           "does not read out of an entity")
                                                .arg(quoted));
        // Set while the text is decoded, because decoding comes back to Expand for each entity
        // named in it. With a naming b and b naming a, the second call for a finds the flag set
        // and throws instead of recursing without end.
        e.busy = true;
        QByteArray expanded = DecodeXmlReferences(e.text, latin1, this);
        e.busy = false;
        if (expanded.size() > kMaxEntityText)
            throwFormatError("Read error!", QStringLiteral("the entity %1 expands to more than %2")
                                                .arg(quoted, countOf(kMaxEntityText, "byte", "bytes")));
        e.expanded = std::move(expanded);
        e.done = true;
    }
    // Counts each use, nested ones included and cached ones too. If a is "&b;&b;" and b is 10
    // bytes, the first use of a adds 10 + 10 + 20 = 40, a later one 20. Chains of entities
    // therefore reach the limit before their output grows out of hand.
    m_produced += e.expanded.size();
    if (m_produced > kMaxExpandedBytes)
        throwFormatError("Read error!", QStringLiteral("the document's entities expand to more than %1")
                                            .arg(countOf(kMaxExpandedBytes, "byte", "bytes")));
    out += e.expanded;
    return true;
}

namespace {

// With `characters`, a reference must begin with "#" to be decoded; named ones are copied as they
// stand.
QByteArray decodeReferences(const QByteArray& bytes, bool latin1, XmlEntities* entities, bool characters);

} // namespace

QByteArray DecodeXmlReferences(const QByteArray& bytes, bool latin1, XmlEntities* entities)
{
    return decodeReferences(bytes, latin1, entities, false);
}

// Gives entity values their first pass: "&#38;#60;" becomes "&#60;", which turns into "<" when the
// entity is expanded later.
QByteArray DecodeCharacterReferences(const QByteArray& bytes, bool latin1)
{
    return decodeReferences(bytes, latin1, nullptr, true);
}

namespace {

QByteArray decodeReferences(const QByteArray& bytes, bool latin1, XmlEntities* entities, bool characters)
{
    const int amp = bytes.indexOf('&');
    if (amp < 0)
        return bytes;
    QByteArray out = bytes.left(amp);
    out.reserve(bytes.size());
    for (int i = amp; i < bytes.size();) {
        const char c = bytes[i];
        if (c == '&') {
            // Leaves room for a body of the longest allowed size and its ";" and no more, so a
            // stray "&" costs a bounded scan, not one to the end of the value.
            const int limit = std::min<int>(bytes.size(), i + 2 + kMaxReferenceBody);
            int semi = -1;
            for (int j = i + 1; j < limit; ++j) {
                const uint8_t b = uint8_t(bytes[j]);
                if (b == ';') {
                    semi = j;
                    break;
                }
                // A byte that cannot belong to a reference ends the search: in "a & b;" the space
                // stops it and the "&" stays text.
                if (!XmlIsAlnum(b) && b != '#' && b != '_' && b != '-' && b != '.' && b != ':')
                    break;
            }
            if (semi > i + 1 && (!characters || bytes[i + 1] == '#') &&
                decodeReference(bytes.constData() + i + 1, semi - i - 1, latin1, out, entities)) {
                // Scanning goes on after the ";", so decoded bytes are not read a second time:
                // "&amp;lt;" gives "&lt;", not "<".
                i = semi + 1;
                continue;
            }
        }
        // After a failed reference just the "&" is copied, and the next byte gets its own chance:
        // "&&amp;" gives "&&".
        out += c;
        ++i;
    }
    return out;
}

} // namespace

// Nodes.

bool XmlNodeData::HasAttribute(const QByteArray& name) const { return m_attributes.count(name) != 0; }

QVariant XmlNodeData::Attribute(const QByteArray& name) const
{
    const auto it = m_attributes.find(name);
    return it != m_attributes.end() ? it->second : QVariant();
}

QByteArray XmlNodeData::AttributeName(unsigned index) const
{
    return index < m_attributes.size() ? m_attributes.at(index).first : QByteArray();
}

void XmlNodeData::SetAttribute(const QByteArray& name, const QVariant& value) { m_attributes[name] = value; }

// The sort is stable, so entries of one name keep their given order and the loop keeps the one
// followed by a different name. From a=1, b=2, a=3 come a=1, a=3, b=2, and a=3, b=2 remain. Each
// entry is moved after its comparison, so no moved-from name is compared.
void SvgValueMap::assign(std::vector<value_type> entries)
{
    const auto byName = [](const value_type& a, const value_type& b) { return a.first < b.first; };
    std::stable_sort(entries.begin(), entries.end(), byName);
    m_entries.clear();
    m_entries.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        if (i + 1 == entries.size() || entries[i + 1].first != entries[i].first)
            m_entries.push_back(std::move(entries[i]));
}

// Both sides must be ascending for the merge to leave the map sorted. Names are not checked
// against each other: one present on both sides would be stored twice, and find would see the
// map's own entry first.
void SvgValueMap::mergeAbsent(std::vector<value_type> sorted)
{
    if (sorted.empty())
        return;
    std::vector<value_type> merged;
    merged.reserve(m_entries.size() + sorted.size());
    std::merge(std::make_move_iterator(m_entries.begin()), std::make_move_iterator(m_entries.end()),
               std::make_move_iterator(sorted.begin()), std::make_move_iterator(sorted.end()),
               std::back_inserter(merged), [](const value_type& a, const value_type& b) { return a.first < b.first; });
    m_entries = std::move(merged);
}

XmlData::ptr XmlNodeData::Child(const QByteArray& name) const
{
    for (const ptr& child : m_children)
        if (child->Name() == name)
            return child;
    return {};
}

// Sources.

int DataSource::Read(char* buffer, int max)
{
    int n = 0;
    while (n < max && GetChar(buffer + n))
        ++n;
    return n;
}

QByteArray FileWindow::Read(int64_t offset, int64_t count)
{
    if (!m_device || offset < 0 || count <= 0)
        return {};
    // A request over half a block goes straight to the device and leaves the cached block in place
    // for the small values around it.
    if (count > kBlockSize / 2) {
        if (!m_device->seek(offset))
            return {};
        return m_device->read(count);
    }
    if (m_start < 0 || offset < m_start || offset + count > m_start + m_block.size()) {
        // The block starts at the value, so that the values after it follow.
        if (!m_device->seek(offset)) {
            // Marks the window as empty, so the next small read seeks again.
            m_start = -1;
            return {};
        }
        m_block = m_device->read(kBlockSize);
        m_start = offset;
    }
    const int64_t at = offset - m_start;
    // The block may be short at the end of the file, so the count is cut to what it holds after
    // `at`.
    return m_block.mid(int(at), int(std::min<int64_t>(count, m_block.size() - at)));
}

DataSourceFile::DataSourceFile(FileWindow* window, int64_t start, int64_t length, bool decode, bool latin1,
                               XmlEntities* entities)
    : m_window(window), m_next(start), m_end(start + std::max<int64_t>(length, 0)), m_decode(decode),
      m_latin1(latin1), m_entities(entities)
{
}

// Bytes put back after a failed reference come before the block. The block is refilled from the
// range when used up, and m_next moves by what was really read, so short reads carry on from the
// right place.
bool DataSourceFile::rawByte(char* c)
{
    if (!m_raw.empty()) {
        *c = m_raw.back();
        m_raw.pop_back();
        return true;
    }
    if (m_blockPos >= m_block.size()) {
        if (!m_window || m_next >= m_end)
            return false;
        m_block = m_window->Read(m_next, std::min<int64_t>(m_end - m_next, FileWindow::kBlockSize));
        m_blockPos = 0;
        if (m_block.isEmpty()) {
            // A read that gives nothing ends the range for good, so that AtEnd turns true and the
            // device is not asked again.
            m_next = m_end;
            return false;
        }
        m_next += m_block.size();
    }
    *c = m_block[m_blockPos++];
    return true;
}

// False does not promise a byte, since what remains may be a reference to an entity of no text.
// The result of GetChar decides.
bool DataSourceFile::AtEnd()
{
    if (!m_pending.empty() || !m_raw.empty() || m_blockPos < m_block.size())
        return false;
    return m_next >= m_end;
}

bool DataSourceFile::GetChar(char* c)
{
    for (;;) {
        // Pending bytes are final: an "&" here was decoded or pushed back by the caller and starts
        // no reference.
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
            // The byte that ends the search is already in `body`, so it is put back with the rest
            // and can start a reference or a tag of its own.
            if (b == '&' || b == '<' || XmlIsSpace(uint8_t(b)))
                break;
        }
        QByteArray decoded;
        if (closed && n > 0 && decodeReference(body, n, m_latin1, decoded, m_entities)) {
            // An entity of no text gives nothing: the next byte follows.
            for (int i = decoded.size() - 1; i >= 0; --i)
                m_pending.push_back(decoded[i]);
            continue;
        }
        // The bytes after "&" are read again as they come (one of them may
        // start a reference of its own).
        if (closed)
            m_raw.push_back(';');
        // m_raw is taken from its end, so the bytes go in backwards: for "&b c" the space is
        // pushed first, then "b", and they come out as "b", " ".
        for (int i = n - 1; i >= 0; --i)
            m_raw.push_back(body[i]);
        return true; // the "&" itself
    }
}

int DataSourceFile::Read(char* buffer, int max)
{
    int n = 0;
    while (n < max) {
        // Waiting bytes and an empty block go through GetChar, which keeps their order and refills
        // the block. All else is copied in runs.
        if (!m_pending.empty() || !m_raw.empty() || m_blockPos >= m_block.size()) {
            if (!GetChar(buffer + n))
                break;
            ++n;
            continue;
        }
        // A run of the block up to the next reference.
        const char* from = m_block.constData() + m_blockPos;
        int run = std::min(max - n, int(m_block.size()) - m_blockPos);
        if (m_decode)
            if (const void* amp = memchr(from, '&', size_t(run)))
                run = int(static_cast<const char*>(amp) - from);
        // The next byte is an "&" to decode, which GetChar does, whatever number of block bytes
        // that takes.
        if (run == 0) {
            if (!GetChar(buffer + n))
                break;
            ++n;
            continue;
        }
        memcpy(buffer + n, from, size_t(run));
        m_blockPos += run;
        n += run;
    }
    return n;
}

int DataSourceMem::Read(char* buffer, int max)
{
    int n = 0;
    // Bytes pushed back come first, last one in first, as GetChar gives them.
    while (n < max && !m_pending.empty()) {
        buffer[n++] = m_pending.back();
        m_pending.pop_back();
    }
    const int run = std::min(max - n, int(m_bytes.size()) - m_pos);
    if (run > 0) {
        memcpy(buffer + n, m_bytes.constData() + m_pos, size_t(run));
        m_pos += run;
        n += run;
    }
    return n;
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
