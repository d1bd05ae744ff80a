#include "tools/hostemu/StyleParameters.h"

#include "app/ParameterTree.h"
#include "filter/styles/StyleCodes.h"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <charconv>
#include <sstream>
#include <stdexcept>

namespace Pelor::HostEmu {

namespace {

using boost::property_tree::ptree;

constexpr uint32_t kStyleKey = uint32_t('k') << 24 | uint32_t('A') << 16 | uint32_t('P') << 8 | uint32_t('m');

uint32_t codeOf(const std::string& text)
{
    if (text.size() != 4)
        throw std::invalid_argument("an option code has four characters: \"" + text + "\"");
    return keyFromString(text);
}

// Removes every item of the root whose "n" names the code.
void removeItems(ptree& tree, uint32_t code)
{
    for (auto it = tree.begin(); it != tree.end();) {
        const auto name = it->second.get_optional<std::string>("n");
        if (name && keyFromString(*name) == code)
            it = tree.erase(it);
        else
            ++it;
    }
}

} // namespace

int styleCodeOfName(const std::string& name)
{
    static const std::pair<const char*, int> names[] = {
        {"oil", 0},    {"comics", 1},  {"pen", 2},     {"pen-and-ink", 2}, {"linocut", 3},  {"watercolour", 4},
        {"watercolor", 4}, {"pastel", 5}, {"gouache", 6}, {"points", 7},      {"stencil", 8},
    };
    for (const auto& [text, code] : names)
        if (name == text)
            return code;
    return -1;
}

std::string applyStyleParameters(const std::string& baseText, int styleCode, const std::vector<StyleOption>& options)
{
    ptree tree;
    if (!baseText.empty()) {
        std::istringstream in(baseText);
        readParameterTree(in, tree);
    }
    if (const char* style = Filter::styleName(styleCode)) {
        removeItems(tree, kStyleKey);
        ptree head;
        putDescriptorText(head, kStyleKey, style);
        tree.push_front(head.front());
    }
    for (const auto& [codeText, value] : options) {
        const uint32_t code = codeOf(codeText);
        removeItems(tree, code);
        int number = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (!value.empty() && error == std::errc() && end == value.data() + value.size())
            putDescriptorInteger(tree, code, number);
        else if (value == "true" || value == "false")
            putDescriptorBoolean(tree, code, value == "true");
        else
            putDescriptorText(tree, code, value);
    }
    std::ostringstream out;
    boost::property_tree::write_info(out, tree);
    return out.str();
}

} // namespace Pelor::HostEmu
