// The metadata node tree: replacing children by name, lookups that answer
// with empty unattached nodes, path descent, attribute search and the typed
// value views.

#include "fileformat/metadata/MetadataNodes.h"

#include "tests/common/TestSupport.h"
#include "tests/common/WorkMeasures.h"


#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace MetadataNodesTestFile {

namespace {

using Pelor::Document::FileFormat::ContainerNode;
using Pelor::Document::FileFormat::DataNode;
using Pelor::Document::FileFormat::metadataNodeWork;

// The names come in list order, so comparing the result checks the order of the children as well
// as which ones are there.
std::vector<std::string> containerNames(const ContainerNode& node)
{
    std::vector<std::string> names;
    for (const auto& c : node.m_containers)
        names.push_back(c->m_name.toStdString());
    return names;
}

TEST(ContainerNode, AddingAChildOfAnExistingNameReplacesItAndMovesItToTheEnd)
{
    auto parent = ContainerNode::Create("/");
    auto oldExif = ContainerNode::Create("EXIF");
    // The weak pointer observes the old child without keeping it alive. It can expire only after
    // the test's own reference is reset below and the parent has let go of its one too.
    std::weak_ptr<ContainerNode> watch = oldExif;
    parent->AddContainer(oldExif);
    parent->AddContainer(ContainerNode::Create("GPS"));
    oldExif.reset();
    auto newExif = ContainerNode::Create("EXIF");
    parent->AddContainer(newExif);
    EXPECT_EQ(containerNames(*parent), (std::vector<std::string>{"GPS", "EXIF"}));
    // This compares pointers, so it asks for the very node that was added and not for one with
    // equal contents.
    EXPECT_EQ(parent->Container("EXIF"), newExif);
    EXPECT_TRUE(watch.expired()) << "the parent released the replaced child";

    // Data nodes follow the same rule, and may share a name with a container.
    parent->AddData(DataNode::Create("EXIF", 1));
    parent->AddData(DataNode::Create("Make", "x"));
    parent->AddData(DataNode::Create("EXIF", 2));
    // Three adds leave two nodes: the second "EXIF" removes the first and goes behind "Make". The
    // container of the same name is untouched, since containers and data nodes are kept in
    // separate lists.
    ASSERT_EQ(parent->m_data.size(), 2u);
    EXPECT_EQ(parent->m_data[0]->m_name, "Make");
    EXPECT_EQ(parent->Data("EXIF")->Value(0), QVariant(2));
    EXPECT_EQ(parent->m_containers.size(), 2u);
}

// The filler leaves what the plain calls leave: the same children in the
// same order, the replaced ones gone.
TEST(ContainerFiller, LeavesWhatAddingOneByOneLeaves)
{
    using Pelor::Document::FileFormat::ContainerFiller;
    // The fixed seed gives the same sequence in each run, so a round named in a failure message
    // can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        auto plain = ContainerNode::Create("p");
        auto filled = ContainerNode::Create("p");
        // Children already there take part in the rule too.
        for (const char* name : {"x", "y"}) {
            auto node = DataNode::Create(name, 0);
            // The same node object goes into both containers, here and in the loop below. The
            // final comparison relies on this, because it compares pointers.
            plain->AddData(node);
            filled->AddData(node);
        }
        {
            // The filler lives in a block of its own, so it is destroyed before the lists are
            // compared. What the lists hold while a filler is still open is not checked by this
            // test.
            ContainerFiller fill(*filled);
            const int count = int(rng() % 40);
            for (int i = 0; i < count; ++i) {
                // Six one-character names starting at 'w' are shared by up to 39 adds, so
                // replacements are frequent. The range includes "x" and "y", so the children that
                // were there before the filler get replaced too.
                const QByteArray name(1, char('w' + rng() % 6));
                if (rng() % 2) {
                    auto node = DataNode::Create(name, i);
                    plain->AddData(node);
                    fill.AddData(node);
                } else {
                    auto node = ContainerNode::Create(name);
                    plain->AddContainer(node);
                    fill.AddContainer(node);
                }
            }
        }
        EXPECT_EQ(filled->m_data, plain->m_data) << "round " << round;
        EXPECT_EQ(filled->m_containers, plain->m_containers) << "round " << round;
    }
}

// The plain rule on a list: the first child of the name goes, the new one
// goes last.
template <class Ptr>
void modelAdd(std::vector<Ptr>& list, const Ptr& child)
{
    // The search may stop at the first match, since adding by this rule keeps a name from standing
    // in the list twice. It also has to stop, because erase invalidates the iterator.
    for (auto it = list.begin(); it != list.end(); ++it)
        if ((*it)->m_name == child->m_name) {
            list.erase(it);
            break;
        }
    list.push_back(child);
}

// A missing name gives null here, while the node answers with an empty unattached node. The caller
// has to allow for that difference when it compares the two.
template <class Ptr>
Ptr modelFind(const std::vector<Ptr>& list, const QByteArray& name)
{
    for (const Ptr& c : list)
        if (c->m_name == name)
            return c;
    return nullptr;
}

// Random adds of few and of many names (short lists are scanned, long ones
// go through the index), replacements, children appended to the lists from
// outside and look-ups, also inside a filler: the lists and every answer
// equal those of the plain rule on a list.
TEST(ContainerNode, AddingAndLookingUpByNameAgreeWithThePlainRuleOnLongLists)
{
    using Pelor::Document::FileFormat::ContainerFiller;
    std::mt19937 rng(3);
    for (int round = 0; round < 40; ++round) {
        auto node = ContainerNode::Create("n");
        std::vector<DataNode::ptr> data;
        std::vector<ContainerNode::ptr> containers;
        // Even rounds draw from 200 names and let the lists grow long; odd rounds draw from 8, so
        // the data list stays at 8 nodes or fewer. The container list still grows in odd rounds,
        // through the children appended from outside.
        const uint32_t names = round % 2 ? 8 : 200;
        for (int step = 0; step < 600; ++step) {
            const QByteArray name = "k" + QByteArray::number(uint(rng() % names));
            switch (rng() % 8) {
            case 0:
            case 1: {
                auto child = DataNode::Create(name, step);
                node->AddData(child);
                modelAdd(data, child);
                break;
            }
            case 2:
            case 3: {
                auto child = ContainerNode::Create(name);
                node->AddContainer(child);
                modelAdd(containers, child);
                break;
            }
            case 4: {
                // An outside reader appending a child of a new name.
                auto child = ContainerNode::Create("o" + QByteArray::number(step));
                // Pushing into the list directly bypasses AddContainer, so the node is not told of
                // the new child. Later adds and look-ups must still agree with the model. The step
                // number makes the name unique, so the list keeps one child per name.
                node->m_containers.push_back(child);
                containers.push_back(child);
                break;
            }
            case 5: {
                // The filler is opened on a node that already has children and takes zero to four
                // more, so an unused filler is covered as well. It ends with this case, before the
                // lists are compared.
                ContainerFiller fill(*node);
                for (int k = int(rng() % 5); k > 0; --k) {
                    auto child = DataNode::Create("k" + QByteArray::number(uint(rng() % names)), -step);
                    fill.AddData(child);
                    modelAdd(data, child);
                }
                break;
            }
            // Two of the eight draws end here, so about a quarter of the steps are look-ups.
            default: {
                const DataNode::ptr d = node->Data(name);
                const DataNode::ptr m = modelFind(data, name);
                // When the model has no such child, the node's answer is an empty stand-alone node
                // whose address means nothing. It is therefore replaced by null for the
                // comparison, and its emptiness is checked separately.
                ASSERT_EQ(m ? d.get() : nullptr, m.get()) << "round " << round << " step " << step;
                if (!m) {
                    EXPECT_TRUE(d->IsEmpty());
                }
                const ContainerNode::ptr c = node->Container(name);
                const ContainerNode::ptr mc = modelFind(containers, name);
                ASSERT_EQ(mc ? c.get() : nullptr, mc.get()) << "round " << round << " step " << step;
                break;
            }
            }
            // Comparing after each step, with assertions that end the test, makes the message name
            // the first step at which node and model part.
            ASSERT_EQ(node->m_data, data) << "round " << round << " step " << step;
            ASSERT_EQ(node->m_containers, containers) << "round " << round << " step " << step;
        }
    }
}

// 100,000 children of distinct names (what a JPEG of as many comments gives
// one container) are added and found with work linear in their number; each
// add used to scan every child before it.
TEST(ContainerNode, AHundredThousandNamesAreAddedAndFoundWithoutScanning)
{
    // Returns the work counted for one size, so that two sizes can be compared. Counting work
    // instead of taking the time keeps the result independent of the speed of the machine.
    auto measure = [](int count) {
        auto node = ContainerNode::Create("TEXT");
        int found = 0;
        const uint64_t work = Pelor::Test::countedWork(metadataNodeWork, [&] {
            for (int k = 0; k < count; ++k)
                node->AddData(DataNode::Create(QByteArray::number(k), k));
            // Every seventh name is looked up, starting at 0. That is count / 7 rounded up: for
            // 100,000 the last one is 99,995 and the number of look-ups is 14,286, which (count +
            // 6) / 7 gives as well.
            for (int k = 0; k < count; k += 7)
                found += node->Data(QByteArray::number(k))->IntValue(0) == k ? 1 : 0;
        });
        // The checks stand outside the counted function, so their own look at the list adds
        // nothing to the measured work.
        EXPECT_EQ(node->m_data.size(), size_t(count));
        EXPECT_EQ(node->m_data.back()->m_name, QByteArray::number(count - 1));
        EXPECT_EQ(found, (count + 6) / 7);
        return work;
    };
    EXPECT_TRUE(Pelor::Test::WorkGrowsLinearly(measure, Pelor::Test::kSanitized ? 50000 : 100000));
}

TEST(ContainerNode, MissingChildrenAreEmptyUnattachedNodes)
{
    auto parent = ContainerNode::Create("root");
    parent->AddContainer(ContainerNode::Create("A"));
    parent->AddData(DataNode::Create("d", 1));

    // Each row does its look-up while the table is being built. The parent has one container, so
    // index 0 is the valid one and -1 and 1 lie just outside on either side.
    struct Case {
        const char* what;
        ContainerNode::ptr node;
    } containers[] = {
        {"unknown name", parent->Container(QByteArray("none"))},
        {"name differing in case", parent->Container(QByteArray("a"))},
        {"index -1", parent->Container(-1)},
        {"index = count", parent->Container(1)},
    };
    for (const Case& c : containers) {
        ASSERT_TRUE(c.node) << c.what;
        EXPECT_TRUE(c.node->IsEmpty()) << c.what;
        EXPECT_TRUE(c.node->m_name.isEmpty()) << c.what;
        c.node->AddData(DataNode::Create("x", 0)); // filling it leaves the parent alone
    }
    for (const auto& d : {parent->Data(QByteArray("none")), parent->Data(-1), parent->Data(1)}) {
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->IsEmpty());
        EXPECT_FALSE(d->Value(0).isValid());
    }
    // Still one child of each kind: neither the failed look-ups nor the data added to the returned
    // nodes reached the parent.
    EXPECT_EQ(parent->m_containers.size(), 1u);
    EXPECT_EQ(parent->m_data.size(), 1u);
    EXPECT_EQ(parent->Container(0)->m_name, "A");
}

TEST(ContainerNode, EmptinessCountsAttributesValuesAndChildrenButNotTheName)
{
    ContainerNode c("named");
    EXPECT_TRUE(c.IsEmpty());
    c.SetAttribute("Id", 1);
    EXPECT_FALSE(c.IsEmpty());
    DataNode d("named");
    EXPECT_TRUE(d.IsEmpty());
    // An invalid QVariant still takes a place in the list of values, so the node is no longer
    // empty. Emptiness depends on the number of values and not on whether they are valid.
    d.AddValue(QVariant());
    EXPECT_FALSE(d.IsEmpty());
}

TEST(ContainerNode, PathsSkipRepeatedSlashesAndMissingStepsGiveEmptyNodes)
{
    auto root = ContainerNode::Create();
    auto tmp = ContainerNode::Create("TMP");
    auto ifd = ContainerNode::Create("IFD");
    // The child with an empty name is there for the trailing slash below: without it, that path
    // would end in an empty unattached node and prove nothing about the last step.
    auto unnamed = ContainerNode::Create("");
    tmp->AddContainer(ifd);
    ifd->AddContainer(unnamed);
    root->AddContainer(tmp);

    EXPECT_EQ(root->ContainerByPath("///TMP/IFD"), ifd);
    EXPECT_EQ(root->ContainerByPath("TMP//IFD"), ifd);
    EXPECT_EQ(root->ContainerByPath("TMP"), tmp);
    EXPECT_EQ(root->ContainerByPath("TMP/IFD/"), unnamed) << "a trailing slash asks for an empty name";
    const auto missing = root->ContainerByPath("TMP/none/IFD");
    EXPECT_TRUE(missing->IsEmpty());
    // A missing step ends the descent. Were it passed over, "TMP/none/IFD" would arrive at the
    // existing IFD.
    EXPECT_NE(missing, ifd);
    // An empty path does not mean the root itself, which has a child and would not be empty.
    EXPECT_TRUE(root->ContainerByPath("")->IsEmpty());
}

TEST(ContainerNode, FindDataComparesAttributesAsVariants)
{
    ContainerNode c;
    auto noId = DataNode::Create("NoId", 0);
    auto make = DataNode::Create("Make", "Cam");
    make->SetAttribute("Id", 271);
    auto model = DataNode::Create("Model", "X");
    model->SetAttribute("Id", 272);
    auto again = DataNode::Create("Again", "Y");
    again->SetAttribute("Id", 271);
    // The order of adding matters for the checks: "make" and "again" share the Id 271 and the
    // first in the list is expected, and "noId" stands before the others.
    for (const auto& d : {noId, make, model, again})
        c.AddData(d);
    EXPECT_EQ(c.FindData("Id", 271), make);
    EXPECT_EQ(c.FindData("Id", 272u), model) << "unsigned 272 equals int 272 as a QVariant";
    EXPECT_EQ(c.FindData("Id", QVariant()), noId) << "a missing attribute reads as invalid";
    EXPECT_TRUE(c.FindData("Id", 999)->IsEmpty());
    EXPECT_TRUE(c.FindData("id", 271)->IsEmpty()) << "keys compare with case";
}

TEST(DataNode, ValuesAndTypedViews)
{
    DataNode n("A");
    EXPECT_FALSE(n.Value(0).isValid());
    for (int v : {1, 2, 3})
        n.AddValue(v);
    // SetValue drops all three earlier values and leaves the new one alone, where AddValue
    // appends.
    n.SetValue(5);
    ASSERT_EQ(n.m_values.size(), 1u);
    EXPECT_EQ(n.Value(0), QVariant(5));
    EXPECT_FALSE(n.Value(-1).isValid());
    EXPECT_FALSE(n.Value(1).isValid());

    // Ten bytes are stored: five letters, the zero and four more letters. The string view stops at
    // the zero and gives "Canon", while the byte view further down keeps all ten.
    n.AddValue(QByteArray("Canon\0junk", 10));
    n.AddValue(QStringLiteral("Zoë"));
    EXPECT_EQ(n.IntValue(0), 5);
    // The typed views do not fail on a position past the end: an int reads as 0, a string and a
    // byte array as empty.
    EXPECT_EQ(n.IntValue(7), 0);
    EXPECT_EQ(n.StringValue(1), QStringLiteral("Canon")) << "bytes end at the first zero";
    EXPECT_EQ(n.StringValue(2), QStringLiteral("Zoë"));
    EXPECT_EQ(n.StringValue(3), QString());
    EXPECT_EQ(n.ByteArrayValue(1).size(), 10);
    EXPECT_EQ(n.ByteArrayValue(9), QByteArray());

    EXPECT_EQ(n.Attribute("none"), QVariant());
    n.SetAttribute("Type", 2);
    n.SetAttribute("Type", 3);
    EXPECT_EQ(n.Attribute("Type"), QVariant(3));
}

} // namespace

} // namespace MetadataNodesTestFile
