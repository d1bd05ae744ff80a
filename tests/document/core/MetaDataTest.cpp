// The document metadata tree: path rules, case-insensitive names, value
// order, copy-on-write between copies, removal and the value search.

#include "document/core/MetaData.h"

#include "tests/common/TestSupport.h"
#include "tests/common/WorkMeasures.h"
#include "tests/filter/ParameterTreeSupport.h"


#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace MetaDataTestFile {

namespace {

using Pelor::Document::MetaData;
using Pelor::Document::MetaDataSection;

// Whether a critical message the log captured contains the text.
bool logged(const Pelor::Test::LogCapture& log, const char* text)
{
    return !log.criticals().filter(QString::fromUtf8(text)).isEmpty();
}

TEST(MetaData, NewTreeHasAnEmptyRootNamedAsTheClasses)
{
    MetaData data;
    EXPECT_EQ(data.objectName(), "MetaData");
    ASSERT_TRUE(data.Root());
    EXPECT_TRUE(data.Root()->Path().isEmpty());
    EXPECT_TRUE(data.Root()->Name().isEmpty());
    EXPECT_EQ(data.Root()->objectName(), "MetaDataSection");
    EXPECT_TRUE(data.HasSection(nullptr));
    EXPECT_EQ(data.GetSection(" / ").get(), data.Root().get());
}

TEST(MetaData, WritableLookupCreatesEveryLevelWithFullPaths)
{
    MetaData data;
    MetaDataSection::ptr& hints = data.GetSectionRW("/TMP/FileHints");
    ASSERT_TRUE(hints);
    EXPECT_EQ(hints->Path(), "/TMP/FileHints");
    EXPECT_EQ(hints->Name(), "FileHints");
    const MetaDataSection::ptr& tmp = data.GetSection("TMP");
    ASSERT_TRUE(tmp);
    EXPECT_EQ(tmp->Path(), "/TMP");
    ASSERT_EQ(tmp->Subsections().size(), 1u);
    EXPECT_EQ(tmp->Subsections().front().get(), hints.get());
    // Asking again finds, not creates.
    EXPECT_EQ(data.GetSectionRW("tmp/filehints").get(), hints.get());
    EXPECT_EQ(data.Root()->Subsections().size(), 1u);
}

struct PathCase {
    const char* path;
    bool found;
    bool invalid;
};

class MetaDataPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(MetaDataPaths, NormaliseAndMatchIgnoringCase)
{
    MetaData data;
    MetaDataSection::ptr& exif = data.GetSectionRW("/EXIF");
    ASSERT_TRUE(exif);
    data.GetSectionRW("/TMP/FileHints");
    Pelor::Test::LogCapture log("lib.doc");
    const PathCase& c = GetParam();
    const MetaDataSection::ptr& found = data.GetSection(c.path);
    EXPECT_EQ(static_cast<bool>(found), c.found) << c.path;
    if (c.found) {
        EXPECT_EQ(found.get(), exif.get());
    }
    EXPECT_EQ(logged(log, "Invalid section path"), c.invalid) << c.path;
}

INSTANTIATE_TEST_SUITE_P(Cases, MetaDataPaths,
                         ::testing::Values(PathCase{"exif", true, false}, PathCase{" //EXIF// ", true, false},
                                           PathCase{"\t/Exif\n", true, false}, PathCase{"EXIF/none", false, false},
                                           PathCase{"GPS", false, false}, PathCase{"EXIF//x", false, true},
                                           PathCase{"TMP//FileHints", false, true},
                                           PathCase{"GPS//FileHints", false, false}),
                         [](const auto& info) {
                             std::string name;
                             for (const char* c = info.param.path; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name + "_" + std::to_string(info.index);
                         });

TEST(MetaData, InvalidPathsLogAndGiveTheNullHandle)
{
    MetaData data;
    Pelor::Test::LogCapture log("lib.doc");
    MetaDataSection::ptr& bad = data.GetSectionRW("TMP//FileHints");
    EXPECT_FALSE(bad);
    EXPECT_TRUE(logged(log, "Invalid section path /FileHints"));
    EXPECT_TRUE(logged(log, "Invalid subsection path: TMP//FileHints"));
    // The component before the empty one was created on the way down.
    EXPECT_TRUE(data.HasSection("TMP"));
    // Over-long components are refused the same way, never created.
    const std::string longName(5000, 'a');
    EXPECT_FALSE(data.GetSectionRW(longName.c_str()));
    EXPECT_EQ(data.Root()->Subsections().size(), 1u);
    // The null handle stays null after every failure.
    EXPECT_FALSE(MetaDataSection::NullHandle());
}

TEST(MetaData, SetValueReplacesIgnoringCaseAndKeepsFirstSpellingAndOrder)
{
    MetaData data;
    MetaDataSection::ptr& std = data.GetSectionRW("/STD");
    EXPECT_FALSE(std->SetValue("Width", 10));
    EXPECT_FALSE(std->SetValue("Height", 20));
    EXPECT_FALSE(std->SetValue("XResolution", 72.0));
    EXPECT_TRUE(std->SetValue("width", 11));
    ASSERT_EQ(std->Values().size(), 3u);
    EXPECT_EQ(std->Values()[0].name, "Width");
    EXPECT_EQ(std->Values()[0].value.toInt(), 11);
    EXPECT_TRUE(std->HasValue("HEIGHT"));
    EXPECT_FALSE(std->GetValue("none").isValid());
    EXPECT_TRUE(std->RemoveValue("HEIGHT"));
    EXPECT_FALSE(std->RemoveValue("Height"));
    ASSERT_EQ(std->Values().size(), 2u);
    EXPECT_EQ(std->Values()[1].name, "XResolution");
}

// The index's key folds two names to one key exactly when qstricmp finds
// them equal: every pair of byte values, alone and before a zero byte and a
// tail (qstricmp stops at the zero).
TEST(MetaData, FoldedNamesAgreeWithQstricmpOnEveryPairOfBytes)
{
    int disagreements = 0;
    for (int a = 1; a < 256; ++a)
        for (int b = 1; b < 256; ++b) {
            const char x[2] = {char(a), 0}, y[2] = {char(b), 0};
            const bool equal = qstricmp(x, y) == 0;
            if (equal != (MetaDataSection::FoldedName(x) == MetaDataSection::FoldedName(y)))
                ++disagreements;
        }
    EXPECT_EQ(disagreements, 0);
    const char withTail[] = {'A', 'b', 0, 'z'};
    EXPECT_EQ(MetaDataSection::FoldedName(withTail), "ab");
    EXPECT_EQ(MetaDataSection::FoldedName(nullptr), "");
}

// One of `names` names made of the prefix and a number, letters in random
// case.
std::string mixedCaseName(std::mt19937& rng, const char* prefix, uint32_t names)
{
    std::string name = prefix + std::to_string(rng() % names);
    for (char& c : name)
        if (rng() % 2)
            c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Random sets, replacements, removals and look-ups in names differing in
// case, on sections short (scanned) and long (indexed), and on copies: the
// values and every answer equal those of a list searched with qstricmp.
TEST(MetaData, ValuesOfManyNamesAgreeWithAListSearchedIgnoringCase)
{
    struct Entry {
        std::string name;
        int value;
    };
    const auto find = [](const std::vector<Entry>& list, const std::string& name) {
        for (size_t i = 0; i < list.size(); ++i)
            if (qstricmp(list[i].name.c_str(), name.c_str()) == 0)
                return int(i);
        return -1;
    };
    std::mt19937 rng(9);
    for (int round = 0; round < 30; ++round) {
        MetaData data;
        MetaDataSection::ptr section = data.GetSectionRW("/S");
        std::vector<Entry> model;
        const uint32_t names = round % 2 ? 6 : 120;
        for (int step = 0; step < 500; ++step) {
            const std::string name = mixedCaseName(rng, "v", names);
            const int at = find(model, name);
            switch (rng() % 6) {
            case 0:
            case 1:
            case 2:
                EXPECT_EQ(section->SetValue(name.c_str(), step), at >= 0);
                if (at >= 0)
                    model[size_t(at)].value = step;
                else
                    model.push_back({name, step});
                break;
            case 3:
                EXPECT_EQ(section->RemoveValue(name.c_str()), at >= 0);
                if (at >= 0)
                    model.erase(model.begin() + at);
                break;
            case 4: {
                // A copy goes on from here, and is checked like the original.
                MetaDataSection::ptr copy(new MetaDataSection(*section));
                section = copy;
                break;
            }
            default:
                ASSERT_EQ(section->HasValue(name.c_str()), at >= 0) << "round " << round << " step " << step;
                EXPECT_EQ(section->GetValue(name.c_str()), at >= 0 ? QVariant(model[size_t(at)].value) : QVariant());
                break;
            }
            ASSERT_EQ(section->Values().size(), model.size()) << "round " << round << " step " << step;
            for (size_t i = 0; i < model.size(); ++i) {
                ASSERT_EQ(section->Values()[i].name.toStdString(), model[i].name);
                ASSERT_EQ(section->Values()[i].value.toInt(), model[i].value);
            }
        }
    }
}

// 100,000 values of distinct names in one section (as a JPEG of as many
// comments gives): each new name used to be compared with every earlier one.
TEST(MetaData, AHundredThousandValuesAreSetAndFoundWithoutScanning)
{
    auto measure = [](int count) {
        MetaData data;
        MetaDataSection::ptr& text = data.GetSectionRW("/TMP/TEXT");
        int found = 0;
        const uint64_t work = Pelor::Test::countedWork(Pelor::Document::metaDataWork, [&] {
            for (int k = 0; k < count; ++k)
                text->SetValue(QByteArray::number(k).constData(), k);
            for (int k = 0; k < count; k += 7)
                found += text->GetValue(QByteArray::number(k).constData()).toInt() == k ? 1 : 0;
        });
        EXPECT_EQ(text->Values().size(), size_t(count));
        EXPECT_EQ(found, (count + 6) / 7);
        return work;
    };
    EXPECT_TRUE(Pelor::Test::WorkGrowsLinearly(measure, Pelor::Test::kSanitized ? 50000 : 100000));
}

// Random creations, look-ups and removals of subsections whose names
// differ in case, in sections of few (scanned) and many (indexed)
// subsections, and on copies that go on on their own: the subsections, in
// order and with their first spelling, and every answer equal those of a
// list of names searched with qstricmp.
TEST(MetaData, SubsectionsOfManyNamesAgreeWithAListSearchedIgnoringCase)
{
    const auto find = [](const std::vector<std::string>& list, const std::string& name) {
        for (size_t i = 0; i < list.size(); ++i)
            if (qstricmp(list[i].c_str(), name.c_str()) == 0)
                return int(i);
        return -1;
    };
    std::mt19937 rng(21);
    for (int round = 0; round < 30; ++round) {
        MetaData data;
        MetaDataSection::ptr section = data.GetSectionRW("/S");
        std::vector<std::string> model;
        const uint32_t names = round % 2 ? 6 : 120;
        for (int step = 0; step < 500; ++step) {
            const std::string name = mixedCaseName(rng, "s", names);
            const int at = find(model, name);
            const std::string trace = "round " + std::to_string(round) + " step " + std::to_string(step);
            switch (rng() % 6) {
            case 0:
            case 1: {
                // Created at the end, or the one there is.
                MetaDataSection::ptr& sub = section->GetSubsectionRW(name.c_str());
                ASSERT_TRUE(sub) << trace;
                if (at < 0)
                    model.push_back(name);
                EXPECT_EQ(sub->Name().toStdString(), model[size_t(at >= 0 ? at : int(model.size()) - 1)]) << trace;
                break;
            }
            case 2:
                EXPECT_EQ(section->RemoveSubsection(name.c_str()), at >= 0) << trace;
                if (at >= 0)
                    model.erase(model.begin() + at);
                break;
            case 3: {
                // A copy goes on from here, and is checked like the original.
                MetaDataSection::ptr copy(new MetaDataSection(*section));
                section = copy;
                break;
            }
            default: {
                const MetaDataSection::ptr& found = section->GetSubsection(name.c_str());
                ASSERT_EQ(bool(found), at >= 0) << trace;
                if (at >= 0) {
                    EXPECT_EQ(found->Name().toStdString(), model[size_t(at)]) << trace;
                }
                break;
            }
            }
            ASSERT_EQ(section->Subsections().size(), model.size()) << trace;
            size_t i = 0;
            for (const MetaDataSection::ptr& sub : section->Subsections())
                ASSERT_EQ(sub->Name().toStdString(), model[i++]) << trace;
        }
    }
}

// 100,000 subsections of one section (a TIFF file of as many pages makes a
// section per page): each new one was compared with every earlier one by
// name, tens of seconds in all.
TEST(MetaData, AHundredThousandSubsectionsAreMadeAndFoundWithoutScanning)
{
    auto measure = [](int count) {
        MetaData data;
        int found = 0;
        const uint64_t work = Pelor::Test::countedWork(Pelor::Document::metaDataWork, [&] {
            MetaDataSection::ptr& tmp = data.GetSectionRW("/TMP");
            for (int k = 0; k < count; ++k)
                tmp->GetSubsectionRW(("IFD" + QByteArray::number(k)).constData())->SetValue("Page", k);
            for (int k = 0; k < count; k += 7)
                found += data.GetSection(("/tmp/ifd" + QByteArray::number(k)).constData())->GetValue("page").toInt() == k;
        });
        EXPECT_EQ(data.GetSection("/TMP")->Subsections().size(), size_t(count));
        EXPECT_EQ(found, (count + 6) / 7);
        return work;
    };
    EXPECT_TRUE(Pelor::Test::WorkGrowsLinearly(measure, Pelor::Test::kSanitized ? 50000 : 100000));
}

TEST(MetaData, CopiesShareSectionsUntilAWriterDetachesItsPath)
{
    MetaData first;
    first.GetSectionRW("/STD")->SetValue("Width", 100);
    first.GetSectionRW("/EXIF")->SetValue("Make", QByteArray("Cam"));
    MetaData second(first);
    EXPECT_EQ(second.Root().get(), first.Root().get());
    EXPECT_NE(second.tag(), first.tag());

    second.GetSectionRW("/STD")->SetValue("Width", 200);
    EXPECT_EQ(first.GetSection("/STD")->GetValue("Width").toInt(), 100);
    EXPECT_EQ(second.GetSection("/STD")->GetValue("Width").toInt(), 200);
    EXPECT_NE(second.Root().get(), first.Root().get());
    EXPECT_NE(second.GetSection("STD").get(), first.GetSection("STD").get());
    EXPECT_EQ(second.GetSection("EXIF").get(), first.GetSection("EXIF").get());
    EXPECT_EQ(first.GetSection("EXIF").useCount(), 2);

    // A clone shares the root as the copy constructor does.
    MetaData* clone = first.Clone();
    EXPECT_EQ(clone->Root().get(), first.Root().get());
    delete clone;
}

TEST(MetaData, DeepWriteDetachesOnlyThePathTaken)
{
    MetaData first;
    first.GetSectionRW("/TMP/MakerNote/PreviewImage")->SetValue("A", 1);
    first.GetSectionRW("/TMP/IFD0")->SetValue("B", 2);
    MetaData second(first);
    second.GetSectionRW("/TMP/MakerNote/PreviewImage")->SetValue("A", 3);
    EXPECT_EQ(first.GetSection("/TMP/MakerNote/PreviewImage")->GetValue("A").toInt(), 1);
    EXPECT_NE(first.GetSection("/TMP").get(), second.GetSection("/TMP").get());
    EXPECT_NE(first.GetSection("/TMP/MakerNote").get(), second.GetSection("/TMP/MakerNote").get());
    EXPECT_EQ(first.GetSection("/TMP/IFD0").get(), second.GetSection("/TMP/IFD0").get());
}

TEST(MetaData, RemoveSectionTakesTheSubtreeAndKeepsSiblingsInOrder)
{
    MetaData data;
    data.GetSectionRW("/A");
    data.GetSectionRW("/B/C");
    data.GetSectionRW("/D");
    MetaDataSection::ptr& d = data.GetSectionRW("/D");
    EXPECT_FALSE(data.RemoveSection("/"));
    EXPECT_FALSE(data.RemoveSection(""));
    EXPECT_FALSE(data.RemoveSection("/X"));
    MetaData copy(data);
    EXPECT_TRUE(data.RemoveSection("b"));
    EXPECT_FALSE(data.HasSection("B/C"));
    ASSERT_EQ(data.Root()->Subsections().size(), 2u);
    EXPECT_EQ(data.Root()->Subsections().front()->Name(), "A");
    EXPECT_EQ(data.Root()->Subsections().back()->Name(), "D");
    // The copy is untouched; the handle of a sibling in the copy is still good.
    EXPECT_TRUE(copy.HasSection("B/C"));
    EXPECT_EQ(d->Name(), "D");
}

TEST(MetaData, SectionOperationsTreatAnEmptyPathAsNothing)
{
    MetaData data;
    MetaDataSection::ptr& tmp = data.GetSectionRW("/TMP");
    Pelor::Test::LogCapture log("lib.doc");
    EXPECT_FALSE(tmp->GetSubsection("/"));
    EXPECT_FALSE(tmp->HasSubsection(""));
    EXPECT_FALSE(tmp->GetSubsectionRW(" / "));
    EXPECT_TRUE(logged(log, "Invalid subsection path:"));
    log.clear();
    EXPECT_FALSE(tmp->RemoveSubsection(nullptr));
    EXPECT_TRUE(logged(log, "Invalid subsection path:"));
    EXPECT_TRUE(tmp->Subsections().empty());
    MetaDataSection::ptr& ifd = tmp->GetSubsectionRW("IFD0/SubIFD0");
    ASSERT_TRUE(ifd);
    EXPECT_EQ(ifd->Path(), "/TMP/IFD0/SubIFD0");
    EXPECT_TRUE(tmp->HasSubsection("ifd0/subifd0"));
    EXPECT_TRUE(tmp->RemoveSubsection("IFD0/SubIFD0"));
    EXPECT_TRUE(tmp->HasSubsection("IFD0"));
}

TEST(MetaData, FindSectionsWithValueWalksDepthFirst)
{
    MetaData data;
    data.GetSectionRW("/A/B")->SetValue("K", 1);
    data.GetSectionRW("/A")->SetValue("k", 2);
    data.GetSectionRW("/C")->SetValue("K", 3);
    QStringList paths{"stale"};
    data.Root()->FindSectionsWithValue("K", paths, true);
    EXPECT_EQ(paths, (QStringList{"/A", "/A/B", "/C"}));
    data.Root()->FindSectionsWithValue("K", paths, false);
    EXPECT_EQ(paths, QStringList{"/A"});
    data.Root()->FindSectionsWithValue("", paths, true);
    EXPECT_TRUE(paths.isEmpty());
}

} // namespace

} // namespace MetaDataTestFile
