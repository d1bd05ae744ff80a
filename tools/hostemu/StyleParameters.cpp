#include "tools/hostemu/StyleParameters.h"

#include "app/ParameterTree.h"
#include "document/combiner/BlendModeCatalogue.h"
#include "filter/postart/PostSurfOptions.h"
#include "filter/styles/StyleCodes.h"

#include <QFile>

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

std::vector<StyleOption> postProcessingOptions(const std::string& flag, const std::string& value)
{
    const auto number = [](const std::string& text, int& out) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
        return !text.empty() && error == std::errc() && end == text.data() + text.size();
    };
    if (flag == "adjust") {
        const size_t colon = value.find(':');
        int mode = 0, amount = 0;
        const std::string modeText = value.substr(0, colon);
        if (!number(modeText, mode)) {
            const QString key = QString::fromStdString(modeText);
            mode = Document::BlendModeFromKey(key);
            if (Document::BlendModeKey(mode) != key)
                throw std::invalid_argument("--adjust: unknown blend mode \"" + modeText + "\"");
        }
        if (colon == std::string::npos || !number(value.substr(colon + 1), amount) || amount < 0 || amount > 100)
            throw std::invalid_argument("--adjust takes MODE:AMOUNT with AMOUNT 0..100");
        return {{"aJMe", std::to_string(mode)}, {"aJOp", std::to_string(amount)}};
    }
    if (flag == "signature")
        return {{"kSap", "true"}, {"kSTB", value}};
    if (flag == "canvas") {
        bool isZip = true;
        QString path;
        // A picture's path is the bytes given.
        splitLocation(QFile::decodeName(QByteArray::fromStdString(value)), isZip, path);
        if (path.isEmpty())
            throw std::invalid_argument("--canvas needs a location");
        return {{"kFap", "true"}, {"kFzp", isZip ? "true" : "false"}, {"kFfn", QFile::encodeName(path).toStdString()}};
    }
    if (flag == "frame") {
        static const std::pair<const char*, int> kinds[] = {
            {"classic", 1}, {"objects", 2}, {"pattern", 2}, {"strokes", 3}, {"vignette", 4}, {"passe-partout", 5},
            {"partout", 5},
        };
        const size_t colon = value.find(':');
        const std::string kind = value.substr(0, colon);
        for (const auto& [name, type] : kinds) {
            if (kind != name)
                continue;
            std::vector<StyleOption> items{{"fPap", "true"}, {"fPty", std::to_string(type)}};
            if (colon != std::string::npos) {
                if (type != 1 && type != 2)
                    throw std::invalid_argument("--frame: only classic and objects frames take a picture");
                items.emplace_back(type == 1 ? "fCTe" : "fOTe", value.substr(colon + 1));
            }
            return items;
        }
        throw std::invalid_argument("--frame: unknown kind \"" + kind + "\"");
    }
    throw std::invalid_argument("unknown post-processing option --" + flag);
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

std::string parameterTextFault(const std::string& text)
{
    std::istringstream in(text);
    ptree tree;
    try {
        readParameterTree(in, tree);
    } catch (const boost::property_tree::ptree_error& e) {
        return e.what();
    }
    return std::string();
}

} // namespace Pelor::HostEmu
