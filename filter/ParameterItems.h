#pragma once

// Reading the items of a host parameter tree: every child of the root is one
// item whose "n" is its four-character key and whose "v" is its value. The
// readers of the painting styles and of the post-processing options visit
// the items in order, take the keys they know and convert the values; an
// item that cannot be read is logged ("ptree_error caught, %s, key = %s")
// and skipped.

#include <boost/property_tree/ptree_fwd.hpp>

#include <QLoggingCategory>

#include <cstdint>
#include <functional>
#include <string>

namespace Pelor::Filter {

// The logging category of the option panels and their parameter readers.
const QLoggingCategory& panelsLogCategory();

// The value of an item as the property tree converts it (classic locale, the
// whole text, blanks around it allowed). A missing "v", or a text that is no
// such value, raises the tree's errors.
int32_t itemInt(const boost::property_tree::ptree& item);
double itemDouble(const boost::property_tree::ptree& item);
// "true" and "false" as the writers spell them; "1" and "0" too.
bool itemBool(const boost::property_tree::ptree& item);
const std::string& itemText(const boost::property_tree::ptree& item);

// Visits the items of the tree's root in order with their key codes. A
// property-tree error thrown by `visit` is logged as a critical message in
// `category` and the visit goes on with the next item.
void forEachItem(const boost::property_tree::ptree& tree, const QLoggingCategory& category,
                 const std::function<void(uint32_t key, const boost::property_tree::ptree& item)>& visit);

constexpr uint32_t fourCC(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

// Copies text into a zero-terminated field of `size` bytes, cut to size - 1.
void copyField(char* field, int size, const std::string& text);

} // namespace Pelor::Filter
