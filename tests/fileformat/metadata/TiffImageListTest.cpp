// The image list of a TIFF node tree: what is listed, the kinds given, and
// the order (pages by number and size, reduced-resolution images, then
// compressed directories without size), with a stand-in JPEG header reader.

#include "fileformat/metadata/TiffImageList.h"

#include <QBuffer>

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace TiffImageListTestFile {

namespace {

using namespace Pelor::Document::FileFormat;

// Runs the image listing over small node trees built by hand and compares the result as
// "path:kind" strings. treeOf turns Dir rows into a tree, Listing hands the tree to the lister
// with fakeJpeg as header reader, and paths flattens the entries, so that one comparison covers
// content, kind and order. The tests write nothing to the buffer: a size comes either from the
// tags or from fakeJpeg.
struct Dir {
    const char* name;
    uint32_t offset;
    std::vector<std::pair<const char*, uint32_t>> tags;
};

ContainerNode::ptr treeOf(std::initializer_list<Dir> dirs, const char* sub = nullptr, Dir subDir = {})
{
    // The directories hang below /TMP in the order given, and the "IFD" attribute carries each
    // one's offset. Without sub, subDir is ignored.
    auto root = ContainerNode::Create("/");
    auto tmp = ContainerNode::Create("TMP");
    root->AddContainer(tmp);
    for (const Dir& d : dirs) {
        auto c = ContainerNode::Create(d.name);
        c->SetAttribute("IFD", d.offset);
        for (const auto& [name, value] : d.tags)
            c->AddData(DataNode::Create(name, value));
        if (sub && QByteArray(d.name) == sub) {
            auto s = ContainerNode::Create(subDir.name);
            s->SetAttribute("IFD", subDir.offset);
            for (const auto& [name, value] : subDir.tags)
                s->AddData(DataNode::Create(name, value));
            c->AddContainer(s);
        }
        tmp->AddContainer(c);
    }
    return root;
}

// JPEG headers at offset 5000 are 160 x 120; anything else is unreadable.
bool fakeJpeg(BaseReadWrite&, uint32_t offset, uint32_t& w, uint32_t& h)
{
    if (offset != 5000)
        return false;
    w = 160;
    h = 120;
    return true;
}

// Members are built in the order declared, so buffer exists before file takes its address.
struct Listing {
    QBuffer buffer;
    BaseReadWrite file{&buffer, BaseReadWrite::kLittleEndian};
    std::list<TiffImageEntry> list(const ContainerNode::ptr& root) { return ListTiffImages(file, root, fakeJpeg); }
};

QStringList paths(const std::list<TiffImageEntry>& list)
{
    QStringList out;
    // An entry at /TMP/IFD0 of kind 2 becomes "/TMP/IFD0:2".
    for (const TiffImageEntry& e : list)
        out.append(QString::fromLatin1(e.path) + ":" + QString::number(e.kind));
    return out;
}

TEST(TiffImageList, OneDirectoryIsAPage)
{
    Listing l;
    const auto list = l.list(treeOf({{"IFD0", 8, {{"ImageWidth", 1000}, {"ImageLength", 800}}}}));
    EXPECT_EQ(paths(list), QStringList{"/TMP/IFD0:2"});
    EXPECT_TRUE(l.list(ContainerNode::Create("/")).empty());
    EXPECT_TRUE(TiffImagePaths(l.file, ContainerNode::Create("/"), 7).isEmpty());
}

TEST(TiffImageList, EmbeddedThumbnailFollowsAsReducedResolution)
{
    Listing l;
    const auto root = treeOf({{"IFD0", 8, {{"ImageWidth", 1000}, {"ImageLength", 800}}},
                              {"IFD1", 200, {{"JPEGInterchangeFormat", 5000}, {"JPEGInterchangeFormatLength", 99}}}});
    const auto list = l.list(root);
    EXPECT_EQ(paths(list), (QStringList{"/TMP/IFD0:2", "/TMP/IFD1:1"}));
    // The directory has no Compression tag; 6 follows from its JPEG tags, and the offset is that
    // of the JPEG data, 5000, not the directory's 200.
    EXPECT_EQ(list.back().compression, 6u);
    EXPECT_EQ(list.back().offset, 5000u);
    // The kinds asked for are added as bits: 3 is 2 + 1, the page and the reduced image.
    EXPECT_EQ(TiffImageSizes(l.file, root, 3, fakeJpeg), (QList<QSize>{QSize(1000, 800), QSize(160, 120)}));
    // A thumbnail whose header cannot be read, or no header reader: left out.
    const auto bad = treeOf({{"IFD0", 8, {{"ImageWidth", 1000}, {"ImageLength", 800}}},
                             {"IFD1", 200, {{"JPEGInterchangeFormat", 6000}, {"JPEGInterchangeFormatLength", 9}}}});
    EXPECT_EQ(paths(l.list(bad)), QStringList{"/TMP/IFD0:2"});
    EXPECT_EQ(ListTiffImages(l.file, root).size(), 1u);
}

TEST(TiffImageList, OrderOfPagesReducedImagesMasksAndCompressedDirectories)
{
    Listing l;
    // The directories stand out of order on purpose. IFD5 has no PageNumber, yet with 800 x 600 it
    // comes right after page 0 and before pages 1 and 2; IFD1 has no size and goes last as kind 8.
    const auto root = treeOf({
        {"IFD0", 8, {{"NewSubfileType", 1}, {"ImageWidth", 200}, {"ImageLength", 150}}},
        {"IFD1", 100, {{"Compression", 5}}},
        {"IFD2", 200, {{"NewSubfileType", 2}, {"PageNumber", 2}, {"ImageWidth", 10}, {"ImageLength", 10}}},
        {"IFD3", 300, {{"NewSubfileType", 2}, {"PageNumber", 0}, {"ImageWidth", 800}, {"ImageLength", 600}}},
        {"IFD4", 400, {{"NewSubfileType", 2}, {"PageNumber", 1}, {"ImageWidth", 20}, {"ImageLength", 20}}},
        {"IFD5", 500, {{"NewSubfileType", 4}, {"ImageWidth", 800}, {"ImageLength", 600}}},
    });
    EXPECT_EQ(paths(l.list(root)), (QStringList{"/TMP/IFD3:2", "/TMP/IFD5:4", "/TMP/IFD4:2", "/TMP/IFD2:2",
                                                "/TMP/IFD0:1", "/TMP/IFD1:8"}));
    EXPECT_EQ(TiffImagePaths(l.file, root, 4, fakeJpeg), QList<QByteArray>{"/TMP/IFD5"});
}

TEST(TiffImageList, SubIfdsComeBeforeTheirDirectoryAndNeedASize)
{
    Listing l;
    // The larger SubIFD0 takes kind 2, and IFD0 drops to kind 1 although it has no NewSubfileType.
    const auto listed = treeOf({{"IFD0", 8, {{"ImageWidth", 100}, {"ImageLength", 100}}}}, "IFD0",
                               {"SubIFD0", 50, {{"ImageWidth", 400}, {"ImageLength", 300}}});
    EXPECT_EQ(paths(l.list(listed)), (QStringList{"/TMP/IFD0/SubIFD0:2", "/TMP/IFD0:1"}));
    // Without a size the sub-directory is left out, so IFD0 stays the page.
    const auto unlisted = treeOf({{"IFD0", 8, {{"ImageWidth", 100}, {"ImageLength", 100}}}}, "IFD0",
                                 {"SubIFD0", 50, {{"Orientation", 1}}});
    EXPECT_EQ(paths(l.list(unlisted)), QStringList{"/TMP/IFD0:2"});
}

} // namespace

} // namespace TiffImageListTestFile
