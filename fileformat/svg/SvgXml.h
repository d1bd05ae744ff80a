#pragma once

// The SVG reader's own XML layer: the node tree, file references to values
// kept in the file, character sources over values, and the reader that
// builds the tree byte by byte.
//
// Tree: XmlNodeData (elements, the declaration "XMLDecl", "CDATA" sections,
// "DOCTYPE") with attributes in byte order of their names and children in
// document order; XmlSimpleData holds one value (character data, a comment,
// a CDATA body). Attribute values of at most 256 bytes are stored as bytes;
// longer ones, and every text, CDATA body and comment, as an
// SVG::FileDataRef (offset and length in the file) read again on demand.
//
// The reader is lenient: it converts no encoding, passes over processing
// instructions other than the XML declaration, and a malformed element is
// dropped with the rest of its parent's content up to the parent's end tag.
// End of data inside an element throws "Read error!", as does nesting deeper
// than kMaxXmlDepth elements. Names follow the namespaces declared: an
// element whose prefix names SVG's namespace takes its local name (<s:rect>
// is a rect), an unprefixed one under a default namespace other than SVG's
// is named "{namespace}name", which no SVG element is, and an attribute of
// XLink's namespace under any prefix is "xlink:" and its local name; names of
// no declared namespace stay as written. The five predefined entities,
// character references and the general entities of the internal subset
// (XmlEntities) are decoded in attribute values and character data (not in
// CDATA sections and comments): short values when read, file references
// when their bytes are taken.
//
// Byte classes are fixed, not the locale's: white space is tab, line
// feed, vertical tab, form feed, carriage return and space; printable bytes
// are 0x20..0x7E and every byte from 0x80 (UTF-8 text); letters are A-Z,
// a-z and every byte from 0x80 (UTF-8 names).

#include <QByteArray>
#include <QMetaType>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;

namespace Pelor::Document::FileFormat {

class SvgFileStruct;

namespace SVG {

// A byte range of the file. `literal` ranges (CDATA bodies, comments) keep
// their references undecoded; `blank` marks character data made only of
// white space.
struct FileDataRef {
    quint64 offset = 0;
    quint64 length = 0;
    bool literal = false;
    bool blank = false;

    friend bool operator==(const FileDataRef& a, const FileDataRef& b)
    {
        return a.offset == b.offset && a.length == b.length && a.literal == b.literal && a.blank == b.blank;
    }
};

// The form a variant holds for a range that fits 38 bits of offset and 24
// of length (nearly every value): eight bytes, which a QVariant keeps
// without allocating. Longer ranges travel as FileDataRef itself.
struct PackedFileDataRef {
    quint64 bits = 0;
};

} // namespace SVG

// The type id of FileDataRef (registered on first use).
int FileDataRefTypeId();
QVariant FromFileDataRef(const SVG::FileDataRef& ref);
// The reference a variant holds; (0, 0) when it holds none.
SVG::FileDataRef ToFileDataRef(const QVariant& value);
bool IsFileDataRef(const QVariant& value);

// Byte classes of the reader (see the header comment).
inline bool XmlIsSpace(uint8_t b) { return b == ' ' || (b >= 0x09 && b <= 0x0D); }
inline bool XmlIsPrintable(uint8_t b) { return (b >= 0x20 && b <= 0x7E) || b >= 0x80; }
inline bool XmlIsAlpha(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 0x80; }
inline bool XmlIsDigit(uint8_t b) { return b >= '0' && b <= '9'; }
inline bool XmlIsAlnum(uint8_t b) { return XmlIsAlpha(b) || XmlIsDigit(b); }

// The general entities the internal subset of the document type declares,
// each expanded where a value refers to it, as XML expands them: the
// replacement text is read again for references (those of other entities
// too, declared before or after). Every expansion is bounded: an entity that
// refers to itself, one whose text grows past kMaxEntityText bytes and a
// document whose references produce more than kMaxExpandedBytes in all
// ("billion laughs") are read errors. An external entity (SYSTEM or PUBLIC)
// is never fetched or read from disk: a reference to one is a read error
// that names it, as one to an entity that holds markup ("<": the reader
// reads values, not elements, out of an entity).
class XmlEntities {
public:
    static constexpr int kMaxEntityText = 1 << 20;
    static constexpr int64_t kMaxExpandedBytes = int64_t(16) << 20;
    // Names longer than this are not read as references.
    static constexpr int kMaxNameLength = 256;

    // The first declaration of a name binds, as XML has it. `text` is the
    // literal with its character references already decoded.
    void Declare(const QByteArray& name, const QByteArray& text, bool external, const QByteArray& systemId);
    bool IsEmpty() const { return m_entities.empty(); }
    bool Has(const QByteArray& name) const { return m_entities.count(name) != 0; }
    // Appends the entity's text, expanded, or throws "Read error!" (see
    // above); false when it is not declared.
    bool Expand(const QByteArray& name, bool latin1, QByteArray& out);

private:
    struct Entity {
        QByteArray text;
        QByteArray expanded;
        QByteArray systemId;
        bool external = false;
        bool busy = false;
        bool done = false;
    };
    std::map<QByteArray, Entity> m_entities;
    int64_t m_produced = 0;
};

// The five predefined entities, decimal and hexadecimal character
// references and, with `entities`, the declared ones decoded; references
// that are malformed, unknown, 0, surrogates or beyond U+10FFFF stay as
// written. Characters become UTF-8, or Latin-1 bytes when `latin1` (code
// points above 0xFF then stay as written).
QByteArray DecodeXmlReferences(const QByteArray& bytes, bool latin1, XmlEntities* entities = nullptr);
// Character references alone decoded (an entity declaration's literal: the
// entities it names are expanded where it is).
QByteArray DecodeCharacterReferences(const QByteArray& bytes, bool latin1);

// A small map from names to values, ordered by the bytes of the names: a
// sorted vector, which for the handful of attributes of an element costs a
// fraction of a tree map's memory.
class SvgValueMap {
public:
    using value_type = std::pair<QByteArray, QVariant>;
    using const_iterator = std::vector<value_type>::const_iterator;
    using iterator = std::vector<value_type>::iterator;

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

    const_iterator find(const QByteArray& name) const
    {
        const auto it = lowerBound(name);
        return it != m_entries.end() && it->first == name ? it : m_entries.end();
    }
    size_t count(const QByteArray& name) const { return find(name) != end() ? 1 : 0; }
    void erase(const QByteArray& name)
    {
        const auto it = lowerBound(name);
        if (it != m_entries.end() && it->first == name)
            m_entries.erase(it);
    }
    // The value of the name, inserted invalid when absent.
    QVariant& operator[](const QByteArray& name)
    {
        auto it = lowerBound(name);
        if (it == m_entries.end() || it->first != name)
            it = m_entries.emplace(it, name, QVariant());
        return it->second;
    }
    const value_type& at(size_t index) const { return m_entries[index]; }
    // Every entry of `entries` (any order; of one name, the last), in one
    // sort: an element's attributes as read, however many.
    void assign(std::vector<value_type> entries);
    // Adds the entries of `sorted` (ascending, of names the map lacks) in
    // one merge.
    void mergeAbsent(std::vector<value_type> sorted);

private:
    std::vector<value_type>::iterator lowerBound(const QByteArray& name) const
    {
        auto& entries = const_cast<std::vector<value_type>&>(m_entries);
        return std::lower_bound(entries.begin(), entries.end(), name,
                                [](const value_type& entry, const QByteArray& key) { return entry.first < key; });
    }

    std::vector<value_type> m_entries;
};

class XmlData {
public:
    using ptr = std::shared_ptr<XmlData>;

    virtual ~XmlData() = default;
    virtual QByteArray Name() const { return {}; }
    virtual int AttributeCount() const { return 0; }
    virtual bool HasAttribute(const QByteArray&) const { return false; }
    virtual QVariant Attribute(const QByteArray&) const { return {}; }
    // The name of the index-th attribute in byte order of the names.
    virtual QByteArray AttributeName(unsigned) const { return {}; }
    virtual void SetAttribute(const QByteArray&, const QVariant&) {}
    virtual int ChildCount() const { return 0; }
    virtual void AddChild(const ptr&) {}
    virtual bool HasChild(const QByteArray&) const { return false; }
    // The first child of that name in document order.
    virtual ptr Child(const QByteArray&) const { return {}; }
    virtual ptr ChildAt(unsigned) const { return {}; }
    virtual QVariant Value() const { return {}; }
};

class XmlNodeData : public XmlData {
public:
    explicit XmlNodeData(QByteArray name) : m_name(std::move(name)) {}

    QByteArray Name() const override { return m_name; }
    int AttributeCount() const override { return int(m_attributes.size()); }
    bool HasAttribute(const QByteArray& name) const override;
    QVariant Attribute(const QByteArray& name) const override;
    QByteArray AttributeName(unsigned index) const override;
    void SetAttribute(const QByteArray& name, const QVariant& value) override;
    // SvgValueMap::assign and mergeAbsent on the attributes.
    void SetAttributes(std::vector<SvgValueMap::value_type> entries) { m_attributes.assign(std::move(entries)); }
    void AddAbsentAttributes(std::vector<SvgValueMap::value_type> sorted)
    {
        m_attributes.mergeAbsent(std::move(sorted));
    }
    int ChildCount() const override { return int(m_children.size()); }
    void AddChild(const ptr& child) override { m_children.push_back(child); }
    bool HasChild(const QByteArray& name) const override { return Child(name) != nullptr; }
    ptr Child(const QByteArray& name) const override;
    ptr ChildAt(unsigned index) const override { return index < m_children.size() ? m_children[index] : ptr(); }

private:
    QByteArray m_name;
    SvgValueMap m_attributes;
    std::vector<ptr> m_children;
};

class XmlSimpleData : public XmlData {
public:
    explicit XmlSimpleData(QVariant value) : m_value(std::move(value)) {}
    QVariant Value() const override { return m_value; }

private:
    QVariant m_value;
};

// Reads of the file through one cached block: values that lie close
// together (the attributes of consecutive elements) cost one device read.
class FileWindow {
public:
    static constexpr int kBlockSize = 1 << 16;

    explicit FileWindow(QIODevice* device) : m_device(device) {}
    // Up to `count` bytes from the offset; fewer at the end of the file or
    // on a device error.
    QByteArray Read(int64_t offset, int64_t count);

private:
    QIODevice* m_device;
    QByteArray m_block;
    int64_t m_start = -1;
};

// A character source over a value: the style-sheet and path-data parsers
// read through it one byte at a time.
class DataSource {
public:
    virtual ~DataSource() = default;
    virtual bool AtEnd() = 0;
    // False when no byte is left.
    virtual bool GetChar(char* c) = 0;
    virtual void UngetChar(char c) = 0;
    // Up to `max` characters at once (what GetChar would give one by one);
    // 0 at the end.
    virtual int Read(char* buffer, int max);
};

// A range of the file, read in blocks; references are decoded unless the
// range is literal.
class DataSourceFile : public DataSource {
public:
    DataSourceFile(FileWindow* window, int64_t start, int64_t length, bool decode, bool latin1,
                   XmlEntities* entities = nullptr);
    bool AtEnd() override;
    bool GetChar(char* c) override;
    void UngetChar(char c) override { m_pending.push_back(c); }
    int Read(char* buffer, int max) override;

private:
    bool rawByte(char* c);

    FileWindow* m_window;
    int64_t m_next;
    int64_t m_end;
    bool m_decode;
    bool m_latin1;
    XmlEntities* m_entities;
    QByteArray m_block;
    int m_blockPos = 0;
    // Pushed-back and decoded bytes, the next one last.
    std::vector<char> m_pending;
    // Bytes after an "&" that did not decode, to be read again.
    std::vector<char> m_raw;
};

// A copy of a value's bytes.
class DataSourceMem : public DataSource {
public:
    explicit DataSourceMem(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    bool AtEnd() override { return m_pending.empty() && m_pos >= m_bytes.size(); }
    bool GetChar(char* c) override;
    void UngetChar(char c) override { m_pending.push_back(c); }
    int Read(char* buffer, int max) override;

private:
    QByteArray m_bytes;
    int m_pos = 0;
    std::vector<char> m_pending;
};

} // namespace Pelor::Document::FileFormat

Q_DECLARE_TYPEINFO(Pelor::Document::FileFormat::SVG::PackedFileDataRef, Q_PRIMITIVE_TYPE);
Q_DECLARE_METATYPE(Pelor::Document::FileFormat::SVG::FileDataRef)
Q_DECLARE_METATYPE(Pelor::Document::FileFormat::SVG::PackedFileDataRef)
