// The byte-wise XML reader.

#include "fileformat/svg/SvgXmlReader.h"

#include "fileformat/core/FileFormatError.h"
#include "fileformat/svg/SvgRecords.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace Pelor::Document::FileFormat {

namespace {

// Reads the file forward through one block of this size and builds the node tree by recursive
// descent. ReadTree asks ReadXmlItem for items; ClassifyXmlItem looks at the first bytes, leaves
// the position where the matching Read function expects it, and ReadElement comes back to
// ReadXmlItem for its content. A null item ends the list at its level, and ReadElementContent then
// moves on to the element's own end tag. Entities, attribute defaults, the Latin-1 flag and the
// namespace stacks are gathered on the way and apply to what is read after them, so the order of
// reading matters. Long values and text enter the tree as file ranges, not bytes.
constexpr int kBlockSize = 1 << 16;

} // namespace

SvgXmlReader::SvgXmlReader(SvgFileStruct& file) : m_file(file), m_device(file.m_device) {}

// Loads the block that begins exactly at `position`. On failure the block is empty but its start
// is still set, so error messages can name the position that could not be read.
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

// Loads the next block when the current one is used up. False means the end of the data or a
// device error, and leaves `b` as it was.
bool SvgXmlReader::next(uint8_t& b)
{
    if (m_index >= m_block.size() && !fill(pos()))
        return false;
    b = uint8_t(m_block[m_index++]);
    return true;
}

// For places where the data must go on, such as inside a tag: its end is an error here, where
// next() merely reports it.
uint8_t SvgXmlReader::get()
{
    uint8_t b = 0;
    if (!next(b))
        throwFormatError("Read error!", QStringLiteral("the XML ends at byte %1, inside a tag").arg(countText(pos())));
    return b;
}

// Steps back within the block or, when `n` reaches before it, loads a block from the earlier
// position. With a block starting at 65536 and index 1, back(3) loads from 65534.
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

// Leaves the position after the marker and returns the number of bytes before it: 2 for "ab-->"
// with "-->". It looks for the marker's last byte with memchr and then compares the bytes that
// lead up to it, which also finds a marker split between two blocks.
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
        // The marker must lie wholly after the start. For "<!-->" the search starts behind "<!--",
        // so the ">" found at once does not close the comment.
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
            // May load another block, after which `data` points into the old one. It is not used
            // again in this turn, and the next one takes it afresh.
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

// Hands out one stored copy of each name, so the many equal element and attribute names of a
// document share their bytes.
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
    // The list ends at the end of the data, but also at a stray end tag or a malformed element at
    // the top level. What was read so far is the tree.
    while (XmlData::ptr item = ReadXmlItem(1)) {
        root->AddChild(item);
        Register(item);
        if (item->Name() == "XMLDecl")
            m_latin1 = m_file.ValueToByteArray(item->Attribute("encoding")).toLower() == "iso-8859-1";
    }
    return root;
}

// The last item registered under an id is the one found. An element is registered after its
// content, so with the same id on a group and on a shape inside it, the group replaces the shape.
void SvgXmlReader::Register(const XmlData::ptr& item)
{
    if (item->HasAttribute("id"))
        m_file.xmlById[m_file.ValueToByteArray(item->Attribute("id"))] = item;
}

// Tells the next item's kind and leaves the position to suit its reader: at the first byte of
// text, at the "<" of an end tag, after the "<" of an element, and after the opening marker of the
// other kinds.
SvgXmlReader::Kind SvgXmlReader::ClassifyXmlItem()
{
    for (;;) {
        uint8_t b = 0;
        // Control bytes before an item, line feeds and tabs among them, are dropped. A space
        // counts as printable and begins a text.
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
            // The fourth byte tells "<?xml " from longer names such as "<?xml-stylesheet", whose
            // "-" sends it to the branch below.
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
                // Seven bytes were taken and "--" is two of them; the other five belong to the
                // comment and are given back.
                back(5);
                return Comment;
            }
            // Goes back to the "!", which cannot start a name. ReadElement thus finds an element
            // without name or proper end and returns null, which ends the parent's list of
            // children.
            back(8);
            return Element;
        }
        back(1);
        return Element;
    }
}

// Starts after the "<?", with no previous byte, so in "<?>" the opening "?" does not count towards
// the end. The end of the data gives false here instead of an error.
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

// Reads one item, or returns null at an end tag, at the end of the data, for malformed elements
// and declarations, and for text that no "<" follows. Callers treat every null alike, as the end
// of their list.
XmlData::ptr SvgXmlReader::ReadXmlItem(int depth)
{
    switch (ClassifyXmlItem()) {
    case Element:
        // Tested before ReadElement recurses, so that deeply nested input ends in an error and not
        // in an exhausted stack.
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

// The byte that ends the name is put back for the caller. A byte that cannot start a name gives an
// empty one and is not consumed, so callers can tell the end of an attribute list by it.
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

// False ends the attribute list. At ">" or "/" the name is empty and no "=" follows, so the byte
// goes back for ReadElement to judge. A name without "=" ends the list in the same way and is not
// stored.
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
    // The length is that of the written bytes, before decoding. A long value keeps its place in
    // the file, and its references are decoded when it is read.
    if (length > kMaxHeldValue) {
        value = FromFileDataRef({quint64(start), quint64(length), false});
        return true;
    }
    // Short values are still in the block or the one before; read them back.
    const int64_t end = pos();
    QByteArray bytes;
    // The closing quote is the byte before m_index, so the value and its quote must fit in front
    // of it. With a length of 3 and m_index 10, the quote is at 9 and the value at 6 to 8.
    if (m_index >= length + 1) {
        bytes = QByteArray(m_block.constData() + m_index - 1 - length, int(length));
    } else {
        // The value began in an earlier block: it is read again from its start, and the second
        // fill puts the position back behind the quote.
        fill(start);
        for (int64_t i = 0; i < length; ++i)
            bytes += char(get());
        fill(end);
    }
    value = DecodeXmlReferences(bytes, m_latin1, &m_file.entities);
    return true;
}

// Collects the attributes under their written names in `element` and builds the result, with names
// resolved, in `named`. Null stands for a tag that does not end in ">" or "/>".
XmlData::ptr SvgXmlReader::ReadElement(int depth)
{
    const QByteArray qualified = ReadXmlName();
    auto element = std::make_shared<XmlNodeData>(qualified);
    QByteArray name;
    QVariant value;
    // Sorted once: an element of many attributes costs no more than their
    // sort.
    std::vector<SvgValueMap::value_type> attributes;
    while (ReadXmlAttribute(name, value))
        attributes.emplace_back(name, value);
    element->SetAttributes(std::move(attributes));
    skipSpace();
    const uint8_t b = get();
    // For "/>" `b` keeps the "/", which later tells that there is no content to read.
    if (b != '>' && !(b == '/' && get() == '>'))
        return {};
    // The defaults the document type declares for the attributes it lacks,
    // in one merge; what they add to the document is bounded as the
    // entities' expansion is.
    const auto defaults = m_attributeDefaults.find(qualified);
    // Looked up by the name as written, prefix included, since a document type declares its
    // elements without regard to namespaces.
    if (defaults != m_attributeDefaults.end()) {
        std::vector<SvgValueMap::value_type> absent;
        for (const auto& [attribute, text] : defaults->second) {
            if (element->HasAttribute(attribute))
                continue;
            // Charged before the default is decoded. The added 1 makes sure that even a default
            // with an empty value counts for each element it is added to.
            m_defaultBytes += attribute.size() + text.size() + 1;
            if (m_defaultBytes > XmlEntities::kMaxExpandedBytes)
                throwFormatError("Read error!", QStringLiteral("the document type's attribute defaults add more "
                                                               "than %1 to its elements")
                                                    .arg(countOf(XmlEntities::kMaxExpandedBytes, "byte", "bytes")));
            absent.emplace_back(attribute, DecodeXmlReferences(text, m_latin1, &m_file.entities));
        }
        element->AddAbsentAttributes(std::move(absent));
    }
    // The number of namespace declarations in force outside this element. Everything ResolveNames
    // adds beyond it is removed before the return.
    const size_t scope = m_declared.size();
    // Comes after the defaults are merged, so that an "xmlns" attribute given by the document type
    // counts as a declaration too.
    auto named = std::make_shared<XmlNodeData>(ResolveNames(qualified, *element));
    for (int i = 0; i < element->AttributeCount(); ++i) {
        const QByteArray attribute = element->AttributeName(unsigned(i));
        const int colon = attribute.indexOf(':');
        QByteArray as = attribute;
        // An attribute of the XLink namespace under another prefix is the
        // reader's "xlink:" one (xlink:href); a prefix of the SVG namespace
        // on an attribute is passed over, as SVG readers do.
        if (colon > 0 && attribute.left(colon) != "xmlns") {
            const QByteArray uri = NamespaceOf(attribute.left(colon));
            if (uri == "http://www.w3.org/1999/xlink")
                as = intern("xlink:" + attribute.mid(colon + 1));
        }
        // When renaming meets an attribute already written under the "xlink:" name, the written
        // one is kept.
        if (as == attribute || !element->HasAttribute(as))
            named->SetAttribute(as, element->Attribute(attribute));
    }
    if (b == '>')
        ReadElementContent(*named, qualified, depth);
    // Takes the element's declarations off their stacks, last one first, which restores the
    // bindings of the parent. It must wait until the content is read, as that resolves its names
    // through them.
    for (; m_declared.size() > scope; m_declared.pop_back())
        m_namespaces[m_declared.back()].pop_back();
    return named;
}

// The innermost binding of a prefix is the last on its stack; the empty prefix stands for the
// default namespace. An undeclared prefix and one bound to an empty name both give an empty
// result.
QByteArray SvgXmlReader::NamespaceOf(const QByteArray& prefix) const
{
    const auto it = m_namespaces.find(prefix);
    return it != m_namespaces.end() && !it->second.empty() ? it->second.back() : QByteArray();
}

// Puts the element's own declarations into force before resolving its name, because a tag may
// declare the very prefix it uses. The caller takes them off again through m_declared.
QByteArray SvgXmlReader::ResolveNames(const QByteArray& qualified, XmlNodeData& element)
{
    // The element's own declarations hold for it and its content.
    for (int i = 0; i < element.AttributeCount(); ++i) {
        const QByteArray attribute = element.AttributeName(unsigned(i));
        QByteArray prefix;
        if (attribute.startsWith("xmlns:") && attribute.size() > 6)
            prefix = attribute.mid(6);
        else if (attribute != "xmlns")
            continue;
        m_namespaces[prefix].push_back(m_file.ValueToByteArray(element.Attribute(attribute)));
        m_declared.push_back(prefix);
    }
    static const QByteArray svgNamespace("http://www.w3.org/2000/svg");
    const int colon = qualified.indexOf(':');
    if (colon > 0) {
        // <s:rect> with s bound to SVG's namespace is a rect; a prefix of
        // another namespace (or none declared) keeps the name, which no SVG
        // element has.
        if (NamespaceOf(qualified.left(colon)) == svgNamespace && colon + 1 < qualified.size())
            return intern(qualified.mid(colon + 1));
        return qualified;
    }
    // An unprefixed element is SVG's unless a default namespace of another
    // name is declared over it (XHTML inside a foreignObject, say): that one
    // takes a name no SVG element has. No declared namespace at all is read
    // as SVG, as SVG readers read it.
    const QByteArray uri = NamespaceOf(QByteArray());
    if (uri.isEmpty() || uri == svgNamespace)
        return qualified;
    return intern("{" + uri + "}" + qualified);
}

// Reads children until ReadXmlItem gives null, which an end tag, a malformed child or the end of
// the data can cause. The loop after it sorts out which: it finds the end tag or throws when the
// data runs out.
void SvgXmlReader::ReadElementContent(XmlData& element, const QByteArray& closingName, int depth)
{
    while (XmlData::ptr child = ReadXmlItem(depth + 1)) {
        element.AddChild(child);
        Register(child);
    }
    // The element's own end tag, by the name it was opened with; whatever
    // lies before it is skipped.
    for (;;) {
        skipPast("<", 1);
        if (get() != '/') {
            // The byte may itself be a "<" that opens the end tag sought, so it is looked at
            // again.
            back(1);
            continue;
        }
        const QByteArray closing = ReadXmlName();
        skipPast(">", 1);
        // Compared with the name as written, prefix included, not the resolved one. An end tag of
        // another name is passed over: in "<a><b></a>" the "</a>" does not close b, and the search
        // goes on to the end of the data and throws.
        if (closing == closingName)
            return;
    }
}

// Takes everything up to the next "<" as one range and stays in front of that "<". The bytes are
// looked at to find it and to learn whether all are white space, but not stored.
XmlData::ptr SvgXmlReader::ReadText()
{
    const int64_t start = pos();
    bool blank = true;
    for (;;) {
        // Text that runs to the end of the data is dropped. At the top level that ends the tree;
        // inside an element the search for its end tag then throws.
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

// The body becomes a child of a "CDATA" node, so that it can be told from ordinary text. The range
// is marked literal, which keeps an "&" in it as it is.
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

// Passes over the name and external identifier, then copies the internal subset out of the file
// for ReadInternalSubset. The copy is needed because the text of parameter entities is read by the
// same code.
XmlData::ptr SvgXmlReader::ReadDocType()
{
    // The name and external identifier: quoted literals may hold "[" or ">".
    for (;;) {
        const uint8_t b = get();
        if (b == '>')
            return std::make_shared<XmlNodeData>(QByteArray("DOCTYPE"));
        if (b == '"' || b == '\'') {
            const char marker[1] = {char(b)};
            skipPast(marker, 1);
        } else if (b == '[') {
            break;
        }
    }
    // The internal subset, up to the "]" outside every literal, comment and
    // processing instruction.
    const int64_t start = pos();
    QByteArray subset;
    // Inside a literal nothing but its own quote has a meaning, so a "]" in an entity's value does
    // not end the subset.
    for (uint8_t quote = 0;;) {
        const uint8_t b = get();
        if (quote) {
            subset += char(b);
            if (b == quote)
                quote = 0;
            continue;
        }
        if (b == ']')
            break;
        subset += char(b);
        if (b == '"' || b == '\'')
            quote = b;
        else if (b == '-' && subset.endsWith("<!--")) {
            // The body of a comment is left out and its end marker added, so that
            // ReadInternalSubset still finds a closed comment. Without this step an apostrophe as
            // in "it's" would open a literal and hide the closing "]".
            skipPast("-->", 3);
            subset += "-->";
        } else if (b == '?' && subset.endsWith("<?")) {
            skipPast("?>", 2);
            subset += "?>";
        }
    }
    skipPast(">", 1);
    ReadInternalSubset(subset, start, 0);
    return std::make_shared<XmlNodeData>(QByteArray("DOCTYPE"));
}

// Walks the declarations with one index that the small functions below share and move. Entities go
// to the file's table, parameter entities and attribute defaults to the reader's. A parameter
// entity reference calls the function again on the entity's text with `level` one higher, so its
// declarations take effect where the reference stands.
void SvgXmlReader::ReadInternalSubset(const QByteArray& subset, int64_t offset, int level)
{
    const auto fail = [&](int where, const QString& what) {
        throwFormatError("Read error!", QStringLiteral("the document type's internal subset %1, at byte %2")
                                            .arg(what, countText(offset + where)));
    };
    const int n = subset.size();
    const auto isNameByte = [](uint8_t b) {
        return XmlIsAlnum(b) || b == '_' || b == ':' || b == '-' || b == '.';
    };
    int i = 0;
    // Whether the subset holds the marker at i (no copy: a subset of stray
    // bytes is walked byte by byte).
    const auto at = [&](const char* marker) {
        const int length = int(strlen(marker));
        return i + length <= n && memcmp(subset.constData() + i, marker, size_t(length)) == 0;
    };
    const auto space = [&] {
        while (i < n && XmlIsSpace(uint8_t(subset[i])))
            ++i;
    };
    const auto name = [&] {
        const int from = i;
        while (i < n && isNameByte(uint8_t(subset[i])))
            ++i;
        return subset.mid(from, i - from);
    };
    // On failure neither the index nor `out` changes, so the caller can try another reading at the
    // same place.
    const auto literal = [&](QByteArray& out) {
        if (i >= n || (subset[i] != '"' && subset[i] != '\''))
            return false;
        const char quote = subset[i];
        const int end = subset.indexOf(quote, i + 1);
        if (end < 0)
            return false;
        out = subset.mid(i + 1, end - i - 1);
        i = end + 1;
        return true;
    };
    // Up to a declaration's ">", its quoted literals passed over whole.
    const auto passToEnd = [&] {
        while (i < n && subset[i] != '>') {
            if (subset[i] == '"' || subset[i] == '\'') {
                QByteArray skipped;
                if (!literal(skipped))
                    break;
            } else {
                ++i;
            }
        }
    };
    // White space is skipped before the test, so trailing blanks end the loop. Each branch moves
    // the index on or throws.
    while (space(), i < n) {
        if (at("<!--")) {
            // Searching from behind the opening marker keeps "<!-->" from closing itself.
            const int end = subset.indexOf("-->", i + 4);
            i = end < 0 ? n : end + 3;
        } else if (at("<?")) {
            const int end = subset.indexOf("?>", i + 2);
            i = end < 0 ? n : end + 2;
        } else if (at("<!ENTITY") && i + 8 < n && XmlIsSpace(uint8_t(subset[i + 8]))) {
            const int start = i;
            i += 8;
            space();
            const bool parameter = i < n && subset[i] == '%';
            if (parameter) {
                ++i;
                space();
            }
            const QByteArray entity = name();
            space();
            QByteArray text, systemId;
            bool external = false;
            // No quote here means an external identifier. After PUBLIC come two literals, of which
            // the first is read and dropped; after SYSTEM comes one.
            if (!literal(text)) {
                const QByteArray keyword = name();
                space();
                QByteArray publicId;
                if (keyword == "PUBLIC" && literal(publicId))
                    space();
                external = (keyword == "SYSTEM" || keyword == "PUBLIC") && literal(systemId);
                if (!external)
                    fail(start, QStringLiteral("holds an entity declaration that is neither a quoted value nor an "
                                            "external identifier"));
            }
            // Up to the declaration's end (an NDATA notation may follow).
            passToEnd();
            if (i >= n || entity.isEmpty())
                fail(start, QStringLiteral("holds an entity declaration that does not end"));
            ++i;
            // Character references in the value are read at the declaration;
            // references to other entities when this one is expanded.
            if (!parameter) {
                // An external entity is declared too, with empty text, so that a reference to it
                // ends in an error that names it instead of staying in the value as an unknown
                // one.
                m_file.entities.Declare(entity, external ? QByteArray() : DecodeCharacterReferences(text, m_latin1),
                                        external, systemId);
            } else if (!external) {
                // The first declaration is kept here as well. External parameter entities are not
                // stored, and a reference to one therefore fails the lookup below.
                m_parameterEntities.emplace(entity, DecodeCharacterReferences(text, m_latin1));
            }
        } else if (subset[i] == '%') {
            // A parameter entity's text is read as declarations in its place.
            const int start = i;
            ++i;
            const QByteArray entity = name();
            if (i >= n || subset[i] != ';')
                fail(start, QStringLiteral("holds a \"%\" that starts no parameter entity reference"));
            ++i;
            const auto it = m_parameterEntities.find(entity);
            if (it == m_parameterEntities.end())
                fail(start, QStringLiteral("refers to the parameter entity \"%%1;\", which it does not declare or "
                                        "which is external (the reader fetches and reads no file)")
                             .arg(QString::fromUtf8(entity.left(64))));
            // The depth limit ends a parameter entity that refers to itself; the byte count ends
            // one that is wide rather than deep. The count is tested before this entity's size is
            // added.
            if (level >= kMaxParameterDepth || m_parameterBytes > XmlEntities::kMaxExpandedBytes)
                fail(start, QStringLiteral("expands its parameter entities more than %1 deep or to more than %2")
                             .arg(countOf(kMaxParameterDepth, "level", "levels"),
                                  countOf(XmlEntities::kMaxExpandedBytes, "byte", "bytes")));
            m_parameterBytes += it->second.size() + 1;
            // Errors inside the entity's text are placed from the position of the reference, as
            // the text has no place of its own there.
            ReadInternalSubset(QByteArray(it->second), offset + start, level + 1);
        } else if (at("<!ATTLIST") && i + 9 < n && XmlIsSpace(uint8_t(subset[i + 9]))) {
            // The attributes' default values, which an element takes where
            // it does not give them.
            const int start = i;
            i += 9;
            space();
            const QByteArray element = name();
            // Several attribute lists for one element add to the same table. In <!ATTLIST rect
            // fill CDATA "red"> the element is "rect", the attribute "fill" and the default "red",
            // which each later rect without a fill receives.
            auto& defaults = m_attributeDefaults[element];
            for (;;) {
                space();
                if (i < n && subset[i] == '>') {
                    ++i;
                    break;
                }
                const QByteArray attribute = name();
                space();
                if (attribute.isEmpty() || element.isEmpty() || i >= n)
                    fail(start, QStringLiteral("holds an attribute-list declaration that does not end"));
                // The call to name() also moves past the type keyword, such as CDATA or ID. For an
                // enumeration, which starts with "(", there is no keyword and the call is not
                // made.
                if (subset[i] != '(' && name() == "NOTATION")
                    space();
                if (i < n && subset[i] == '(') {
                    // The listed choices are passed over without being stored, so a default is not
                    // compared with them.
                    const int close = subset.indexOf(')', i);
                    i = close < 0 ? n : close + 1;
                }
                space();
                QByteArray value;
                bool given = false;
                if (i < n && subset[i] == '#') {
                    ++i;
                    const QByteArray keyword = name();
                    space();
                    // #FIXED is followed by a value, which is used like any other default.
                    // #REQUIRED and #IMPLIED have none and go on to the next attribute.
                    if (keyword == "FIXED")
                        given = literal(value);
                    else if (keyword != "REQUIRED" && keyword != "IMPLIED")
                        fail(start, QStringLiteral("holds an attribute default that is not #REQUIRED, #IMPLIED or "
                                                "#FIXED"));
                    else
                        continue;
                } else {
                    given = literal(value);
                }
                if (!given)
                    fail(start, QStringLiteral("holds an attribute-list declaration without a quoted default"));
                // Stored with its references undecoded. ReadElement decodes it for each element
                // that takes it, so it may name entities declared further down.
                defaults.emplace(intern(attribute), value); // the first declaration binds
            }
        } else if (at("<!")) {
            // Element and notation declarations: passed over.
            passToEnd();
            ++i;
        } else {
            ++i; // a stray byte, passed over as before
        }
    }
}

// Keeps version, encoding and standalone, and drops other attributes. Null, for a declaration that
// does not end in "?>", ends the caller's list of items.
XmlData::ptr SvgXmlReader::ReadXmlDecl()
{
    auto decl = std::make_shared<XmlNodeData>(QByteArray("XMLDecl"));
    QByteArray name;
    QVariant value;
    while (ReadXmlAttribute(name, value)) {
        if (name == "version") {
            bool ok = false;
            // The version is stored as a number, "1.0" as 1; one that does not parse is left out.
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
