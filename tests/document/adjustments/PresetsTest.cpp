// The named presets store of the adjustment panels, on the brightness and
// contrast presets: factory and user files, names, import and export, saving
// through the settings layer (read back by Python's ElementTree and checked
// by xmllint), failed saves that keep the store dirty, and damaged files.

#include "app/SettingsGroup.h"
#include "app/SettingsXML.h"
#include "document/adjustments/TonalPanels.h"
#include "document/core/Presets.h"
#include "tests/common/FullDiskWrites.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

namespace PresetsTestFile {

using namespace Pelor;
using namespace Pelor::Document;

namespace {

using BCPreset = Adj_BrightnessContrastUI::sPreset;

// The brightness and contrast presets with folders of the test's own.
class BCStore : public Presets {
public:
    BCStore(const QString& factory, const QString& user) : Presets("BrightnessContrast")
    {
        SetFolders(factory, user);
        Load(true);
        Load(false);
    }
    Preset::ptr_t CreatePreset() const override { return Preset::ptr_t(new BCPreset); }
};

Presets::Preset::ptr_t bc(double b, double c)
{
    auto* p = new BCPreset;
    p->params.brightness = b;
    p->params.contrast = c;
    return Presets::Preset::ptr_t(p);
}

const BCPreset* asBC(const Presets::Preset::ptr_t& p)
{
    return dynamic_cast<const BCPreset*>(p.get());
}

// A ".presets" document: each entry is (name, brightness, contrast), inside
// "PresetData" or not.
QByteArray presetsXml(const QString& group, const std::vector<std::tuple<QString, double, double>>& entries,
                      bool presetData)
{
    QByteArray data;
    {
        SettingsXML xml(&data, false);
        SettingsGroupRW g(&xml, group);
        SettingsArrayRW array(g, QStringLiteral("presets"), -1);
        int i = 0;
        for (const auto& [name, b, c] : entries) {
            array.setArrayIndex(i++);
            array.setValue(QStringLiteral("Name"), name);
            SettingsGroupRW values = presetData ? SettingsGroupRW(array, QStringLiteral("PresetData")) : array;
            values.setValue(QStringLiteral("Brightness"), b);
            values.setValue(QStringLiteral("Contrast"), c);
        }
    }
    return data;
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

class PresetsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        factory = dir.filePath(QStringLiteral("factory"));
        user = dir.filePath(QStringLiteral("user"));
        QDir().mkpath(factory);
        QDir().mkpath(user);
    }
    QString factoryFile() const { return factory + QStringLiteral("/BrightnessContrast.presets"); }
    QString userFile() const { return user + QStringLiteral("/BrightnessContrast.presets"); }

    QTemporaryDir dir;
    QString factory, user;
};

} // namespace

TEST_F(PresetsStore, FactoryAndUserFilesLoadUnderTheirKeys)
{
    writeFile(factoryFile(), presetsXml(QStringLiteral("BrightnessContrastPreset"),
                                        {{"Bright", 50, 0}, {"Zero", 0, 0}, {"", 10, 10}}, false));
    writeFile(userFile(), presetsXml(QStringLiteral("BrightnessContrastPreset"),
                                     {{"Bright", 20, 20}, {"Dark", -40, 0}, {"Dark", -80, 0}, {"..Odd", 5, 5}},
                                     true));
    BCStore store(factory, user);
    // The factory preset and the user preset of one name coexist; a default
    // preset and an unnamed one are dropped; of two "Dark" the first wins; a
    // user name in the form of a factory key loses its dots.
    EXPECT_EQ(store.Keys(), (QStringList{".Bright", "Bright", "Dark", "Odd"}));
    EXPECT_EQ(asBC(store.Find(".Bright"))->params.brightness, 50.0);
    EXPECT_EQ(asBC(store.Find("Bright"))->params.contrast, 20.0);
    EXPECT_EQ(asBC(store.Find("Dark"))->params.brightness, -40.0);
    EXPECT_EQ(store.UserKeys(), (QStringList{"Bright", "Dark", "Odd"}));
    EXPECT_FALSE(store.IsDirty());
}

TEST_F(PresetsStore, NamesOfParameters)
{
    BCStore store(factory, user);
    QSignalSpy spy(&store, &Presets::changed);
    store.SetPreset(QStringLiteral(".Same"), bc(30, 0));
    store.SetPreset(QStringLiteral("Same"), bc(30, 0));
    store.SetPreset(QStringLiteral("Other"), bc(0, 0)); // a default held by a key
    EXPECT_EQ(store.GetPresetName(*bc(30, 0)), QStringLiteral(".Same")); // first in key order
    EXPECT_EQ(store.GetPresetName(*bc(0, 0)), QStringLiteral("Default"));
    EXPECT_EQ(store.GetPresetName(*bc(30, 1)), QStringLiteral("Custom"));
    store.ReplacePreset(QStringLiteral("Same"), bc(1, 2));
    store.RemovePreset(QStringLiteral("Missing"));
    store.RemovePreset(QStringLiteral(".Same"));
    ASSERT_EQ(spy.count(), 5);
    EXPECT_EQ(spy.at(3).at(1).toInt(), 1);
    EXPECT_EQ(spy.at(4).at(0).toString(), QStringLiteral(".Same"));
    EXPECT_EQ(spy.at(4).at(1).toInt(), 2);

    store.SetPreset(QStringLiteral("Custom_1"), bc(1, 1));
    EXPECT_EQ(store.NewCustomName(), QStringLiteral("Custom_2"));
    EXPECT_EQ(store.NewCustomName(), QStringLiteral("Custom_3")); // the counter is never reset
}

TEST_F(PresetsStore, ImportRenamesReplacesAndRemoves)
{
    writeFile(factoryFile(), presetsXml(QStringLiteral("BrightnessContrastPreset"), {{"Factory", 70, 0}}, false));
    BCStore store(factory, user);
    store.SetPreset(QStringLiteral("A"), bc(1, 0));
    store.SetPreset(QStringLiteral("A1"), bc(2, 0));
    store.SetPreset(QStringLiteral("B"), bc(3, 0));
    QByteArray data = presetsXml(QStringLiteral("BrightnessContrastPreset"),
                                 {{"A", 10, 0}, {"B", 0, 0}, {".Factory", 9, 9}, {"Skipped", 4, 4}}, false);
    SettingsXML source(&data, true);
    const std::vector<QString> names{"A", "B", ".Factory"};

    ASSERT_TRUE(store.Import(source, names, false, false));
    // "A" taken, "A1" too: "A2"; "B" with default values is not added; a
    // name in the form of a factory key becomes a user name.
    EXPECT_EQ(store.Keys(), (QStringList{".Factory", "A", "A1", "A2", "B", "Factory"}));
    EXPECT_EQ(asBC(store.Find("A2"))->params.brightness, 10.0);

    // Replace: the stored preset is read in place; values equal to the
    // defaults remove it.
    const Presets::Preset::ptr_t heldA = store.Find("A");
    ASSERT_TRUE(store.Import(source, names, true, false));
    EXPECT_EQ(asBC(heldA)->params.brightness, 10.0);
    EXPECT_FALSE(store.Find("B"));

    // Removing the user presets first goes with a preset taken: names the
    // file lacks or gives with the defaults take none, and remove none.
    for (const std::vector<QString>& none : {std::vector<QString>{"B"}, std::vector<QString>{"Missing"}}) {
        SCOPED_TRACE(none.front().toStdString());
        ASSERT_TRUE(store.Import(source, none, false, true));
        EXPECT_EQ(store.Keys(), (QStringList{".Factory", "A", "A1", "A2", "Factory"}));
    }
    // Removing the user presets first keeps every factory preset.
    ASSERT_TRUE(store.Import(source, {"A"}, false, true));
    EXPECT_EQ(store.Keys(), (QStringList{".Factory", "A"}));
    EXPECT_TRUE(store.IsDirty());

    // A source that cannot be read changes nothing and says so.
    QByteArray broken("<Pelor><group name=\"BrightnessContrastPreset\"");
    SettingsXML bad(&broken, true);
    QSignalSpy spy(&store, &Presets::changed);
    EXPECT_FALSE(store.Import(bad, {"A"}, false, true));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(store.Keys(), (QStringList{".Factory", "A"}));
}

TEST_F(PresetsStore, SavedFilesReloadAndReadInOtherTools)
{
    writeFile(factoryFile(), presetsXml(QStringLiteral("BrightnessContrastPreset"), {{"Factory", 70, 0}}, false));
    {
        BCStore store(factory, user);
        store.SetPreset(QStringLiteral("Zed"), bc(-12.5, 33));
        store.SetPreset(QStringLiteral("Alpha & <b>"), bc(200, -200));
        EXPECT_TRUE(store.Flush());
        EXPECT_FALSE(store.IsDirty());
    }
    BCStore again(factory, user);
    EXPECT_EQ(again.Keys(), (QStringList{".Factory", "Alpha & <b>", "Zed"}));
    EXPECT_EQ(asBC(again.Find("Zed"))->params.brightness, -12.5);
    EXPECT_EQ(asBC(again.Find("Alpha & <b>"))->params.contrast, -200.0);

    if (QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), userFile()}) == -2)
        GTEST_SKIP() << "xmllint is not installed";
    EXPECT_EQ(QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), userFile()}), 0);
    // Python's parser finds the array and the names, the factory one absent.
    const char* script = R"PY(
import json, sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
names = [i.attrib["Name"] for i in root.iter("item") if "Name" in i.attrib]
sizes = [i.attrib["size"] for i in root.iter("item") if "size" in i.attrib]
print(json.dumps({"root": root.tag, "names": names, "sizes": sizes}))
)PY";
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), userFile()});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject out = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    EXPECT_EQ(out["root"].toString(), QStringLiteral("Pelor"));
    EXPECT_EQ(out["names"].toArray(), (QJsonArray{"Alpha & <b>", "Zed"}));
    EXPECT_EQ(out["sizes"].toArray(), (QJsonArray{"2"}));
}

// Every name a user can give comes back under itself from the saved file and
// from an export, whatever the settings layer would take its text for.
TEST_F(PresetsStore, NamesOfEveryShapeComeBackFromTheSavedFileAndAnExport)
{
    const QStringList names{QStringLiteral("007"), QStringLiteral("00"), QStringLiteral("-0"),
                            QStringLiteral("1.50"), QStringLiteral("1.0"), QStringLiteral("5."),
                            QStringLiteral("-.5"), QStringLiteral("123"), QStringLiteral("2.25"),
                            QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("@home"),
                            QStringLiteral("@@"), QStringLiteral("@Invalid()"), QStringLiteral("@Size(1 2)"),
                            QStringLiteral("a\tb"), QStringLiteral("a\x01" "b"), QStringLiteral(" padded "),
                            QStringLiteral("Alpha & <b>"), QString::fromUcs4(U"\U0001F600 smile")};
    const QString exported = dir.filePath(QStringLiteral("all.presets"));
    {
        BCStore store(factory, user);
        double brightness = 1;
        for (const QString& name : names)
            store.SetPreset(name, bc(brightness++, 5));
        ASSERT_TRUE(store.Flush());
        ASSERT_TRUE(store.ExportToFile(exported, std::vector<QString>(names.begin(), names.end())));
    }
    QStringList sorted = names;
    sorted.sort();
    BCStore again(factory, user);
    EXPECT_EQ(again.Keys(), sorted);
    double brightness = 1;
    for (const QString& name : names) {
        ASSERT_TRUE(again.Find(name)) << name.toStdString();
        EXPECT_EQ(asBC(again.Find(name))->params.brightness, brightness++) << name.toStdString();
    }

    SettingsXML file(exported, true);
    std::vector<QString> read;
    ASSERT_TRUE(again.ReadNames(file, read));
    EXPECT_EQ(QStringList(read.begin(), read.end()), names);
    QTemporaryDir other;
    BCStore fresh(other.filePath("f"), other.filePath("u"));
    ASSERT_TRUE(fresh.Import(file, read, false, false));
    EXPECT_EQ(fresh.Keys(), sorted);
}

TEST_F(PresetsStore, ExportThenImportRoundTrip)
{
    BCStore store(factory, user);
    store.SetPreset(QStringLiteral("One"), bc(10, 20));
    store.SetPreset(QStringLiteral("Two"), bc(-30, 40.5));
    const QString path = dir.filePath(QStringLiteral("out.presets"));
    ASSERT_TRUE(store.ExportToFile(path, {"Two", "Missing", "One"}));
    SettingsXML file(path, true);
    std::vector<QString> names;
    ASSERT_TRUE(store.ReadNames(file, names));
    EXPECT_EQ(names, (std::vector<QString>{"Two", "One"})); // list order
    // An exported element holds its keys itself.
    EXPECT_EQ(file.value(QStringLiteral("BrightnessContrastPreset/presets/1/Brightness")).toDouble(), -30.0);

    QTemporaryDir other;
    BCStore fresh(other.filePath("f"), other.filePath("u"));
    ASSERT_TRUE(fresh.Import(file, names, false, false));
    EXPECT_EQ(fresh.Keys(), (QStringList{"One", "Two"}));
    EXPECT_TRUE(fresh.Find("Two")->IsEqual(store.Find("Two").get()));
    EXPECT_TRUE(fresh.Find("One")->IsEqual(store.Find("One").get()));

    // Names of another kind's file: none.
    QByteArray levels = presetsXml(QStringLiteral("LevelsPreset"), {{"L", 1, 1}}, false);
    SettingsXML otherKind(&levels, true);
    names.clear();
    EXPECT_FALSE(store.ReadNames(otherKind, names));
    EXPECT_TRUE(names.empty());
}

TEST_F(PresetsStore, FailedSavesAreReportedAndKeepTheStoreDirty)
{
    writeFile(dir.filePath(QStringLiteral("plain")), "not a folder");
    {
        // The user folder cannot be made: a file stands in its place.
        BCStore store(factory, dir.filePath(QStringLiteral("plain/sub")));
        store.SetPreset(QStringLiteral("Kept"), bc(1, 2));
        EXPECT_FALSE(store.Flush());
        EXPECT_TRUE(store.IsDirty());
        EXPECT_FALSE(store.ExportToFile(dir.filePath(QStringLiteral("plain/x.presets")), {"Kept"}));
    }
    {
        // The file cannot be replaced (a folder of that name): the old
        // content stays and the store stays dirty.
        QDir().mkpath(userFile() + QStringLiteral("/inside"));
        BCStore store(factory, user);
        store.SetPreset(QStringLiteral("Kept"), bc(1, 2));
        EXPECT_FALSE(store.Flush());
        EXPECT_TRUE(store.IsDirty());
        EXPECT_TRUE(QFileInfo(userFile() + QStringLiteral("/inside")).isDir());
        QDir(userFile()).removeRecursively();
    }
    {
        // An old file is replaced only by a complete new one.
        writeFile(userFile(), presetsXml(QStringLiteral("BrightnessContrastPreset"), {{"Old", 5, 5}}, true));
        BCStore store(factory, user);
        store.RemovePreset(QStringLiteral("Old"));
        EXPECT_TRUE(store.Flush());
        BCStore again(factory, user);
        EXPECT_TRUE(again.Keys().isEmpty());
    }
}

// Damaged and hostile files: each loads what can be taken and nothing else.
TEST_F(PresetsStore, DamagedFilesLoadWhatTheyCan)
{
    struct Case {
        const char* what;
        QByteArray xml;
        QStringList keys;
    };
    const QByteArray good = presetsXml(QStringLiteral("BrightnessContrastPreset"), {{"Good", 5, 5}}, true);
    QByteArray hugeSize = good;
    hugeSize.replace("size=\"1\"", "size=\"2000000000\"");
    const std::vector<Case> cases = {
        {"truncated", good.left(good.size() / 2), {}},
        {"not XML", QByteArray("\x00\x01garbage", 9), {}},
        {"another kind", presetsXml(QStringLiteral("LevelsPreset"), {{"Good", 5, 5}}, true), {}},
        {"a huge count with one element", hugeSize, {"Good"}},
        {"values out of range", presetsXml(QStringLiteral("BrightnessContrastPreset"), {{"Big", 1e300, -1e300}}, true),
         {"Big"}},
        {"values not finite", presetsXml(QStringLiteral("BrightnessContrastPreset"), {{"NaN", NAN, INFINITY}}, true),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        writeFile(folder.filePath("BrightnessContrast.presets"), c.xml);
        BCStore store(folder.filePath("none"), folder.path());
        EXPECT_EQ(store.Keys(), c.keys);
        if (store.Find("Big")) {
            EXPECT_EQ(asBC(store.Find("Big"))->params.brightness, 200.0);
            EXPECT_EQ(asBC(store.Find("Big"))->params.contrast, -200.0);
        }
    }
}

// A user file that does not read holds the user's presets still: the save
// that rebuilds the file (here at the store's end, as at exit) first
// renames it, byte for byte, to a free ".bak" name beside; a store that
// read its file writes over it as before.
TEST_F(PresetsStore, AUserFileThatDidNotReadIsKeptAsideNotWrittenOver)
{
    const QByteArray good = presetsXml(QStringLiteral("BrightnessContrastPreset"), {{"Good", 5, 5}}, true);
    QByteArray attributes = good;
    QByteArray many;
    for (int i = 0; i < 100000; ++i)
        many += " a" + QByteArray::number(i) + "='1'";
    attributes.replace("<Pelor", "<Pelor" + many);
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {{"cut short", good.left(good.size() - 20)}, {"past the attribute bound", attributes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString path = folder.filePath("BrightnessContrast.presets");
        for (const char* aside : {".bak", ".bak2"}) {
            writeFile(path, c.bytes);
            {
                BCStore store(folder.filePath("none"), folder.path());
                EXPECT_TRUE(store.Keys().isEmpty());
                store.SetPreset(QStringLiteral("New"), bc(1, 2));
            }
            QFile kept(path + QLatin1String(aside));
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), c.bytes);
            BCStore again(folder.filePath("none"), folder.path());
            EXPECT_EQ(again.Keys(), QStringList{"New"});
        }
    }
    // A file that read is rebuilt in place, nothing set aside.
    QTemporaryDir folder;
    writeFile(folder.filePath("BrightnessContrast.presets"), good);
    {
        BCStore store(folder.filePath("none"), folder.path());
        store.SetPreset(QStringLiteral("New"), bc(1, 2));
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"BrightnessContrast.presets"});
    BCStore again(folder.filePath("none"), folder.path());
    EXPECT_EQ(again.Keys(), (QStringList{"Good", "New"}));
}

// The export on a disk that fills up: refused, with no file left and an old
// one kept.
TEST_F(PresetsStore, AFullDiskFailsTheExportWhole)
{
    BCStore store(factory, user);
    std::vector<QString> names;
    for (int i = 0; i < 60; ++i) {
        names.push_back(QStringLiteral("Preset %1").arg(i));
        store.SetPreset(names.back(), bc(i, 60 - i));
    }
    const QString folder = dir.filePath(QStringLiteral("full"));
    ASSERT_TRUE(QDir().mkpath(folder));
    Pelor::Test::expectFullDiskWritesFailWhole(folder, QStringLiteral("all.presets"), [&](const QString& path) {
        return store.ExportToFile(path, names);
    });
}

} // namespace PresetsTestFile
