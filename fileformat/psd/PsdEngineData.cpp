// Engine data text: the tokeniser, the parser into node trees and the
// writer.

#include "fileformat/psd/PsdEngineData.h"

#include "fileformat/core/FileFormatError.h"
#include "fileformat/psd/PsdFileStruct.h"


namespace Pelor::Document::FileFormat {

namespace {

// Reads engine data text into a node tree and writes such a tree back as text. On the way in,
// ReadEngineData hands one block to EngineDataReader, where NextToken classifies what comes next
// and the Parse methods call the Read method that fits the token. They all advance the one
// position m_pos, so a token has to be followed up at once. On the way out, WriteEngineData
// reserves a length field and EngineDataWriter walks the tree recursively, adding up the bytes
// written so that the length can be filled in afterwards.
constexpr int kMaxDepth = PsdFileStruct::kMaxDepth;

bool isWhitespace(uint8_t b) { return b == ' ' || b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r'; }

// Signs, the point and digits are included because numbers are scanned by the same ReadName as
// keys.
bool isNameChar(uint8_t b)
{
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9'))
        return true;
    switch (b) {
    case '!': case '#': case '$': case '&': case '+': case '-': case '.': case '=': case '@': case '_': return true;
    default: return false;
    }
}

bool looksNumeric(const QByteArray& text)
{
    const char c = text.isEmpty() ? 0 : text[0];
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

} // namespace

void EngineDataReader::Parse(const QByteArray& key, const ContainerNode::ptr& container)
{
    const Token token = NextToken();
    if (token == None || token == End)
        return;
    // The tree is attached once ParseDictionary has returned, so an exception from within leaves
    // the container without it. The opening token is already consumed here.
    container->AddContainer(ParseDictionary(key, 0));
}

// Skips whitespace and consumes the token's bytes, except for Value, whose first byte is put back
// for ReadValue. After Name the slash is gone and ReadName must follow. A byte that starts no
// token is consumed too and gives None, so the parse loops keep advancing.
EngineDataReader::Token EngineDataReader::NextToken()
{
    while (!atEnd() && isWhitespace(uint8_t(m_data[m_pos])))
        ++m_pos;
    if (atEnd())
        return End;
    const uint8_t b = next();
    const auto pair = [this](char second, Token both, Token single) {
        if (!atEnd() && m_data[m_pos] == second) {
            ++m_pos;
            return both;
        }
        return single;
    };
    switch (b) {
    case '<': return pair('<', DictStart, LessThan);
    case '>': return pair('>', DictEnd, GreaterThan);
    case '[': return ArrayStart;
    case ']': return ArrayEnd;
    case '(': return StringStart;
    case '/': return pair('/', DoubleSlash, Name);
    default: break;
    }
    if (isNameChar(b)) {
        --m_pos;
        return Value;
    }
    return None;
}

ContainerNode::ptr EngineDataReader::ParseDictionary(const QByteArray& name, int depth)
{
    if (depth > kMaxDepth)
        PsdFileStruct::Refuse("Damaged file!", "engine data",
                              QStringLiteral("dictionaries nested more than %1 deep").arg(kMaxDepth));
    ContainerNode::ptr container = ContainerNode::Create(name);
    // A value met before any name takes the dictionary's own name as its key. A key stays in force
    // until the next name.
    QByteArray key = name;
    // A key met again replaces its earlier node, in linear time for a
    // dictionary of many keys.
    ContainerFiller fill(*container);
    while (!atEnd()) {
        switch (NextToken()) {
        case Name: key = ReadName(); break;
        case Value: fill.AddData(DataNode::Create(key, ReadValue())); break;
        case StringStart: fill.AddData(DataNode::Create(key, ReadString())); break;
        case DictStart: fill.AddContainer(ParseDictionary(key, depth + 1)); break;
        case ArrayStart: {
            // The array's nodes, added under the same rule.
            const ContainerNode::ptr holder = ContainerNode::Create();
            ParseArray(key, holder, depth);
            fill.Take(*holder);
            break;
        }
        case DictEnd: return container;
        default: break;
        }
    }
    // Data that ends before the closing mark still yields what was collected.
    return container;
}

// Values and dictionaries are collected apart and attached at the closing bracket; if the data
// ends first, nothing is added. "[ 1 << >> 2 ]" gives one data node with the values 1 and 2 and
// one container holding the dictionary "[0]".
void EngineDataReader::ParseArray(const QByteArray& name, const ContainerNode::ptr& enclosing, int depth)
{
    DataNode::ptr values = std::make_shared<DataNode>(name);
    ContainerNode::ptr dictionaries = ContainerNode::Create(name);
    int n = 0;
    while (!atEnd()) {
        switch (NextToken()) {
        case StringStart: values->AddValue(ReadString()); break;
        case Value: values->AddValue(ReadValue()); break;
        case DictStart:
            // Element names are unique: appended without a search.
            dictionaries->m_containers.push_back(ParseDictionary("[" + QByteArray::number(n) + "]", depth + 1));
            ++n;
            break;
        case ArrayEnd:
            if (!dictionaries->IsEmpty())
                enclosing->AddContainer(dictionaries);
            if (!values->IsEmpty())
                enclosing->AddData(values);
            return;
        default: break;
        }
    }
}

QByteArray EngineDataReader::ReadName()
{
    const int start = m_pos;
    while (!atEnd() && isNameChar(uint8_t(m_data[m_pos])))
        ++m_pos;
    return m_data.mid(start, m_pos - start);
}

QVariant EngineDataReader::ReadValue()
{
    const QByteArray text = ReadName();
    if (text.isEmpty())
        return QVariant();
    bool ok = false;
    const int whole = text.toInt(&ok, 10);
    if (ok)
        return whole;
    if (looksNumeric(text)) {
        const double number = text.toDouble(&ok);
        if (ok)
            return number;
    }
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    return text;
}

// Starts just after the opening bracket. Unescaped brackets inside the text are counted and kept,
// so "a(b)c)" yields a(b)c, and the closing bracket met at depth 0 ends the string.
QString EngineDataReader::ReadString()
{
    bool wide = false;
    if (m_pos + 2 <= m_data.size() && uint8_t(m_data[m_pos]) == 0xFE && uint8_t(m_data[m_pos + 1]) == 0xFF) {
        wide = true;
        m_pos += 2;
    }
    const auto readByte = [this](bool& escaped) {
        uint8_t b = next();
        escaped = false;
        if (b == '\\' && !atEnd()) {
            b = next();
            escaped = true;
        }
        return b;
    };
    QString out;
    int depth = 0;
    while (!atEnd()) {
        bool escaped = false;
        uint16_t unit = readByte(escaped);
        if (wide) {
            // In wide text the end mark is still a single byte, so it has to be recognised before
            // a second byte is read to complete the unit.
            if (!escaped && unit == ')' && depth == 0)
                break;
            if (atEnd())
                break;
            bool second = false;
            unit = uint16_t(unit << 8 | readByte(second));
            escaped = escaped || second;
        }
        // An escape on either byte makes the whole unit literal. The wide bytes 00 5C 28 give
        // U+0028, which is appended without raising the depth.
        if (escaped) {
            out.append(QChar(unit));
            continue;
        }
        if (unit == ')') {
            if (depth == 0)
                break;
            --depth;
        } else if (unit == '(') {
            ++depth;
        }
        out.append(QChar(unit));
        if (unit == 0)
            break;
    }
    return out;
}

void PsdFileStruct::ReadEngineData(const QByteArray& key, const ContainerNode::ptr& container, uint32_t length)
{
    const int64_t start = Pos();
    try {
        EngineDataReader(Read(length)).Parse(key, container);
    } catch (...) {
        // What was read before the failure stays.
    }
    // Whether parsing finished, stopped early or threw, the position is set to the end of the
    // block, or of the file if that comes first, so the caller goes on behind the block.
    Seek(std::min(start + int64_t(length), Size()));
}

uint64_t PsdFileStruct::WriteEngineData(const ContainerNode& item)
{
    const int64_t start = Pos();
    // Holds the place of the length, which is known after the tree is written. The length covers
    // the two line feeds and the tree but not these four bytes, which the return value adds. A
    // total beyond 32 bits is refused before the field is filled.
    WriteU32(0);
    EngineDataWriter writer(*this);
    uint64_t n = uint64_t(WriteBytes("\n\n", 2));
    n += writer.WriteDictionary(item);
    const int64_t end = Pos();
    if (n > 0xFFFFFFFFu || !Seek(start))
        throwFormatError("Write error!");
    WriteU32(uint32_t(n));
    if (!Seek(end))
        throwFormatError("Write error!");
    return 4 + n;
}

uint64_t EngineDataWriter::text(const QByteArray& bytes) { return uint64_t(m_file.WriteBytes(bytes.constData(), bytes.size())); }

uint64_t EngineDataWriter::indentation() { return text(QByteArray(int(m_indent), '\t')); }

uint64_t EngineDataWriter::WriteDictionary(const ContainerNode& container)
{
    uint64_t n = BeginDictionary();
    for (const DataNode::ptr& data : container.m_data)
        n += WriteDataEntry(*data);
    for (const ContainerNode::ptr& child : container.m_containers)
        n += WriteContainerEntry(*child);
    return n + EndDictionary();
}

uint64_t EngineDataWriter::BeginDictionary()
{
    const uint64_t n = indentation() + text("<<\n");
    ++m_indent;
    return n;
}

uint64_t EngineDataWriter::EndDictionary()
{
    // The indent drops before the closing mark is written, so that the mark lines up with its
    // opening. The guard keeps the unsigned counter from wrapping.
    if (m_indent > 0)
        --m_indent;
    return indentation() + text(">>\n");
}

uint64_t EngineDataWriter::WriteName(const QByteArray& name) { return indentation() + text("/" + name); }

uint64_t EngineDataWriter::WriteDataEntry(const DataNode& node)
{
    uint64_t n = WriteName(node.m_name) + text(" ");
    if (node.Attribute("Type").toByteArray() == "Array") {
        n += text("[ ");
        for (const QVariant& value : node.m_values)
            n += WriteValue(value) + text(" ");
        n += text("]");
    } else {
        n += WriteValue(node.Value(0));
    }
    return n + text("\n");
}

uint64_t EngineDataWriter::WriteContainerEntry(const ContainerNode& node)
{
    if (node.Attribute("Type").toByteArray() == "Array") {
        // The children's own names are not written: in an array the position replaces them.
        uint64_t n = WriteName(node.m_name) + text(" [\n");
        for (const ContainerNode::ptr& child : node.m_containers)
            n += WriteDictionary(*child);
        return n + indentation() + text("]\n");
    }
    return WriteName(node.m_name) + text("\n") + WriteDictionary(node);
}

// 0.5 becomes "0.5000", its zeros are cut to "5" and the lone "0" in front goes, leaving ".5". For
// -0.25 the whole part is "-0" and stays. 0.00001 rounds to "0.0000" and ends as "0.0".
QByteArray EngineDataWriter::NumberText(double value)
{
    const QByteArray fixed = QByteArray::number(value, 'f', 4);
    const int dot = fixed.indexOf('.');
    if (dot < 0)
        return fixed + ".0";
    const QByteArray whole = fixed.left(dot);
    QByteArray fraction = fixed.mid(dot + 1);
    while (fraction.size() > 1 && fraction.endsWith('0'))
        fraction.chop(1);
    if (fraction == "0")
        return whole + ".0";
    if (whole == "0")
        return "." + fraction;
    return whole + "." + fraction;
}

uint64_t EngineDataWriter::WriteValue(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Bool: return text(value.toBool() ? "true" : "false");
    case QMetaType::Int: return text(QByteArray::number(value.toInt()));
    case QMetaType::UInt: return text(QByteArray::number(value.toUInt()));
    case QMetaType::Double: return text(NumberText(value.toDouble()));
    case QMetaType::Float: return text(NumberText(double(value.toFloat())));
    case QMetaType::QString: return WriteString(value.toString());
    default: return text(QByteArray::number(value.toInt()));
    }
}

uint64_t EngineDataWriter::WriteString(const QString& string)
{
    QByteArray bytes("(\xFE\xFF", 3);
    // The escape is the bytes': a unit's high or low byte that is a bracket
    // or a backslash (as in U+5C71 or U+4E29) is escaped as the character
    // is, or it would end the string or escape the byte after it.
    const auto append = [&bytes](char byte) {
        if (byte == '(' || byte == ')' || byte == '\\')
            bytes.append('\\');
        bytes.append(byte);
    };
    // A ")" goes out as the bytes 00 5C 29: high byte first, then the escape in front of the low
    // byte.
    for (const QChar c : string) {
        const ushort unit = c.unicode();
        append(char(unit >> 8));
        append(char(unit & 0xFF));
    }
    bytes.append(')');
    return text(bytes);
}

} // namespace Pelor::Document::FileFormat
