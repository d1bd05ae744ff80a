// The metadata step of the plane loss analysis: which top-level sections of
// the document metadata count as EXIF/IPTC metadata, which as other
// metadata and which as neither, and how the used word (eFeature) and the
// lost word (eLost, another bit layout) follow from them and the format's
// capabilities. Cases named one by one, then every combination of a pool of
// section names checked against the rules restated in the test.

#include "fileformat/core/FileFormatBase.h"

#include "document/core/MetaData.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace LossAnalysisTestFile {

namespace {

namespace FF = Pelor::Document::FileFormat;
using Pelor::ISize;
using Pelor::Document::MetaData;
using Pelor::DataStorage::PixelPlane;

// A format that keeps every colour model and depth, with the given
// capabilities: only the metadata and alpha decide the words.
struct KeepingFormat : FF::FileFormatBase {
    explicit KeepingFormat(int caps) : caps(caps) {}
    int ReservedA() override { return 0; }
    const char* Extension() override { return "kpf"; }
    const char* FilterText() override { return "Keeping (*.kpf)"; }
    bool Probe(QIODevice*) override { return false; }
    int Capabilities() override { return caps; }
    int FormatId() override { return 97; }
    bool LoadMetaInfo(QIODevice*, const MetaData::ptr&) override { return false; }
    bool LoadPlane(QIODevice*, PixelPlane&, Pelor::CMM::cProfile::ptr_t&, MetaData::ptr&, QImage*,
                   Pelor::DataStorage::ProgressData*) override
    {
        return false;
    }
    FF::FileSaveOptionsPtr CreateSaveOptions(int, int, const ISize&, unsigned, unsigned, const QString&) override
    {
        return {};
    }
    FF::FileSaveOptionsPtr CreateSaveOptionsWithPanel(int, int, const ISize&, unsigned, unsigned,
                                                      const QString&) override
    {
        return {};
    }
    bool Save(const FF::FileSaveOptionsPtr&, Pelor::DataStorage::ProgressData*) override { return false; }
    int caps;
};

// One top-level section: its name and the names of the values it holds (a
// section without values gets one "Dummy" value, so it is never empty).
struct Section {
    Section(const char* name, std::vector<const char*> values = {}, std::vector<const char*> subsections = {})
        : name(name), values(std::move(values)), subsections(std::move(subsections))
    {
    }
    const char* name;
    std::vector<const char*> values;
    std::vector<const char*> subsections;
};

MetaData::ptr treeOf(const std::vector<Section>& sections)
{
    MetaData::ptr data(new MetaData);
    for (const Section& s : sections) {
        auto& section = data->GetSectionRW(s.name);
        EXPECT_TRUE(section) << s.name;
        if (!section)
            continue;
        if (s.values.empty() && s.subsections.empty())
            section->SetValue("Dummy", 1);
        for (const char* value : s.values)
            section->SetValue(value, QStringLiteral("x"));
        for (const char* sub : s.subsections)
            section->GetSubsectionRW(sub)->SetValue("Dummy", 1);
    }
    return data;
}

struct Words {
    uint32_t used = 0xDEAD;
    uint32_t lost = 0xBEEF;
};

Words analyse(int caps, const PixelPlane& plane, const MetaData::ptr& metadata)
{
    KeepingFormat format(caps);
    Words w;
    format.LostPlaneFeatures(plane, {}, metadata, w.used, w.lost);
    return w;
}

const PixelPlane& grayPlane()
{
    static const PixelPlane plane(0x2, -1, ISize(2, 2));
    return plane;
}

constexpr uint32_t kExif = FF::ExifIptc;       // 0x10 in the used word
constexpr uint32_t kOther = FF::OtherMetadata; // 0x800 in the used word
constexpr uint32_t kLostExif = FF::LostExifIptc;       // 0x8 in the lost word
constexpr uint32_t kLostOther = FF::LostOtherMetadata; // 0x10 in the lost word

TEST(LossAnalysisMetadata, NamedTreesGiveTheirUsedAndLostBits)
{
    static_assert(kExif == 0x10 && kOther == 0x800 && kLostExif == 0x8 && kLostOther == 0x10);
    const struct {
        const char* what;
        std::vector<Section> tree;
        int caps;
        uint32_t used;
        uint32_t lost;
    } cases[] = {
        {"file-structure data and GPS only", {{"TMP", {}, {"IFD0", "FileHints"}}, {"GPS", {"GPSLatitude"}}}, 0x7, 0,
         0},
        {"comments only", {{"TEXT", {"0"}}}, 0x7, 0, 0},
        {"an Exif section", {{"EXIF", {"ExifVersion"}}}, 0x7, kExif, kLostExif},
        {"an Exif section kept by the format", {{"EXIF", {"ExifVersion"}}}, 0x1B, kExif, 0},
        {"IPTC with comments", {{"IPTC", {"Keywords"}}, {"TEXT", {"0"}}}, 0x7, kExif, kLostExif},
        {"an XMP packet", {{"XMP", {"XMLPacket"}}}, 0x3, kExif, kLostExif},
        {"an Exif name in other letter case", {{"Exif", {"ExifVersion"}}}, 0x1B, kOther, kLostOther},
        {"a foreign section kept by the format", {{"PELOR", {"Guides"}}}, 0x80F, kOther, 0},
        {"a foreign section beside Exif", {{"EXIF", {"Flash"}}, {"PELOR", {"Guides"}}}, 0x1F, kExif | kOther,
         kLostOther},
        {"both kept", {{"EXIF", {"Flash"}}, {"PELOR", {"Guides"}}}, 0x81F, kExif | kOther, 0},
        {"author in STD", {{"STD", {"Width", "Author"}}}, 0x7, kExif, kLostExif},
        {"copyright in lower case", {{"STD", {"copyright"}}}, 0xF, kExif, kLostExif},
        {"STD without author or copyright", {{"STD", {"Width", "XResolution", "CreationDate"}}}, 0x7, 0, 0},
        {"STD with author beside a file hint", {{"STD", {"Copyright"}}, {"TMP", {}, {"FileHints"}}}, 0x7, kExif,
         kLostExif},
        {"a lower-case std section", {{"std", {"Author"}}}, 0x7, kExif | kOther, kLostExif | kLostOther},
    };
    for (const auto& c : cases) {
        const Words w = analyse(c.caps, grayPlane(), treeOf(c.tree));
        EXPECT_EQ(w.used, c.used) << c.what;
        EXPECT_EQ(w.lost, c.lost) << c.what;
    }
}

TEST(LossAnalysisMetadata, NoTreeAnEmptyTreeOrRootValuesAloneCountAsNothing)
{
    EXPECT_EQ(FF::metadataFeatures({}), 0u);
    const Words none = analyse(0x3, grayPlane(), {});
    EXPECT_EQ(none.used, 0u);
    EXPECT_EQ(none.lost, 0u);
    const Words empty = analyse(0x3, grayPlane(), MetaData::ptr(new MetaData));
    EXPECT_EQ(empty.used, 0u);
    EXPECT_EQ(empty.lost, 0u);
    MetaData::ptr rootValues(new MetaData);
    rootValues->GetSectionRW("/")->SetValue("Author", QStringLiteral("someone"));
    const Words root = analyse(0x3, grayPlane(), rootValues);
    EXPECT_EQ(root.used, 0u);
    EXPECT_EQ(root.lost, 0u);
}

TEST(LossAnalysisMetadata, MetadataBitsJoinTheAlphaAndProfileBitsWithoutOverlap)
{
    // Gray with a transparent alpha and a profile, Exif and a foreign
    // section, saved by a format that keeps nothing but pixels: every used
    // bit maps to its own lost bit.
    PixelPlane plane(0x2002, -1, ISize(2, 2));
    const uint8_t clear = 0;
    plane.channelForWrite(13)->fillRect(Pelor::IRect(0, 0, 2, 2), &clear);
    KeepingFormat format(0x3);
    uint32_t used = 0, lost = 0;
    Pelor::CMM::cProfile::ptr_t profile(new Pelor::CMM::cProfile);
    format.LostPlaneFeatures(plane, profile, treeOf({{"EXIF", {"Flash"}}, {"PELOR", {"Guides"}}}), used, lost);
    EXPECT_EQ(used, uint32_t(FF::Alpha | FF::Profile | FF::ExifIptc | FF::OtherMetadata));
    EXPECT_EQ(lost, uint32_t(FF::LostAlpha | FF::LostProfile | FF::LostExifIptc | FF::LostOtherMetadata));
    EXPECT_EQ(lost, 0x1Eu);
    EXPECT_EQ(used, 0x81Cu);
}

// The rules, restated over plain names: EXIF, IPTC and XMP are known; GPS,
// TEXT, STD and TMP are neither; any other name is other metadata; an
// Author or Copyright in STD makes the tree known.
struct Expected {
    bool known = false;
    bool other = false;
};

Expected byTheRules(const std::set<std::string>& names, bool stdAuthor)
{
    static const std::set<std::string> known = {"EXIF", "IPTC", "XMP"};
    static const std::set<std::string> neither = {"GPS", "TEXT", "STD", "TMP"};
    Expected e;
    for (const std::string& name : names) {
        if (known.count(name))
            e.known = true;
        else if (!neither.count(name))
            e.other = true;
    }
    if (stdAuthor && names.count("STD"))
        e.known = true;
    return e;
}

TEST(LossAnalysisMetadata, EveryCombinationOfSectionNamesFollowsTheRules)
{
    const std::vector<const char*> pool = {"EXIF", "Exif", "IPTC", "XMP", "xmp",
                                           "GPS",  "TEXT", "STD",  "TMP", "PELOR"};
    const int capsList[] = {0x3, 0x1B, 0x80F, 0x81F};
    int checked = 0;
    for (unsigned mask = 0; mask < (1u << pool.size()); ++mask)
        for (bool stdAuthor : {false, true}) {
            // Section names compare without regard to case, so of "EXIF"
            // and "Exif" the tree keeps the first spelling only.
            std::set<std::string> names;
            std::set<QByteArray> spellings;
            std::vector<Section> tree;
            for (size_t i = 0; i < pool.size(); ++i)
                if (mask & (1u << i)) {
                    if (!spellings.insert(QByteArray(pool[i]).toUpper()).second)
                        continue;
                    names.insert(pool[i]);
                    const bool isStd = std::string(pool[i]) == "STD";
                    tree.push_back({pool[i], isStd && stdAuthor ? std::vector<const char*>{"Copyright"}
                                                                : std::vector<const char*>{"Value"},
                                    {}});
                }
            const Expected e = byTheRules(names, stdAuthor);
            const MetaData::ptr data = treeOf(tree);
            for (int caps : capsList) {
                uint32_t used = (e.known ? kExif : 0) | (e.other ? kOther : 0);
                uint32_t lost = (e.known && !(caps & kExif) ? kLostExif : 0) |
                                (e.other && !(caps & kOther) ? kLostOther : 0);
                const Words w = analyse(caps, grayPlane(), data);
                ASSERT_EQ(w.used, used) << "mask " << mask << " author " << stdAuthor << " caps " << caps;
                ASSERT_EQ(w.lost, lost) << "mask " << mask << " author " << stdAuthor << " caps " << caps;
                ++checked;
            }
        }
    EXPECT_EQ(checked, 1024 * 2 * 4);
}

} // namespace

} // namespace LossAnalysisTestFile
