/*
 * Checks which folders each kind of location resolves to, how a file is found or placed in them,
 * how wildcard searches walk a tree, and how repeated results are reduced. Expected paths are
 * built from the same environment variables the code under test reads, so the process environment
 * is shared state, and tests that change a variable unset or restore it before they end. Several
 * tests create or delete files in the folders that the variables name, while the search and
 * duplicate tests work under roots from makeTempDir.
 */
#include "app/Locations.h"

#include "tests/app/QtPrinters.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstdlib>
#include <stdexcept>

#include <pwd.h>
#include <unistd.h>

// Names of this file, apart from those of the files it is compiled with.
namespace LocationsTestFile {

namespace {

QString q(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

// Creates the parent folders and a one-byte file. A failed ASSERT in here returns from this helper
// only, so the calling test carries on. Without a valid time the file keeps the time of its
// writing.
void touch(const QString& path, const QDateTime& modified = QDateTime())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
    // The byte must reach the file before its time is set; a buffered write going out at close
    // would move the modification time to the present again.
    f.flush();
    if (modified.isValid()) {
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
}

TEST(Locations, KindNamesInOrder)
{
    const char* expected[] = {"InstalledData", "UserData", "CommonData", "CommonDoc", "Log", "Binaries", "Help",
                              "Config", "NN", "Cache", "Textures", "Presets", "UserPresets", "PelorPresets",
                              "FramePacks", "PelorActions", "UserActions", "Plugins", "ColorProfiles",
                              "UserDesktop", "UserDocuments", "UserDownloads"};
    // Checked first and fatally, so that the loop below cannot index past the array when a kind is
    // added without its name.
    ASSERT_EQ(int(std::size(expected)), int(Locations::KindCount));
    for (int k = 0; k < Locations::KindCount; ++k)
        EXPECT_EQ(Locations::kindName(k), QString::fromLatin1(expected[k]));
    // Numbers just outside the range give an empty name, whereas dirs() and find() throw for a bad
    // kind.
    EXPECT_TRUE(Locations::kindName(-1).isEmpty());
    EXPECT_TRUE(Locations::kindName(Locations::KindCount).isEmpty());
}

TEST(Locations, EveryKindHasFolders)
{
    // Callers take first() of these lists, which requires a non-empty list.
    for (int k = 0; k < Locations::KindCount; ++k)
        EXPECT_FALSE(Locations::dirs(k).isEmpty()) << Locations::kindName(k).toStdString();
}

TEST(Locations, LinuxFoldersFollowTheXdgVariables)
{
    // The variables are used raw, with no default for an unset one: without XDG_DATA_HOME the
    // expected user folder would be "/PELOR/Canvora". The run has to set them.
    const QString dataHome = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    const QString stateHome = QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME"));
    const QString cacheHome = QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME"));
    const QString userData = dataHome + "/PELOR/Canvora";
    EXPECT_EQ(Locations::dirs(Locations::UserData).first(), userData);
    EXPECT_EQ(Locations::dirs(Locations::Log).size(), 3);
    EXPECT_EQ(Locations::dirs(Locations::Log).first(), stateHome + "/PELOR/Logs");
    EXPECT_EQ(Locations::dirs(Locations::Cache), QStringList{cacheHome + "/PELOR/Canvora.x64"});
    EXPECT_EQ(Locations::dirs(Locations::ColorProfiles),
              (QStringList{dataHome + "/icc", "/usr/share/color/icc"}));
    EXPECT_EQ(Locations::dirs(Locations::Config).first(), Locations::home());
    EXPECT_EQ(Locations::home(), QString::fromLocal8Bit(qgetenv("HOME")));
}

TEST(Locations, PresetsAreUserPresetsThenPelorPresets)
{
    const QString userData = Locations::dirs(Locations::UserData).first();
    EXPECT_EQ(Locations::dirs(Locations::Presets),
              (QStringList{userData + "/Presets", userData, Locations::resources() + "/Presets"}));
}

TEST(Locations, ResourcesFollowTheOverrideVariable)
{
    ::setenv("PELOR_RESOURCES_DIR", "/opt/res", 1);
    // The variable is set while the process runs, so the folders must be worked out at the call
    // and not kept from an earlier one.
    EXPECT_EQ(Locations::dirs(Locations::InstalledData), QStringList{"/opt/res"});
    EXPECT_EQ(Locations::dirs(Locations::PelorActions), QStringList{"/opt/res/Presets/Actions"});
    ::unsetenv("PELOR_RESOURCES_DIR");
    EXPECT_TRUE(Locations::resources().endsWith("/share/canvora")) << Locations::resources().toStdString();
}

TEST(Locations, WritableCreatesTheFirstFolder)
{
    const QString dir = Locations::dirs(Locations::UserPresets).first();
    // Deletes the real folder with its contents, so the run's XDG variables must point to
    // disposable places. It also clears a second.xml left there by an earlier run, which would
    // upset FindAndLocate.
    QDir(dir).removeRecursively();
    ASSERT_FALSE(QFileInfo::exists(dir));
    EXPECT_EQ(Locations::writable(Locations::UserPresets), dir);
    EXPECT_TRUE(QFileInfo(dir).isDir());
}

TEST(Locations, BadKindsThrowWithTheirTexts)
{
    try {
        Locations::dirs(99);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Locations::dirs(): unhandled value");
    }
    // A valid but read-only kind gives a logic_error naming the kind, unlike the runtime_error for
    // an unknown number.
    for (int kind : {int(Locations::InstalledData), int(Locations::Binaries)}) {
        try {
            Locations::writable(kind);
            FAIL();
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()), "Locations::writable(" + Locations::kindName(kind).toStdString() +
                                                 ") called; it's RO");
        }
    }
    EXPECT_THROW(Locations::find(-1, "x"), std::runtime_error);
}

TEST(Locations, JoinRule)
{
    // A separator is added unless the folder is empty or already ends in one. The name's own
    // leading slash is kept, hence "/d//a".
    EXPECT_EQ(Locations::join("", "a"), "a");
    EXPECT_EQ(Locations::join("/d/", "a"), "/d/a");
    EXPECT_EQ(Locations::join("/d", "a"), "/d/a");
    EXPECT_EQ(Locations::join("/d", "/a"), "/d//a");
}

TEST(Locations, FindAndLocate)
{
    const QStringList dirs = Locations::dirs(Locations::UserPresets);
    EXPECT_TRUE(Locations::find(Locations::UserPresets, "nothing.xml").isEmpty());
    // For a missing file find() returns nothing, but locate() still gives the path it would have
    // in the first folder.
    EXPECT_EQ(Locations::locate(Locations::UserPresets, "nothing.xml"), dirs[0] + "/nothing.xml");
    EXPECT_EQ(Locations::locate(Locations::UserPresets, "/Profiles/external.db"),
              dirs[0] + "//Profiles/external.db");
    // The order matters: the file exists only in the second folder at first, then the copy in the
    // first folder takes precedence.
    touch(dirs[1] + "/second.xml");
    EXPECT_EQ(Locations::find(Locations::UserPresets, "second.xml"), dirs[1] + "/second.xml");
    touch(dirs[0] + "/second.xml");
    EXPECT_EQ(Locations::locate(Locations::UserPresets, "second.xml"), dirs[0] + "/second.xml");
}

class FileSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = q(Pelor::Test::makeTempDir("search"));
        touch(root + "/Profiles/a.icc");
        touch(root + "/Profiles/B.ICC");
        touch(root + "/Profiles/.hidden.icc");
        touch(root + "/Profiles/notes.txt");
        touch(root + "/Profiles/sub/deep/c.icc");
        touch(root + "/top.icc");
    }
    // Lets results be compared without regard to order. A set also hides repeats, so a test about
    // uniqueness must check the list's size as well.
    QSet<QString> set(const QStringList& l) { return QSet<QString>(l.begin(), l.end()); }
    QString root;
};

TEST_F(FileSearch, ComponentsAndCaseInsensitiveNames)
{
    // The leading slash still means below root, and a single star does not descend into sub. The
    // hidden file is not matched.
    QStringList found = Locations::findFilesIn(root, "/Profiles/*.icc", Locations::ByPath);
    EXPECT_EQ(set(found), (QSet<QString>{root + "/Profiles/a.icc", root + "/Profiles/B.ICC"}));
}

TEST_F(FileSearch, AlternativesDifferingInCaseGiveEachFileOnce)
{
    // Names match regardless of case, so both alternatives match both files; the four hits must
    // come down to two.
    QStringList found = Locations::findFilesIn(root, "Profiles/*.icc;Profiles/*.ICC", Locations::ByPath);
    EXPECT_EQ(found.size(), 2);
    EXPECT_EQ(set(found).size(), 2);
}

TEST_F(FileSearch, DoubleStarMatchesAnyDepthIncludingNone)
{
    QStringList found = Locations::findFilesIn(root, "**/*.icc", Locations::ByPath);
    EXPECT_EQ(set(found), (QSet<QString>{root + "/top.icc", root + "/Profiles/a.icc", root + "/Profiles/B.ICC",
                                         root + "/Profiles/sub/deep/c.icc"}));
}

TEST_F(FileSearch, TrailingSeparatorMatchesNothingAndMissingFoldersAreSkipped)
{
    EXPECT_TRUE(Locations::findFilesIn(root, "Profiles/", Locations::ByPath).isEmpty());
    EXPECT_TRUE(Locations::findFilesIn(root + "/absent", "*.icc", Locations::ByPath).isEmpty());
    // A comma separates alternatives too, and the empty one after it adds nothing.
    EXPECT_EQ(Locations::findFilesIn(root, "*.icc,", Locations::ByPath), QStringList{root + "/top.icc"});
}

TEST(LocationDuplicates, FirstByNameKeepsTheFirst)
{
    const QString root = q(Pelor::Test::makeTempDir("dup"));
    QStringList paths{root + "/1/x.icc", root + "/2/x.icc", root + "/3/x.icc", root + "/1/X.icc", root + "/1/x.icc"};
    // Names are compared with case here, so X.icc survives beside x.icc. No files are created: the
    // paths alone decide.
    EXPECT_EQ(Pelor::Detail::applyDuplicates(paths, Locations::FirstByName),
              (QStringList{root + "/1/x.icc", root + "/1/X.icc"}));
    // Only the second /1/x.icc is an identical path, so five entries become four.
    EXPECT_EQ(Pelor::Detail::applyDuplicates(paths, Locations::ByPath).size(), 4);
}

TEST(LocationDuplicates, NewestByNameKeepsTheNewestAndSortsByName)
{
    const QString root = q(Pelor::Test::makeTempDir("dup"));
    const QDateTime t0 = QDateTime::currentDateTime().addDays(-3);
    touch(root + "/1/x.icc", t0);
    touch(root + "/2/X.icc", t0.addSecs(100)); // newest of the x group, in the middle
    touch(root + "/3/x.icc", t0.addSecs(50));
    touch(root + "/1/a.icc", t0);
    touch(root + "/2/a.icc", t0); // equal time: the earlier path stays
    QStringList paths{root + "/1/x.icc", root + "/2/X.icc", root + "/3/x.icc", root + "/1/a.icc", root + "/2/a.icc"};
    // Here x.icc and X.icc form one group, and a.icc comes first although the input starts with
    // x.icc.
    EXPECT_EQ(Pelor::Detail::applyDuplicates(paths, Locations::NewestByName),
              (QStringList{root + "/1/a.icc", root + "/2/X.icc"}));
}

TEST(LocationDuplicates, UnknownValueThrows)
{
    EXPECT_THROW(Pelor::Detail::applyDuplicates({"a"}, 7), std::runtime_error);
}

TEST(LocationHome, UnsetHomeFallsBackToTheUserDatabase)
{
    const QByteArray saved = qgetenv("HOME");
    ::unsetenv("HOME");
    const QString home = Pelor::Detail::homeFromEnvironment();
    ::setenv("HOME", saved.constData(), 1);
    // HOME is already restored at this point, so the fatal check below cannot leave it unset for
    // later tests. The record belongs to the C library and must not be freed.
    struct passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(home, QString::fromLocal8Bit(pw->pw_dir));
    EXPECT_EQ(Pelor::Detail::homeFromEnvironment(), QString::fromLocal8Bit(saved));
}

} // namespace

} // namespace LocationsTestFile
