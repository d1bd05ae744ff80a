#include "tools/hostemu/StyleParameters.h"

#include "RPC/HostParameters.h"
#include "app/ParameterTree.h"
#include "document/combiner/BlendModeCatalogue.h"
#include "filter/ParameterItems.h"
#include "filter/postart/PostSurfOptions.h"
#include "filter/styles/StyleCodes.h"
#include "filter/window/PresetList.h"

#include <QFile>

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <charconv>
#include <climits>
#include <map>
#include <optional>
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

// The item of the root whose "n" names the code, the last one.
const ptree* findItem(const ptree& tree, uint32_t code)
{
    const ptree* found = nullptr;
    for (const auto& child : tree) {
        const auto name = child.second.get_optional<std::string>("n");
        if (name && keyFromString(*name) == code)
            found = &child.second;
    }
    return found;
}

// The value of the code's item in the tree as the program takes it, the
// tree's item holding `value` ("v" replaced; no value: the item left out).
std::optional<std::string> takenValue(ptree tree, uint32_t code, const std::optional<std::string>& value)
{
    if (value) {
        for (auto& child : tree) {
            const auto name = child.second.get_optional<std::string>("n");
            if (name && keyFromString(*name) == code)
                child.second.put("v", *value);
        }
    } else {
        removeItems(tree, code);
    }
    const ptree taken = Glue::parameterTreeAsTaken(tree);
    const ptree* item = findItem(taken, code);
    if (!item)
        return std::nullopt;
    // A text stored in Base64 as its bytes given, as paths are (Qt's file
    // name encoding keeps them).
    const std::string& text = Filter::itemText(*item);
    return QFile::encodeName(fromBase64Value(text.c_str(), -1)).toStdString();
}

// A value as the program's readers convert it; none when they refuse it.
template <class T>
std::optional<T> readValue(const std::string& text, T (*read)(const ptree&))
{
    ptree item;
    item.put("v", text);
    try {
        return read(item);
    } catch (const boost::property_tree::ptree_error&) {
        return std::nullopt;
    }
}

std::optional<int32_t> wholeNumber(const std::string& text) { return readValue(text, &Filter::itemInt); }
std::optional<bool> switchValue(const std::string& text) { return readValue(text, &Filter::itemBool); }

std::optional<std::pair<int32_t, int32_t>> searchedRange(const ptree& tree, uint32_t code);

// The whole numbers the program takes as they are for the code, the others
// items of the tree as they are: the run of them around the value it takes
// without the item (found by halving, as the readers limit a value to a
// range or put another in place of one outside it). None when it takes no
// number as it is.
std::optional<std::pair<int32_t, int32_t>> takenRange(const ptree& tree, uint32_t code)
{
    // The range follows from the other items alone: once for each set of them.
    ptree others = tree;
    removeItems(others, code);
    std::ostringstream key;
    boost::property_tree::write_info(key, others);
    static std::map<std::pair<uint32_t, std::string>, std::optional<std::pair<int32_t, int32_t>>> known;
    const auto found = known.find({code, key.str()});
    if (found != known.end())
        return found->second;
    if (known.size() > 4096)
        known.clear();
    return known[{code, key.str()}] = searchedRange(tree, code);
}

std::optional<std::pair<int32_t, int32_t>> searchedRange(const ptree& tree, uint32_t code)
{
    const auto keeps = [&](int64_t v) {
        const std::optional<std::string> taken = takenValue(tree, code, std::to_string(v));
        return taken && wholeNumber(*taken) == std::optional<int32_t>(int32_t(v));
    };
    const std::optional<std::string> unset = takenValue(tree, code, std::nullopt);
    const std::optional<int32_t> start = unset ? wholeNumber(*unset) : std::nullopt;
    if (!start || !keeps(*start))
        return std::nullopt;
    // The last value kept going from `start` towards `end` (every one
    // between kept): halving between a kept and a refused value.
    const auto edge = [&](int64_t end) {
        if (keeps(end))
            return end;
        int64_t in = *start, out = end;
        while (out - in > 1 || in - out > 1) {
            const int64_t mid = in + (out - in) / 2;
            (keeps(mid) ? in : out) = mid;
        }
        return in;
    };
    return std::make_pair(int32_t(edge(INT32_MIN)), int32_t(edge(INT32_MAX)));
}

// The command line's names of the styles, the first of each its word.
const std::pair<const char*, int> styleNames[] = {
    {"oil", 0},        {"comics", 1}, {"pen", 2},     {"pen-and-ink", 2}, {"linocut", 3},  {"watercolour", 4},
    {"watercolor", 4}, {"pastel", 5}, {"gouache", 6}, {"points", 7},      {"stencil", 8},
};

// "the comics style" of an option group (a style's code + 1).
std::string styleWords(int group)
{
    for (const auto& [text, code] : styleNames)
        if (code == group - 1)
            return std::string("the ") + text + " style";
    return std::string();
}

} // namespace

int styleCodeOfName(const std::string& name)
{
    for (const auto& [text, code] : styleNames)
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

std::string optionItemsFault(const std::string& treeText, const std::vector<StyleOption>& options)
{
    ptree tree;
    std::istringstream in(treeText);
    readParameterTree(in, tree);
    const ptree taken = Glue::parameterTreeAsTaken(tree);
    if (taken.empty())
        return std::string(); // a style the program refuses in its own words
    int styleGroup = 0;
    if (const ptree* style = findItem(taken, kStyleKey))
        for (int code = 0; code <= 8; ++code)
            if (Filter::itemText(*style) == Filter::styleName(code))
                styleGroup = code + 1;
    for (size_t i = 0; i < options.size(); ++i) {
        const auto& [codeText, value] = options[i];
        const uint32_t code = codeOf(codeText);
        bool repeated = false;
        for (size_t j = i + 1; j < options.size(); ++j)
            repeated = repeated || codeOf(options[j].first) == code;
        if (repeated)
            continue; // the last one given is the one handed over
        const std::string given = "the option " + codeText + "=" + value + ": ";
        const Presets::PresetOption* entry = nullptr;
        for (const Presets::PresetOption& o : Presets::presetOptionTable())
            if (o.code == code)
                entry = &o;
        const std::optional<std::string> took = takenValue(tree, code, value);
        if (!entry || !took) {
            if (entry && entry->group <= 9)
                return given + codeText + " is an option of " + styleWords(entry->group) + ", not of " +
                       styleWords(styleGroup);
            // A value that switches its step off (a frame of kind 0) leaves
            // the step's items out of the tree stored back.
            if (entry && takenValue(tree, code, std::nullopt))
                continue;
            return given + "no option of " + styleWords(styleGroup) +
                   " or of the post-processing steps has the code " + codeText + " in the host's parameters";
        }
        // A number that a text option's reader limits (the signature's
        // stretch) is judged as a number.
        if (entry->type == Presets::OptionType::Number ||
            (entry->type == Presets::OptionType::Text && wholeNumber(value) && wholeNumber(*took))) {
            const std::optional<int32_t> number = wholeNumber(value);
            const std::optional<int32_t> taken = wholeNumber(*took);
            if (number && taken && *number == *taken)
                continue;
            std::string range;
            if (const auto bounds = takenRange(tree, code))
                range = bounds->first == bounds->second ? "only " + std::to_string(bounds->first)
                                                         : std::to_string(bounds->first) + " to " +
                                                               std::to_string(bounds->second);
            if (!number)
                return given + codeText + " takes a whole number" + (range.empty() ? "" : ", " + range);
            return given + codeText + " takes " + (range.empty() ? "another value" : range) +
                   " with the options given (the program would take " + *took + ")";
        }
        if (entry->type == Presets::OptionType::Switch) {
            const std::optional<bool> state = switchValue(value);
            if (!state)
                return given + codeText + " takes true or false";
            if (state != switchValue(*took))
                return given + "the program takes " + codeText + " as " + *took + " with the options given";
            continue;
        }
        // A text the program spells its own way is taken; one it cuts or
        // cannot read is not.
        if (*took == value)
            continue;
        if (value.compare(0, took->size(), *took) == 0)
            return given + codeText + " holds at most " + std::to_string(took->size()) + " bytes";
        if (took == takenValue(tree, code, std::nullopt))
            return given + "the program does not read this value of " + codeText + " and keeps " + *took;
    }
    return std::string();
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
