#include "app/ParameterTree.h"

#include "app/FileNameCodec.h"

#include <QByteArray>
#include <QTextCodec>

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cctype>
#include <istream>
#include <iterator>
#include <sstream>
#include <deque>
#include <vector>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

constexpr uint32_t fourCC(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint8_t(s[3]);
}

const char kBase64Mark[] = "base64:";

} // namespace

uint32_t keyFromString(const std::string& key)
{
    if (key.size() == 4) {
        uint32_t code = 0;
        for (char c : key)
            code = (code << 8) | uint8_t(c);
        return code;
    }
    if (key.compare(0, 2, "0x") == 0) {
        unsigned int v = 0;
        if (std::sscanf(key.c_str() + 2, "%x", &v) != 1)
            return 0;
        return v;
    }
    return 0;
}

std::string keyToString(uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

void putDescriptorItem(boost::property_tree::ptree& tree, uint32_t keyCode, uint32_t typeCode,
                       boost::property_tree::ptree& item)
{
    item.put("n", keyToString(keyCode));
    item.put("t", keyToString(typeCode));
    item.put("f", 0);
    tree.push_back(std::make_pair("z", item));
}

void putDescriptorInteger(boost::property_tree::ptree& tree, uint32_t keyCode, int value)
{
    boost::property_tree::ptree item;
    item.put("v", value);
    putDescriptorItem(tree, keyCode, fourCC("long"), item);
}

void putDescriptorBoolean(boost::property_tree::ptree& tree, uint32_t keyCode, bool value)
{
    boost::property_tree::ptree item;
    item.put("v", value);
    putDescriptorItem(tree, keyCode, fourCC("bool"), item);
}

void putDescriptorText(boost::property_tree::ptree& tree, uint32_t keyCode, const std::string& text)
{
    boost::property_tree::ptree item;
    item.put("v", text);
    putDescriptorItem(tree, keyCode, fourCC("TEXT"), item);
}

namespace {

// Whether the line is a directive to read_info: its first character after
// ASCII blanks (up to a zero byte, as read_info sees it) is "#".
bool isDirective(const std::string& line)
{
    for (char c : line) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\0')
            return false;
        if (u <= 127 && std::isspace(u))
            continue;
        return c == '#';
    }
    return false;
}

int depthOf(const boost::property_tree::ptree& tree)
{
    int deepest = 0;
    std::vector<std::pair<const boost::property_tree::ptree*, int>> stack{{&tree, 0}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        for (const auto& child : *node)
            stack.push_back({&child.second, depth + 1});
    }
    return deepest;
}

// Throws before parsing when the braces of the text open subtrees deeper than
// maxDepth: the parser would build the whole tree first. Braces are tokens
// wherever they stand outside a quoted text and a comment (from ";" to the
// end of the line); a quoted text ends at its line.
void refuseDeepNesting(const std::string& text, int maxDepth)
{
    using boost::property_tree::info_parser::info_parser_error;
    int depth = 0;
    unsigned long lineNo = 1;
    bool quoted = false;
    bool comment = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++lineNo;
            quoted = comment = false;
        } else if (comment) {
            continue;
        } else if (quoted) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            comment = true;
        } else if (c == '{') {
            if (++depth > maxDepth)
                throw info_parser_error("tree nested deeper than " + std::to_string(maxDepth) + " levels", "",
                                        lineNo);
        } else if (c == '}') {
            depth = std::max(0, depth - 1);
        }
    }
}

} // namespace

void clearParameterTree(boost::property_tree::ptree& tree)
{
    // Subtrees wait in a deque: it never relocates what it holds, while a
    // vector's growth would copy them, recursively, as the tree has no move.
    std::deque<boost::property_tree::ptree> pending(1);
    pending.back().swap(tree);
    while (!pending.empty()) {
        boost::property_tree::ptree node;
        node.swap(pending.back());
        pending.pop_back();
        for (auto& child : node) {
            pending.emplace_back();
            pending.back().swap(child.second);
        }
        // node now has only empty children: its destruction is shallow.
    }
}

void readParameterTree(std::istream& in, boost::property_tree::ptree& tree, int maxDepth)
{
    using boost::property_tree::info_parser::info_parser_error;
    clearParameterTree(tree);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unsigned long lineNo = 0;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++lineNo;
        if (isDirective(text.substr(start, end - start)))
            throw info_parser_error("directives are not accepted", "", lineNo);
        start = end + 1;
    }
    refuseDeepNesting(text, maxDepth);
    std::istringstream stream(text);
    boost::property_tree::ptree parsed;
    try {
        // The parser itself, into a tree of ours: read_info parses into a
        // local tree whose destruction after an error would recurse.
        boost::property_tree::info_parser::read_info_internal(stream, parsed, std::string(), 0);
    } catch (...) {
        clearParameterTree(parsed);
        throw;
    }
    if (depthOf(parsed) > maxDepth) {
        clearParameterTree(parsed);
        throw info_parser_error("tree nested deeper than " + std::to_string(maxDepth) + " levels", "", 0);
    }
    tree.swap(parsed);
}

namespace {

QByteArray base64Value(const QString& text)
{
    return QByteArray(kBase64Mark) + Pelor::fileNameCodec()->fromUnicode(text).toBase64();
}

} // namespace

bool fitsBase64Value(const QString& text, int fieldSize)
{
    return fieldSize >= 1 && base64Value(text).size() <= fieldSize - 1;
}

int base64ValueCapacity(int fieldSize)
{
    // Four characters of Base64 for every three bytes, after the mark and
    // before the zero byte.
    const int characters = fieldSize - 1 - int(sizeof kBase64Mark - 1);
    return characters < 0 ? 0 : characters / 4 * 3;
}

void toBase64Value(char* field, const QString& text, int fieldSize)
{
    const QByteArray value = base64Value(text);
    if (!field || !fitsBase64Value(text, fieldSize))
        throw std::length_error("toBase64Value: the text needs " + std::to_string(value.size() + 1) +
                                " bytes, the field holds " + std::to_string(fieldSize));
    std::memcpy(field, value.constData(), size_t(value.size()));
    field[value.size()] = '\0';
}

QString fromBase64Value(const char* text, int length)
{
    if (!text)
        return QString();
    const size_t n = length < 0 ? std::strlen(text) : strnlen(text, size_t(length));
    if (n == 0)
        return QString();
    const size_t mark = sizeof kBase64Mark - 1;
    QTextCodec* const utf8 = Pelor::fileNameCodec();
    if (n >= mark && std::memcmp(text, kBase64Mark, mark) == 0)
        return utf8->toUnicode(QByteArray::fromBase64(QByteArray(text + mark, int(n - mark))));
    return utf8->toUnicode(text, int(n));
}
