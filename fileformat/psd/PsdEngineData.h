#pragma once

// Engine data: the PostScript-like text in which PSD text layers keep their
// text, styles and paragraphs ("tdta" descriptor items and the global
// "Txt2" block), parsed into a node tree and written back byte for byte.
//
// Parsing: "<<" ... ">>" is a dictionary (a ContainerNode), "/Name" a key,
// a following value a DataNode of that key (int, double, bool, or the text
// as a QByteArray), "( ... )" a string (UTF-16 after FE FF, else Latin-1,
// "\" escaping the next byte), "[ ... ]" an array of values (one DataNode)
// and of dictionaries (a ContainerNode of "[0]", "[1]", ...). Arrays do not
// nest. Bytes are classified as ASCII only (bytes from 0x80 on form no
// token). Dictionaries nest at most 64 deep; deeper is "Damaged file!".
//
// Writing: two line feeds, then the tree with one tab per level; a node
// whose "Type" attribute is "Array" is written as an array; numbers with
// at most four decimals and no trailing zeros (.5, 12.0, -0.25); strings
// as UTF-16 with each byte "(", ")" and "\" escaped.

#include "fileformat/metadata/MetadataNodes.h"

#include <QByteArray>
#include <QVariant>

#include <cstdint>

namespace Pelor::Document::FileFormat {

class PsdFileStruct;

class EngineDataReader {
public:
    // Parses `data` (the engine data's bytes).
    explicit EngineDataReader(const QByteArray& data) : m_data(data) {}

    // Adds the top dictionary, named key, to the container (nothing for
    // data without a token). Throws FileFormatError for nesting beyond 64.
    void Parse(const QByteArray& key, const ContainerNode::ptr& container);

    enum Token { None, DictStart, DictEnd, ArrayStart, ArrayEnd, StringStart, Name, Value, LessThan, GreaterThan,
                 DoubleSlash, End };
    Token NextToken();
    ContainerNode::ptr ParseDictionary(const QByteArray& name, int depth);
    void ParseArray(const QByteArray& name, const ContainerNode::ptr& enclosing, int depth);
    QByteArray ReadName();
    QVariant ReadValue();
    QString ReadString();

    // Bytes consumed so far.
    int Consumed() const { return m_pos; }

private:
    bool atEnd() const { return m_pos >= m_data.size(); }
    uint8_t next() { return uint8_t(m_data[m_pos++]); }

    const QByteArray m_data;
    int m_pos = 0;
};

class EngineDataWriter {
public:
    explicit EngineDataWriter(PsdFileStruct& file) : m_file(file) {}

    uint64_t WriteDictionary(const ContainerNode& container);
    uint64_t BeginDictionary();
    uint64_t EndDictionary();
    uint64_t WriteName(const QByteArray& name);
    uint64_t WriteDataEntry(const DataNode& node);
    uint64_t WriteContainerEntry(const ContainerNode& node);
    uint64_t WriteValue(const QVariant& value);
    uint64_t WriteString(const QString& text);

    // A number as engine data writes it.
    static QByteArray NumberText(double value);

private:
    uint64_t text(const QByteArray& bytes);
    uint64_t indentation();

    PsdFileStruct& m_file;
    unsigned m_indent = 0;
};

} // namespace Pelor::Document::FileFormat
