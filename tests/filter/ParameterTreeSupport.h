#pragma once

// Host parameter trees for the tests of the option records. The critical
// messages their readers log are collected with Pelor::Test::LogCapture.

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "tests/common/LogCapture.h"

#include <QString>
#include <QtGlobal>

#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace Pelor::Test {

// A tree of items "z" holding "n" (the key text as given), "t" "long" and "v".
inline boost::property_tree::ptree treeOf(const std::vector<std::pair<std::string, std::string>>& items)
{
    boost::property_tree::ptree tree;
    for (const auto& [key, value] : items) {
        boost::property_tree::ptree item;
        item.put("n", key);
        item.put("t", "long");
        item.put("v", value);
        tree.push_back({"z", item});
    }
    return tree;
}

// The keys of a written tree, in order, as four-character texts.
inline std::vector<std::string> keysOf(const boost::property_tree::ptree& tree)
{
    std::vector<std::string> keys;
    for (const auto& child : tree) {
        const uint32_t k = keyFromString(child.second.get<std::string>("n"));
        keys.push_back(std::string{char(k >> 24), char(k >> 16), char(k >> 8), char(k)});
    }
    return keys;
}

// The frame's 65 codes in the order its tree and preset writers put them:
// its switch and kind, then the classic, objects, strokes, vignette and
// passe-partout items (the passe-partout's classic frame last).
inline const std::vector<std::string>& frameCodes()
{
    static const std::vector<std::string> codes = {
        "fPap", "fPty", "fCTe", "fCBr", "fCSz", "fCVe", "fCSc", "fCMi", "fCAv", "fC3D", "fCAz", "fCAl", "fCSh",
        "fCCx", "fCTC", "fOTe", "fOBr", "fOSz", "fOVe", "fOHo", "fOSd", "fOCo", "fORU", "fORC", "fORS", "fSFi",
        "fSAl", "fSSz", "fSWd", "fSNm", "fSLn", "fSSd", "fSOp", "fVCo", "fVAm", "fVMp", "fVRn", "fVFe", "fVSH",
        "fVSV", "fPFC", "fPFW", "fPSS", "fPSW", "fPSP", "fPSC", "fPCR", "fPCF", "fPCS", "fPAz", "fPAl", "fPSc",
        "fPAd", "fpTe", "fpBr", "fpSz", "fpVe", "fpMi", "fpAv", "fp3D", "fpAz", "fpAl", "fpSh", "fpCx", "fpTC"};
    return codes;
}

// The same option values in both stores the options are read from: starting
// from the items of `written` (a writer's tree), each numeric or switch item
// in turn takes each value of a table (at, inside and outside the usual
// ranges; a switch 0 and 1) while the others keep theirs, and `check` gets
// the tree and the preset holding the same texts (a switch as "1"/"0" in
// the preset). Text items (colours, names, locations, spelt otherwise in
// each store) and the items of `spelledOtherwise` (numbers each store spells
// its own way) are left out of both.
inline void forEachOptionInBothStores(
    const boost::property_tree::ptree& written, const std::vector<std::string>& spelledOtherwise,
    const std::function<void(const boost::property_tree::ptree& tree, const PresetValues& preset,
                             const std::string& key, const std::string& value)>& check)
{
    std::vector<std::pair<std::string, std::string>> base;
    const auto isSwitch = [](const std::string& v) { return v == "true" || v == "false"; };
    const auto isNumber = [](const std::string& v) {
        return !v.empty() && v.find_first_not_of("-0123456789") == std::string::npos;
    };
    for (const auto& child : written) {
        const uint32_t k = keyFromString(child.second.get<std::string>("n"));
        const std::string& v = child.second.get<std::string>("v");
        const std::string key{char(k >> 24), char(k >> 16), char(k >> 8), char(k)};
        if ((isSwitch(v) || isNumber(v)) &&
            std::find(spelledOtherwise.begin(), spelledOtherwise.end(), key) == spelledOtherwise.end())
            base.emplace_back(key, v);
    }
    const std::vector<std::string> numbers = {"-2147483648", "-100000", "-111", "-110", "-101", "-100", "-1",
                                              "0", "1", "2", "3", "4", "5", "9", "10", "11", "25", "50", "54",
                                              "55", "89", "90", "91", "99", "100", "101", "110", "111", "150",
                                              "151", "195", "200", "201", "360", "400", "401", "990", "1000",
                                              "1001", "9999", "10000", "2147483647"};
    const auto presetText = [&](const std::string& v) { return isSwitch(v) ? std::string(v == "true" ? "1" : "0") : v; };
    const auto codeOf = [](const std::string& key) {
        return quint64(uint8_t(key[0])) << 24 | quint64(uint8_t(key[1])) << 16 | quint64(uint8_t(key[2])) << 8 |
               quint64(uint8_t(key[3]));
    };
    // The tree and the preset of the base values are made once; each case
    // is a copy of them with its one item changed (the same items in the
    // same order as made afresh: a preset's entry keeps its place when set).
    const boost::property_tree::ptree baseTree = treeOf(base);
    PresetValues basePreset;
    for (const auto& [key, text] : base)
        setPresetString(basePreset, codeOf(key), QString::fromStdString(presetText(text)));
    for (size_t option = 0; option < base.size(); ++option) {
        const std::string& given = base[option].second;
        for (const std::string& value : isSwitch(given) ? std::vector<std::string>{"0", "1"} : numbers) {
            boost::property_tree::ptree tree = baseTree;
            std::next(tree.begin(), std::ptrdiff_t(option))->second.put("v", value);
            PresetValues preset = basePreset;
            // A key the tree holds twice keeps its later item's text in the
            // preset, as when each item is set in turn.
            if (std::none_of(base.begin() + std::ptrdiff_t(option) + 1, base.end(),
                             [&](const auto& later) { return later.first == base[option].first; }))
                setPresetString(preset, codeOf(base[option].first), QString::fromStdString(presetText(value)));
            check(tree, preset, base[option].first, value);
        }
    }
}

} // namespace Pelor::Test
