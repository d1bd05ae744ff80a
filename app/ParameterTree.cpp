#include "app/ParameterTree.h"

#include <QByteArray>

#include <boost/property_tree/ptree.hpp>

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

void toBase64Value(char* field, const QString& text, int fieldSize)
{
    const QByteArray value = QByteArray(kBase64Mark) + text.toUtf8().toBase64();
    if (!field || fieldSize < 1 || value.size() > fieldSize - 1)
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
    if (n >= mark && std::memcmp(text, kBase64Mark, mark) == 0)
        return QString::fromUtf8(QByteArray::fromBase64(QByteArray(text + mark, int(n - mark))));
    return QString::fromUtf8(text, int(n));
}
