#pragma once

// The byte-wise XML reader of the SVG reader (see SvgXml.h for the tree it
// builds and its rules). It reads the file structure's device through its
// own block buffer, one byte at a time with a few bytes of push-back, and
// registers every element with an "id" in the file structure's xmlById.

#include "fileformat/svg/SvgXml.h"

#include <QSet>

#include <map>
#include <utility>
#include <vector>

namespace Pelor::Document::FileFormat {

class SvgXmlReader {
public:
    // Element levels beyond this are a damaged file ("Read error!").
    static constexpr int kMaxXmlDepth = 256;
    // Attribute values longer than this stay in the file.
    static constexpr int kMaxHeldValue = 256;
    // Parameter entities read within parameter entities beyond this are a
    // read error (one that refers to itself among them).
    static constexpr int kMaxParameterDepth = 16;

    explicit SvgXmlReader(SvgFileStruct& file);

    // Every top-level item from offset 0, as the children of a node "/".
    XmlData::ptr ReadTree();

    // The next item at the current position; null at an end tag, at the end
    // of the data between items and for a malformed item.
    XmlData::ptr ReadXmlItem(int depth);

private:
    enum Kind { Element = 1, XmlDecl = 2, CData = 3, Comment = 4, DocType = 5, EndTag = 6, Text = 7, EndOfInput = 8 };

    Kind ClassifyXmlItem();
    // Past the "?>" of a processing instruction; false at the end of data.
    bool skipProcessingInstruction();
    XmlData::ptr ReadElement(int depth);
    XmlData::ptr ReadXmlDecl();
    XmlData::ptr ReadCData();
    XmlData::ptr ReadComment();
    XmlData::ptr ReadDocType();
    // The declarations of the internal subset (or of a parameter entity's
    // text, `level` deep): general entities into the file structure's
    // table, parameter entities read in place of their references, the
    // defaults of attribute-list declarations.
    void ReadInternalSubset(const QByteArray& subset, int64_t offset, int level);
    XmlData::ptr ReadText();
    QByteArray ReadXmlName();
    bool ReadXmlAttribute(QByteArray& name, QVariant& value);
    void ReadElementContent(XmlData& element, const QByteArray& closingName, int depth);
    // The element's name and attributes as SVG names them, by the namespaces
    // in scope (see ReadElement); its own declarations are pushed.
    QByteArray ResolveNames(const QByteArray& qualified, XmlNodeData& element);
    QByteArray NamespaceOf(const QByteArray& prefix) const;
    void Register(const XmlData::ptr& item);

    // Input: the next byte (false, or "Read error!" for get, at the end).
    bool next(uint8_t& b);
    uint8_t get();
    void back(int n);
    int64_t pos() const { return m_blockStart + m_index; }
    void skipSpace();
    // Reads up to the first occurrence of the marker (1 to 3 bytes) and past
    // it; the number of bytes before it. "Read error!" at the end.
    int64_t skipPast(const char* marker, int markerLength);
    bool fill(int64_t position);

    QByteArray intern(const QByteArray& name);

    SvgFileStruct& m_file;
    QIODevice* m_device;
    QByteArray m_block;
    int64_t m_blockStart = 0;
    int m_index = 0;
    bool m_latin1 = false;
    QSet<QByteArray> m_names;
    // The namespace declarations in scope: by prefix ("" for the default)
    // the names bound, innermost last, and the prefixes in the order
    // declared, to close each element's scope.
    std::map<QByteArray, std::vector<QByteArray>> m_namespaces;
    std::vector<QByteArray> m_declared;
    // The internal parameter entities declared, by name; the bytes of their
    // texts read in their references' places.
    std::map<QByteArray, QByteArray> m_parameterEntities;
    int64_t m_parameterBytes = 0;
    // The attribute defaults of the attribute-list declarations, by the
    // element's name as written: each attribute's name and its value as
    // declared (references decoded where an element takes it), the first
    // declaration of a name binding.
    std::map<QByteArray, std::map<QByteArray, QByteArray>> m_attributeDefaults;
    // The bytes the defaults have added to the elements so far, bounded as
    // the entities' expansion is.
    int64_t m_defaultBytes = 0;
};

} // namespace Pelor::Document::FileFormat
