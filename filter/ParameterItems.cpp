/*
 * Walks a parameter tree item by item, turns each "n" into a key code and hands the item to the
 * caller's visitor, which reads "v" through the typed functions here. Those report bad input by
 * throwing property-tree errors, and the walk catches them inside its loop, so a bad item costs
 * only itself.
 */
#include "filter/ParameterItems.h"

#include "app/ParameterTree.h"

#include <boost/property_tree/ptree.hpp>

#include <QLoggingCategory>

#include <cstring>
#include <locale>
#include <sstream>

namespace Pelor::Filter {

using boost::property_tree::ptree;

namespace {

template <class T>
T convert(const ptree& item)
{
    const std::string& text = item.get_child("v").data();
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    T value{};
    in >> value;
    // Reading "12" already reaches the end, and skipping blanks from there could set the fail bit
    // and reject a good value.
    if (!in.eof())
        in >> std::ws;
    if (in.fail() || in.bad() || in.get() != std::char_traits<char>::eof())
        throw boost::property_tree::ptree_bad_data("conversion of data to type failed", text);
    return value;
}

} // namespace

const QLoggingCategory& panelsLogCategory()
{
    // Allocated once and never freed, so the reference stays valid while other statics are
    // destroyed.
    static const QLoggingCategory* category = new QLoggingCategory("lib.cmp.panels");
    return *category;
}

int32_t itemInt(const ptree& item) { return convert<int32_t>(item); }
double itemDouble(const ptree& item) { return convert<double>(item); }

bool itemBool(const ptree& item)
{
    const std::string& text = item.get_child("v").data();
    std::string word;
    std::istringstream in(text);
    in >> word;
    if (word == "true" || word == "1")
        return true;
    if (word == "false" || word == "0")
        return false;
    throw boost::property_tree::ptree_bad_data("conversion of data to type failed", text);
}

const std::string& itemText(const ptree& item) { return item.get_child("v").data(); }

void forEachItem(const ptree& tree, const QLoggingCategory& category,
                 const std::function<void(uint32_t, const ptree&)>& visit)
{
    for (const auto& child : tree) {
        const ptree& item = child.second;
        const auto name = item.get_child_optional("n");
        try {
            // Tested inside the try, so an item without a key is logged like any other failure.
            if (!name)
                throw boost::property_tree::ptree_bad_path("No such node", ptree::path_type("n"));
            visit(keyFromString(name->data()), item);
        } catch (const boost::property_tree::ptree_error& e) {
            qCCritical(category, "ptree_error caught, %s, key = %s\n", e.what(),
                       name ? QString::fromLatin1(name->data().c_str()).toLatin1().constData() : "");
        }
    }
}

void copyField(char* field, int size, const std::string& text)
{
    if (size <= 0)
        return;
    // With size 5, "abcdef" keeps "abcd" and one zero; "ab" is followed by three zeros.
    const size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size_t(size) - n);
}

} // namespace Pelor::Filter
