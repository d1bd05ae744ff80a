#pragma once

// Host parameter trees for the tests of the option records. The critical
// messages their readers log are collected with Pelor::Test::LogCapture.

#include "app/ParameterTree.h"
#include "tests/common/LogCapture.h"

#include <QString>
#include <QtGlobal>

#include <boost/property_tree/ptree.hpp>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace Pelor::Test {

// A tree of items "z" holding "n" (the key text as given), "t" "long" and "v".
inline boost::property_tree::ptree treeOf(std::initializer_list<std::pair<std::string, std::string>> items)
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

} // namespace Pelor::Test
