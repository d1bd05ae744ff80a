// The host's parameter tree in INFO text: reading must never crash, hang or
// open files, and the items' fields must decode without failing. The items
// read are then written again with the item functions (plain texts only: other
// texts travel as Base64 values), and that tree must read back equal.

#include "app/ParameterTree.h"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

bool plainText(const std::string& s)
{
    for (unsigned char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '.' ||
              c == '_' || c == ':' || c == '/' || c == '+' || c == '=' || c == '-'))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace pt = boost::property_tree;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    pt::ptree tree;
    try {
        readParameterTree(in, tree);
    } catch (const pt::ptree_error&) {
        return 0;
    }
    pt::ptree written;
    for (const auto& child : tree) {
        if (child.first != "z")
            continue;
        const uint32_t key = keyFromString(child.second.get<std::string>("n", ""));
        const uint32_t type = keyFromString(child.second.get<std::string>("t", ""));
        const std::string v = child.second.get<std::string>("v", "");
        (void)fromBase64Value(v.c_str(), int(v.size()));
        if (const auto i = child.second.get_optional<int>("v"))
            putDescriptorInteger(written, key, *i);
        else if (const auto b = child.second.get_optional<bool>("v"))
            putDescriptorBoolean(written, key, *b);
        else if (plainText(v))
            putDescriptorText(written, key ^ type, v);
    }
    clearParameterTree(tree);

    std::ostringstream out;
    pt::write_info(out, written);
    std::istringstream back(out.str());
    pt::ptree again;
    readParameterTree(back, again);
    if (!(again == written))
        __builtin_trap();
    return 0;
}
