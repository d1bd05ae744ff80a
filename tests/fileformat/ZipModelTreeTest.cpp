// The zip image model: the tree of folders and files, look-up by name, the
// values of its roles, its bounds, and reads from several threads at once.

#include "fileformat/zip/ZipModelTree.h"

#include "tests/fileformat/ZipFixtures.h"

#include <QImage>

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace ZipModelTreeTestFile {


namespace {

using Pelor::ZipModelTree;
using Pelor::Test::zipFixture;

QString display(const QModelIndex& index) { return index.data(Qt::DisplayRole).toString(); }

// Every member reached by walking the tree from the root, with its parent
// and row checked on the way.
void walk(const ZipModelTree& model, const QModelIndex& parent, QStringList& names)
{
    const int rows = model.rowCount(parent);
    EXPECT_EQ(model.hasChildren(parent), rows > 0);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = model.index(row, 0, parent);
        ASSERT_TRUE(child.isValid());
        EXPECT_EQ(child.row(), row);
        EXPECT_EQ(model.parent(child), parent);
        // (Of two members with one name the later is found.)
        EXPECT_EQ(model.NameByIndex(model.IndexByName(model.NameByIndex(child))), model.NameByIndex(child));
        names << model.NameByIndex(child);
        walk(model, child, names);
    }
    EXPECT_FALSE(model.index(rows, 0, parent).isValid());
}

TEST(ZipModelTree, BuildsFoldersAndFilesInArchiveOrder)
{
    ZipModelTree model;
    ASSERT_TRUE(model.OpenArchive(zipFixture("library.zip")));

    // Root: 1-Classic, the added 2-Pattern/5-Nature/ (its parent is no
    // member), 3-Surface, top.png.
    ASSERT_EQ(model.rowCount(), 4);
    const QStringList top = {display(model.index(0, 0)), display(model.index(1, 0)), display(model.index(2, 0)),
                             display(model.index(3, 0))};
    EXPECT_EQ(top, (QStringList{"1-Classic", "5-Nature", "3-Surface", "top.png"}));

    const QModelIndex classic = model.index(0, 0);
    ASSERT_EQ(model.rowCount(classic), 1);
    const QModelIndex antique = model.index(0, 0, classic);
    EXPECT_EQ(display(antique), "1-Antique");
    ASSERT_EQ(model.rowCount(antique), 1);
    const QModelIndex file = model.index(0, 0, antique);
    EXPECT_EQ(display(file), "011.jpg");
    EXPECT_EQ(file.row(), 0);
    EXPECT_EQ(model.parent(file), antique);
    EXPECT_EQ(model.parent(file).row(), 0);
    EXPECT_FALSE(model.parent(classic).isValid());

    const QModelIndex surface = model.index(2, 0);
    ASSERT_EQ(model.rowCount(surface), 3);
    EXPECT_EQ(display(model.index(0, 0, surface)), "001.jpg");
    EXPECT_EQ(display(model.index(1, 0, surface)), "Empty");
    EXPECT_EQ(display(model.index(2, 0, surface)), "notes");
    EXPECT_FALSE(model.hasChildren(model.index(1, 0, surface)));

    // Every member is reached exactly once.
    QStringList names;
    walk(model, QModelIndex(), names);
    EXPECT_EQ(names.size(), 11);
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 11);
}

TEST(ZipModelTree, OddNamesStayEntriesOfTheTree)
{
    ZipModelTree model;
    ASSERT_TRUE(model.OpenArchive(zipFixture("nested.zip")));
    QStringList names;
    walk(model, QModelIndex(), names);
    EXPECT_EQ(names.size(), 14);
    const QModelIndex evil = model.IndexByName(QStringLiteral("../evil.png"));
    ASSERT_TRUE(evil.isValid());
    EXPECT_EQ(display(evil), "evil.png");
    EXPECT_EQ(model.NameByIndex(model.parent(evil)), "../");
    EXPECT_EQ(display(model.parent(evil)), "..");
    EXPECT_EQ(Pelor::Test::patternError(evil.data(Pelor::ZipRoleImage).value<QImage>()), 0);
    // "/abs/" has an empty folder part: its display name is "abs".
    EXPECT_EQ(display(model.IndexByName(QStringLiteral("/abs"))), "abs");
    // A backslash folder shows its whole name (only "/" separates).
    EXPECT_EQ(display(model.IndexByName(QStringLiteral("win"))), "win");
}

TEST(ZipModelTree, AMemberThatIsItsOwnFolderHangsAtTheRootAndLongNamesAreCut)
{
    ZipModelTree model;
    ASSERT_TRUE(model.OpenArchive(zipFixture("odd-names.zip")));
    // "./" has the folder part "." which names itself: linked under itself
    // the tree would have a cycle and every walk would never end. Members
    // without a folder of their own ("a.png", the added "d/") have the
    // folder part "." too and hang under it.
    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex dot = model.index(0, 0);
    EXPECT_EQ(model.NameByIndex(dot), "./");
    EXPECT_FALSE(model.parent(dot).isValid());
    ASSERT_EQ(model.rowCount(dot), 3);
    EXPECT_EQ(model.NameByIndex(model.index(0, 0, dot)), "a.png");
    EXPECT_EQ(model.NameByIndex(model.index(1, 0, dot)), "./b.png");
    QStringList names;
    walk(model, QModelIndex(), names);
    EXPECT_EQ(names.size(), 5);

    // A name longer than the name buffer is kept to its first 1023 bytes.
    const QModelIndex folder = model.index(2, 0, dot);
    EXPECT_EQ(model.NameByIndex(folder), "d/");
    const QString cut = model.NameByIndex(model.index(0, 0, folder));
    EXPECT_EQ(cut, "d/" + QString(1021, QLatin1Char('n')));
    EXPECT_EQ(Pelor::Test::patternError(model.IndexByName("./b.png").data(Pelor::ZipRoleImage).value<QImage>()), 0);
}

struct NameCase {
    const char* name;
    const char* stored; // nullptr: not found
    int row;
};

TEST(ZipModelTree, FindsMembersByName)
{
    ZipModelTree model;
    ASSERT_TRUE(model.OpenArchive(zipFixture("library.zip")));
    const NameCase cases[] = {
        {"1-Classic/1-Antique/011.jpg", "1-Classic/1-Antique/011.jpg", 0},
        {"1-Classic/1-Antique", "1-Classic/1-Antique/", 0},
        {"1-Classic/1-Antique/", "1-Classic/1-Antique/", 0},
        {"3-Surface/notes", "3-Surface/notes", 2},
        {"top.png", "top.png", 3},
        {"2-Pattern/5-Nature", "2-Pattern/5-Nature/", 1},
        {"2-Pattern", nullptr, -1},
        {"1-classic", nullptr, -1},
        {"1-Classic/1-Antique/011.JPG", nullptr, -1},
    };
    for (const NameCase& c : cases) {
        const QModelIndex index = model.IndexByName(QString::fromUtf8(c.name));
        EXPECT_EQ(index.isValid(), c.stored != nullptr) << c.name;
        if (!c.stored)
            continue;
        EXPECT_EQ(model.NameByIndex(index), QString::fromUtf8(c.stored)) << c.name;
        EXPECT_EQ(index.row(), c.row) << c.name;
        EXPECT_EQ(index.column(), 0);
        EXPECT_EQ(index.data(Pelor::ZipRoleFullName).toString(), QString::fromUtf8(c.stored));
    }
    EXPECT_TRUE(model.NameByIndex(QModelIndex()).isEmpty());
}

TEST(ZipModelTree, RolesOfFilesAndFolders)
{
    ZipModelTree model;
    ASSERT_TRUE(model.OpenArchive(zipFixture("library.zip")));
    const QModelIndex png = model.IndexByName(QStringLiteral("2-Pattern/5-Nature/005.png"));
    const QModelIndex folder = model.IndexByName(QStringLiteral("1-Classic/1-Antique"));
    EXPECT_EQ(png.data(Pelor::ZipRoleKind).toInt(), 2);
    EXPECT_EQ(folder.data(Pelor::ZipRoleKind).toInt(), 1);
    EXPECT_EQ(png.data(Qt::DisplayRole).toString(), "005.png");
    EXPECT_EQ(png.data(Pelor::ZipRoleBytes).toByteArray().size(), 344);
    EXPECT_EQ(Pelor::Test::patternError(png.data(Pelor::ZipRoleImage).value<QImage>()), 0);
    EXPECT_TRUE(folder.data(Pelor::ZipRoleBytes).toByteArray().isEmpty());
    EXPECT_FALSE(model.data(QModelIndex(), Pelor::ZipRoleFullName).isValid());
    EXPECT_EQ(model.flags(png), Qt::ItemFlags(33));
    EXPECT_EQ(model.flags(QModelIndex()), Qt::ItemFlags(33));
    EXPECT_EQ(model.columnCount(), 1);
}

TEST(ZipModelTree, OutOfBoundsIndexesAndClosedModelsGiveNothing)
{
    ZipModelTree model;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.index(0, 0).isValid());
    EXPECT_FALSE(model.IndexByName(QStringLiteral("top.png")).isValid());

    ASSERT_TRUE(model.OpenArchive(zipFixture("library.zip")));
    EXPECT_FALSE(model.index(0, 1).isValid());
    EXPECT_FALSE(model.index(-1, 0).isValid());
    EXPECT_FALSE(model.index(4, 0).isValid());

    // A failed open leaves the model empty.
    EXPECT_FALSE(model.OpenArchive(zipFixture("damaged-directory.zip")));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.archivePath().isEmpty());
    EXPECT_FALSE(model.IndexByName(QStringLiteral("top.png")).isValid());
    EXPECT_FALSE(model.index(0, 0).isValid());
    EXPECT_FALSE(model.hasChildren());
}

TEST(ZipModelTree, HeaderTextNamesOrientationAndSection)
{
    ZipModelTree model;
    for (int role : {int(Qt::DisplayRole), int(Qt::DecorationRole), 356}) {
        EXPECT_EQ(model.headerData(3, Qt::Horizontal, role).toString(), "Horz 3");
        EXPECT_EQ(model.headerData(0, Qt::Vertical, role).toString(), "Vert 0");
    }
}

} // namespace

} // namespace ZipModelTreeTestFile
