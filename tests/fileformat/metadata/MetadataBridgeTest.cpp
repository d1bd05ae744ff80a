// The bridge between node trees and the document's metadata sections:
// value shapes, nested names, skipped children, copy-on-write of a shared
// metadata object and the round trip section -> tree -> section.

#include "fileformat/metadata/MetadataBridge.h"

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace MetadataBridgeTestFile {

namespace {

using namespace Pelor::Document;
using namespace Pelor::Document::FileFormat;

// An empty list is allowed and gives a node that has a name but no values, which is the shape
// behind the invalid value expected for B in the first test.
DataNode::ptr dataWith(const QByteArray& name, std::initializer_list<QVariant> values)
{
    auto node = std::make_shared<DataNode>(name);
    for (const QVariant& v : values)
        node->AddValue(v);
    return node;
}

// The number of values in a data node decides the shape of the section value: A with two becomes a
// list, B with none becomes an invalid QVariant, and C with one becomes the bare value, not a list
// of one.
TEST(MetadataBridge, DataNodesBecomeInvalidSingleOrListValues)
{
    auto root = ContainerNode::Create("/");
    auto exif = ContainerNode::Create("EXIF");
    exif->AddData(dataWith("A", {1, 2}));
    exif->AddData(dataWith("B", {}));
    exif->AddData(dataWith("C", {QByteArray("x")}));
    root->AddContainer(exif);

    Pelor::SharedPtr<MetaData> data(new MetaData);
    NodeToMetaData(data, root);
    const MetaDataSection::ptr& section = data->GetSection("/EXIF");
    ASSERT_TRUE(section);
    ASSERT_EQ(section->Values().size(), 3u);
    EXPECT_EQ(section->GetValue("A"), QVariant(QVariantList{1, 2}));
    // B has to be asked for in two ways, because GetValue alone cannot tell a value that is
    // present but invalid from one that is absent.
    EXPECT_TRUE(section->HasValue("B"));
    EXPECT_FALSE(section->GetValue("B").isValid());
    // The node was named "C", so finding it as "c" shows that value names are matched without
    // regard to case.
    EXPECT_EQ(section->GetValue("c").toByteArray(), "x");
}

TEST(MetadataBridge, ContainerNamesWithSlashesNestAndRefusedNamesAreSkipped)
{
    auto root = ContainerNode::Create();
    // One container name holds two path steps here, so its data must land in /TMP/IFD0 and not in
    // a section whose name contains a slash.
    auto nested = ContainerNode::Create("TMP/IFD0");
    nested->AddData(DataNode::Create("Orientation", 6));
    auto unnamed = ContainerNode::Create("");
    unnamed->AddData(DataNode::Create("Lost", 1));
    // The empty step between the two slashes makes the whole name unacceptable. The container is
    // dropped with its data rather than stored under A or B, which the search for "Lost" confirms.
    auto broken = ContainerNode::Create("A//B");
    broken->AddData(DataNode::Create("Lost", 2));
    root->AddContainer(nested);
    root->AddContainer(unnamed);
    root->AddContainer(broken);

    MetaData data;
    NodeToSection(*data.GetSectionRW("/"), root);
    EXPECT_EQ(data.GetSection("/TMP/IFD0")->GetValue("Orientation").toInt(), 6);
    QStringList paths;
    data.Root()->FindSectionsWithValue("Lost", paths, true);
    EXPECT_TRUE(paths.isEmpty());
}

TEST(MetadataBridge, AnEmptyContainerChangesNothing)
{
    MetaData data;
    MetaDataSection::ptr& tmp = data.GetSectionRW("/TMP");
    // The name of the node handed in is not used: its contents go straight into the given section.
    // With no contents, not even a subsection called EXIF appears.
    NodeToSection(*tmp, ContainerNode::Create("EXIF"));
    EXPECT_TRUE(tmp->Subsections().empty());
    EXPECT_TRUE(tmp->Values().empty());
    // A child is entered before its contents are looked at, so an empty
    // child of a non-empty container still names a section.
    auto root = ContainerNode::Create("/");
    root->AddContainer(ContainerNode::Create("EXIF"));
    NodeToSection(*tmp, root);
    EXPECT_TRUE(data.HasSection("TMP/EXIF"));
}

TEST(MetadataBridge, WritingASharedMetadataObjectLeavesTheOtherHolderAlone)
{
    Pelor::SharedPtr<MetaData> first(new MetaData);
    first->GetSectionRW("/STD")->SetValue("Width", 10);
    // Both pointers now hold the same object, so the write through the second one has to give it
    // an object of its own first.
    Pelor::SharedPtr<MetaData> second = first;
    auto root = ContainerNode::Create("/");
    auto std = ContainerNode::Create("STD");
    // The lower-case name still hits the copied "Width", so 20 replaces 10 in the second object
    // instead of adding a second value beside it.
    std->AddData(DataNode::Create("width", 20));
    root->AddContainer(std);
    NodeToMetaData(second, root);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->GetSection("STD")->GetValue("Width").toInt(), 10);
    EXPECT_EQ(second->GetSection("STD")->GetValue("Width").toInt(), 20);
    // The replaced value keeps the spelling it was created with.
    EXPECT_EQ(second->GetSection("STD")->Values().front().name, "Width");

    // A null pointer stays null even though the tree has contents: the bridge does not create a
    // metadata object for the caller.
    Pelor::SharedPtr<MetaData> none;
    NodeToMetaData(none, root);
    EXPECT_FALSE(none);
}

TEST(MetadataBridge, RoundTripKeepsNamesOrderAndValuesExceptShortLists)
{
    MetaData data;
    MetaDataSection::ptr& exif = data.GetSectionRW("/EXIF");
    // The explicit length of 4 keeps the trailing zero byte, which must survive both directions.
    // Built from the literal alone, the array would end before it.
    exif->SetValue("Make", QByteArray("Cam\0", 4));
    exif->SetValue("List", QVariantList{1, 2.5, "t"});
    // These two lists do not come back as lists. A node with one value reads as the bare 7, and a
    // node with none reads as an invalid value, because the tree holds a row of values and not the
    // fact that they were a list.
    exif->SetValue("One", QVariantList{7});
    exif->SetValue("None", QVariantList{});
    data.GetSectionRW("/EXIF/Interoperability")->SetValue("InteroperabilityIndex", "R98");
    data.GetSectionRW("/GPS")->SetValue("GPSVersionID", "2.3.0.0");

    auto tree = ContainerNode::Create("/");
    SectionToNode(tree, data.Root());
    // The root has two children, EXIF and GPS. Interoperability hangs below EXIF and is not
    // counted here.
    ASSERT_EQ(tree->m_containers.size(), 2u);
    EXPECT_EQ(tree->m_containers[0]->m_name, "EXIF");
    EXPECT_EQ(tree->Container("EXIF")->Data("List")->m_values.size(), 3u);
    EXPECT_TRUE(tree->Container("EXIF")->Data("None")->m_values.empty());

    Pelor::SharedPtr<MetaData> back(new MetaData);
    NodeToMetaData(back, tree);
    const MetaDataSection::ptr& again = back->GetSection("EXIF");
    ASSERT_EQ(again->Values().size(), 4u);
    EXPECT_EQ(again->Values()[0].name, "Make");
    EXPECT_EQ(again->GetValue("Make").toByteArray(), QByteArray("Cam\0", 4));
    EXPECT_EQ(again->GetValue("List"), QVariant(QVariantList{1, 2.5, "t"}));
    EXPECT_EQ(again->GetValue("One"), QVariant(7));
    EXPECT_FALSE(again->GetValue("None").isValid());
    EXPECT_EQ(back->GetSection("EXIF/Interoperability")->GetValue("InteroperabilityIndex").toString(), "R98");
    EXPECT_EQ(back->GetSection("GPS")->GetValue("GPSVersionID").toString(), "2.3.0.0");
}

TEST(MetadataBridge, NestingStopsAt64Levels)
{
    // A section chain 70 deep: the tree holds 64 levels below the root.
    MetaData data;
    QByteArray path;
    // Each round adds one path step, so GetSectionRW creates 70 nested sections and puts the value
    // in the innermost.
    for (int i = 0; i < 70; ++i)
        path += "/L";
    data.GetSectionRW(path.constData())->SetValue("Deep", 1);
    auto tree = ContainerNode::Create("/");
    SectionToNode(tree, data.Root());
    int depth = 0;
    // Each section of the chain has one subsection, so following the first child visits the whole
    // tree. The count leaves out the root: 64 of the 70 levels arrive, and the last 6 are cut off
    // together with the value.
    for (auto node = tree; !node->m_containers.empty(); node = node->m_containers.front())
        ++depth;
    EXPECT_EQ(depth, 64);
}

} // namespace

} // namespace MetadataBridgeTestFile
