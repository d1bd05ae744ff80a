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
// The reader is lenient: it ignores namespaces, converts no encoding,
// passes over processing instructions other than the XML declaration, and a
// malformed element is dropped with the rest of its parent's content up to
// the parent's end tag. End of data inside an element throws "Read error!",
// as does nesting deeper than kMaxXmlDepth elements. The five predefined
// entities and character references are decoded in attribute values and
// character data (not in CDATA sections and comments): short values when
// read, file references when their bytes are taken.
//
// Byte classes are fixed, not the locale's: white space is tab, line
// feed, vertical tab, form feed, carriage return and space; printable bytes
// are 0x20..0x7E and every byte from 0x80 (UTF-8 text); letters are A-Z,
// a-z and every byte from 0x80 (UTF-8 names).

#include <QByteArray>
#include <QMetaType>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;

namespace Pelor::Document::FileFormat {

class SvgFileStruct;

namespace SVG {

// A byte range of the file. `literal` ranges (CDATA bodies, comments) keep
// their references undecoded.
struct FileDataRef {
    quint64 offset = 0;
    quint64 length = 0;
    bool literal = false;

    friend bool operator==(const FileDataRef& a, const FileDataRef& b)
    {
        return a.offset == b.offset && a.length == b.length && a.literal == b.literal;
    }
};

} // namespace SVG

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

// The five predefined entities and decimal and hexadecimal character
// references decoded; references that are malformed, unknown, 0, surrogates
// or beyond U+10FFFF stay as written. Characters become UTF-8, or Latin-1
// bytes when `latin1` (code points above 0xFF then stay as written).
QByteArray DecodeXmlReferences(const QByteArray& bytes, bool latin1);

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
    int ChildCount() const override { return int(m_children.size()); }
    void AddChild(const ptr& child) override { m_children.push_back(child); }
    bool HasChild(const QByteArray& name) const override { return Child(name) != nullptr; }
    ptr Child(const QByteArray& name) const override;
    ptr ChildAt(unsigned index) const override { return index < m_children.size() ? m_children[index] : ptr(); }

private:
    // Sorted by name: a small sorted vector is the ordered map of a node
    // with a handful of attributes.
    std::vector<std::pair<QByteArray, QVariant>>::const_iterator find(const QByteArray& name) const;

    QByteArray m_name;
    std::vector<std::pair<QByteArray, QVariant>> m_attributes;
    std::vector<ptr> m_children;
};

class XmlSimpleData : public XmlData {
public:
    explicit XmlSimpleData(QVariant value) : m_value(std::move(value)) {}
    QVariant Value() const override { return m_value; }

private:
    QVariant m_value;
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
};

// A window of the file, read in blocks; references are decoded unless the
// range is literal.
class DataSourceFile : public DataSource {
public:
    DataSourceFile(QIODevice* device, int64_t start, int64_t length, bool decode, bool latin1);
    bool AtEnd() override;
    bool GetChar(char* c) override;
    void UngetChar(char c) override { m_pending.push_back(c); }

private:
    bool rawByte(char* c);

    QIODevice* m_device;
    int64_t m_next;
    int64_t m_end;
    bool m_decode;
    bool m_latin1;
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

private:
    QByteArray m_bytes;
    int m_pos = 0;
    std::vector<char> m_pending;
};

} // namespace Pelor::Document::FileFormat

Q_DECLARE_METATYPE(Pelor::Document::FileFormat::SVG::FileDataRef)
