// The painting window's presets, offscreen: each style's list (Default, the
// sorted factory presets, a separator, the user presets) and its combo;
// saving, overwriting and deleting user presets and finding them in the next
// window; stored presets that cannot be read; the host's default options
// against each style's Default preset, and every preset read alike for its
// thumbnail, its panel and stored options; importing preset files (a
// damaged file changes nothing, Rename and Replace, another style's file)
// and exporting them, read back by Python's XML parser.

#include "app/MemoryFailure.h"
#include "filter/postart/PostArtOptions.h"
#include "cmm/planes/Thumbnail.h"
#include "filter/styles/StyleCodes.h"
#include "filter/postart/PostArtEngine.h"
#include "filter/window/PostArtPage.h"
#include "filter/window/PresetList.h"
#include "filter/window/PresetThumbnails.h"
#include "filter/window/ActionSet.h"
#include "filter/window/PluginUISupport.h"
#include "filter/window/PresetsUI.h"
#include "filter/window/StyleCompare.h"
#include "gui/widgets/PelorComboBox.h"
#include "tests/common/FullDiskWrites.h"
#include "tests/common/LogCapture.h"
#include "tests/common/Utf16Bytes.h"
#include "tests/document/support/PythonOracle.h"
#include "tests/filter/window/WindowTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QSignalSpy>
#include <QFileSystemModel>
#include <QTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <boost/property_tree/ptree.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <fstream>
#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PresetsWindowTestFile {

using namespace Pelor;
using namespace Pelor::Test;
using namespace Pelor::Filter;
using Pelor::Presets::optionCode;

namespace {

std::vector<std::string> namesOf(const QList<PresetValues>& list, int from = 0)
{
    std::vector<std::string> names;
    for (int i = from; i < list.size(); ++i)
        names.push_back(list[i].name.toStdString());
    return names;
}

PresetValues preset(const QString& name, const std::vector<std::pair<const char*, const char*>>& values)
{
    PresetValues p;
    p.name = name;
    p.version = QStringLiteral("1.1");
    for (const auto& [code, value] : values)
        setPresetString(p, optionCode(QString::fromLatin1(code)), QString::fromUtf8(value));
    return p;
}

// The four letters of an option code.
std::string codeName(quint64 code)
{
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8)
        name += char((code >> shift) & 0xFF);
    return name;
}

QByteArray presetFile(const QList<PresetValues>& presets, int mode)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    PresetListWriter().write(&out, presets, 0, mode);
    return out.data();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// What the host bridge hands a window for stored options that name a style
// and hold none of its options (a host that chose the style alone): the
// style's Default preset, as the bridge reads such options, and the
// post-processing options of no items.
FilterParameters hostsChoiceOfTheStyle(int mode)
{
    FilterParameters set;
    WindowSupport::presetToRecord(mode, WindowSupport::newPresetRecord(), set);
    PostArtParams block;
    PostArtReadParams(block, boost::property_tree::ptree());
    PostArtParamsToOptions(block, set.postArt);
    return set;
}

class PresetsWindowTest : public WindowTest {
protected:
    SettingsGroupRW group(const char* name) { return windowApplication().settingsGroup(QLatin1String(name)); }

    // An option edit in the shown style's panel: the combo turns editable.
    void editOption(PluginUI& w) { w.my_optionValueChanged(); }

    void saveAs(PluginUI& w, const QString& name)
    {
        ASSERT_TRUE(w.form().comboPresets->isEditable());
        w.form().comboPresets->lineEdit()->setText(name);
        w.my_savePreset_clicked();
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(PresetsWindowTest, EachStyleListsDefaultItsSortedFactoryPresetsAndASeparator)
{
    PluginUI& w = make();
    const std::vector<std::string> points = {
        "Default", "Abstract", "Bright Dots", "Brilliance", "Color Mixer", "Crayons", "Eggshell",
        "Impressionist Painting + Frame", "Large Spots", "Lumen", "Matt", "Mosaic", "Oil Painting", "Pop Art",
        "Portrait 1", "Portrait 2 + Canvas", "Pulsar", "Raindrops + Canvas", "Ripple Glass",
        "Sandcastle + Canvas & Frame", "Smooth Dots", "Snakeskin", "Solid", "Stained Glass",
        "Sunset Colors + Frame & Canvas", "Tender Colors", "Weak Strokes", ""};
    EXPECT_EQ(namesOf(w.presetList(StylePoints)), points);
    EXPECT_EQ(w.factoryCount(StylePoints), int(points.size()));
    // Oil: sorted without regard to case, the file's order is not kept.
    EXPECT_EQ(namesOf(w.presetList(StyleOil)),
              (std::vector<std::string>{"Default", "Bright Effect", "Classic Style", "Delicate Touch", "Dry Brush",
                                        "Expressive", "Heavy Strokes", "Intense Oil", "Light Strokes",
                                        "Long Strokes", "Small Brush", "Soft Strokes", "Strong Strokes", ""}));
    // Serials: unique and above 0, the separator's 0.
    std::set<qint32> serials;
    for (int m = 0; m < PluginUI::kStyleCount; ++m)
        for (const PresetValues& p : w.presetList(m)) {
            if (p.name.isEmpty()) {
                EXPECT_EQ(p.serial, 0);
                continue;
            }
            EXPECT_GT(p.serial, 0);
            EXPECT_TRUE(serials.insert(p.serial).second) << p.name.toStdString();
        }
    // The combo of the shown style: one item per entry, the separator an
    // item without text, the serial beside each.
    const PelorComboBox* combo = w.form().comboPresets;
    ASSERT_EQ(combo->count(), w.presetList(StyleOil).size());
    EXPECT_EQ(combo->itemText(2), QStringLiteral("Classic Style"));
    EXPECT_EQ(combo->itemData(2, Qt::UserRole + 2).toInt(), w.presetList(StyleOil)[2].serial);
    EXPECT_TRUE(combo->itemText(combo->count() - 1).isEmpty());
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_FALSE(w.form().presetBlock->isHidden());
}

// Choosing a factory preset shows its options in the style panel and its
// finishing steps in the post-processing tab.
TEST_F(PresetsWindowTest, AFactoryPresetBringsItsFinishingSteps)
{
    PluginUI& w = make();
    w.form().modeCombo->setCurrentIndex(w.form().modeCombo->findData(StylePoints));
    w.activateStyle(w.form().modeCombo->currentIndex());
    const QList<PresetValues>& list = w.presetList(StylePoints);
    int index = -1;
    for (int i = 0; i < list.size(); ++i)
        if (list[i].name == QLatin1String("Raindrops + Canvas"))
            index = i;
    ASSERT_GT(index, 0);
    w.form().comboPresets->setCurrentIndex(index);
    w.my_comboPresets_changed(index);
    FilterParameters p;
    int32_t mode = -1;
    w.readParameters(mode, p);
    EXPECT_EQ(mode, StylePoints);
    EXPECT_TRUE(p.postArt.surf.use);
    EXPECT_EQ(p.postArt.surf.url, QStringLiteral("zipframe://3-Surface/002.jpg"));
    EXPECT_FALSE(p.postArt.frame.enabled);
    EXPECT_FALSE(w.styleChanged(StylePoints));
    EXPECT_FALSE(w.form().deletePreset->isEnabled());
}

// Stored parameters that match no preset of their style (the linocut's
// defaults with the signature an earlier session switched on): the window
// shows them as an edit of Default under a name Save can keep.
TEST_F(PresetsWindowTest, StoredOptionsOfNoPresetAreAnEditThatSaveKeeps)
{
    PluginUI& w = make();
    FilterParameters stored;
    stored.postArt.sign.use = true;
    w.applyParameters(StyleLinocut, stored);
    ASSERT_EQ(w.mode(), StyleLinocut);
    EXPECT_TRUE(w.styleChanged(StyleLinocut));
    ASSERT_TRUE(w.form().comboPresets->isEditable());
    EXPECT_EQ(w.form().comboPresets->lineEdit()->text(), QStringLiteral("Default (1)"));
    EXPECT_TRUE(w.form().savePreset->isEnabled());
    EXPECT_TRUE(w.form().resetParam->isEnabled());
    const int before = w.presetList(StyleLinocut).size();
    w.form().savePreset->click();
    ASSERT_EQ(w.presetList(StyleLinocut).size(), before + 1);
    EXPECT_EQ(w.presetList(StyleLinocut).last().name, QStringLiteral("Default (1)"));
    EXPECT_FALSE(w.styleChanged(StyleLinocut));
    EXPECT_EQ(w.form().comboPresets->currentText(), QStringLiteral("Default (1)"));
    window.reset();

    // The same over an edit the last session left (the window opens with
    // the edit's name in the list): the stored options keep a name.
    {
        PluginUI& edited = make();
        edited.activateStyle(edited.form().modeCombo->findData(StyleOil));
        editOption(edited);
        ASSERT_TRUE(edited.styleChanged(StyleOil));
        window.reset();
    }
    PluginUI& again = make();
    ASSERT_TRUE(again.form().comboPresets->isEditable());
    again.applyParameters(StyleOil, stored);
    EXPECT_TRUE(again.styleChanged(StyleOil));
    EXPECT_EQ(again.form().comboPresets->lineEdit()->text(), QStringLiteral("Default (1)"));
}

// What the host hands a window is that window's: pen and ink with a canvas
// that cannot be opened (an edit of its Default), left without applying,
// leaves the settings as they were (no edit of pen and ink, no chooser
// remembering the file, not the host's style), and a later window on comics
// switched to pen and ink shows its Default unedited, without the canvas.
// What the user chooses in such a window is kept (a preset), and so is the
// host's edit once applied.
TEST_F(PresetsWindowTest, WhatTheHostHandsAWindowIsStoredOnlyWhenTheUserAppliesOrChooses)
{
    const QString missing = QStringLiteral("osfile:///nonexistent/a.jpg");
    FilterParameters handed = hostsChoiceOfTheStyle(StylePenInk);
    handed.postArt.surf.use = true;
    handed.postArt.surf.url = missing;
    SettingsGroupRW base = windowApplication().settingsGroup(QString());
    const auto settings = [&] {
        std::map<std::string, std::string> all;
        for (const QString& key : base.allKeys())
            if (!key.startsWith(QLatin1String("geometry")))
                all[key.toStdString()] = base.value(key).toString().toStdString();
        return all;
    };
    make();
    window.reset();
    const auto before = settings();

    PluginUI& hosts = make();
    hosts.applyParameters(StylePenInk, handed);
    ASSERT_TRUE(hosts.styleChanged(StylePenInk));
    hosts.my_optionValueChanged();
    window.reset();
    EXPECT_EQ(settings(), before);

    PluginUI& later = make();
    later.applyParameters(StyleComics, hostsChoiceOfTheStyle(StyleComics));
    later.activateStyle(later.form().modeCombo->findData(StylePenInk));
    EXPECT_FALSE(later.styleChanged(StylePenInk));
    EXPECT_EQ(later.form().comboPresets->currentText().toStdString(), "Default");
    EXPECT_FALSE(later.form().savePreset->isEnabled());
    PostArtOptions shown;
    later.form().postArtPanel->getOptions(shown);
    EXPECT_FALSE(shown.surf.use);
    EXPECT_NE(shown.surf.url, missing);
    window.reset();

    // A preset the user picks over the host's edit is the user's.
    PluginUI& picked = make();
    FilterParameters onPoints = hostsChoiceOfTheStyle(StylePoints);
    onPoints.postArt.surf = handed.postArt.surf;
    picked.applyParameters(StylePoints, onPoints);
    const QList<PresetValues>& list = picked.presetList(StylePoints);
    int raindrops = 0;
    while (raindrops < list.size() && list[raindrops].name != QLatin1String("Raindrops + Canvas"))
        ++raindrops;
    ASSERT_LT(raindrops, list.size());
    picked.form().comboPresets->setCurrentIndex(raindrops);
    picked.my_comboPresets_changed(raindrops);
    window.reset();
    EXPECT_EQ(group("Points").value(QStringLiteral("UserCurrentPreset")).toInt(), raindrops);
    EXPECT_FALSE(group("Points").value(QStringLiteral("UserChangedPreset")).toBool());

    // Applied, the host's edit is the style's edit.
    PluginUI& applied = make();
    applied.applyParameters(StylePenInk, handed);
    opened();
    applied.saveChanges();
    ASSERT_EQ(result, 0);
    window.reset();
    EXPECT_TRUE(group("Outline").value(QStringLiteral("UserChangedPreset")).toBool());
    EXPECT_TRUE(group("Outline").value(QStringLiteral("UserScreenPreset")).toString().contains(QLatin1String("nonexistent")));
    EXPECT_EQ(WindowSupport::windowSetting(QStringLiteral("InitStyle")).toInt(), StylePenInk);
}

// The host's edit of a style the user left for another is not the user's
// when OK applies the other: the next window shows that style's Default,
// not "Default (1)" for options the user never saved nor applied. The
// style OK applied keeps its host's edit, and a host's edit of the style
// applied is kept too.
TEST_F(PresetsWindowTest, OkKeepsTheHostsEditOfTheStyleAppliedAloneAmongTheStyles)
{
    struct Case {
        const char* name;
        int handedStyle;
        int appliedStyle;
        bool comicsEditKept;
    };
    for (const Case& c : {Case{"comics left for pen and ink", StyleComics, StylePenInk, false},
                          Case{"comics applied", StyleComics, StyleComics, true}}) {
        SCOPED_TRACE(c.name);
        windowApplication().settingsGroup(QString()).remove(QString());
        FilterParameters handed = hostsChoiceOfTheStyle(c.handedStyle);
        handed.comics.distanceDiff = 9;
        PluginUI& w = make();
        w.applyParameters(c.handedStyle, handed);
        ASSERT_TRUE(w.styleChanged(StyleComics));
        if (c.appliedStyle != c.handedStyle)
            w.activateStyle(w.form().modeCombo->findData(c.appliedStyle));
        opened();
        w.saveChanges();
        ASSERT_EQ(result, 0);
        window.reset();
        EXPECT_EQ(group("Poster").value(QStringLiteral("UserChangedPreset")).toBool(), c.comicsEditKept);
        EXPECT_EQ(WindowSupport::windowSetting(QStringLiteral("InitStyle")).toInt(), c.appliedStyle);

        PluginUI& next = make();
        next.applyParameters(StylePenInk, hostsChoiceOfTheStyle(StylePenInk));
        next.activateStyle(next.form().modeCombo->findData(StyleComics));
        EXPECT_EQ(next.styleChanged(StyleComics), c.comicsEditKept);
        EXPECT_EQ(next.form().comboPresets->currentText().toStdString(), c.comicsEditKept ? "Default (1)" : "Default");
        window.reset();
        result = 12345;
    }
}

// A fresh window on the host's choice of a style, with nothing else stored,
// opens on the style's Default preset under its own name, unedited: Save
// and Reset are off, in every style.
TEST_F(PresetsWindowTest, AFreshWindowOnTheHostsChoiceOfAStyleShowsItsDefaultPresetUnedited)
{
    for (int mode = 0; mode < PluginUI::kStyleCount; ++mode) {
        PluginUI& w = make();
        w.applyParameters(mode, hostsChoiceOfTheStyle(mode));
        ASSERT_EQ(w.mode(), mode);
        const PelorComboBox* combo = w.form().comboPresets;
        EXPECT_FALSE(w.styleChanged(mode)) << mode;
        EXPECT_EQ(w.currentPreset(mode), 0) << mode;
        EXPECT_FALSE(combo->isEditable()) << mode;
        EXPECT_EQ(combo->currentText().toStdString(), "Default") << mode;
        EXPECT_FALSE(w.form().savePreset->isEnabled()) << mode;
        EXPECT_FALSE(w.form().resetParam->isEnabled()) << mode;
        window.reset();
    }
}

// A window given each option at its record's default (stored options that
// hold them, as a window's OK writes what it shows) against the style's
// Default preset (no options: each option at its preset reader's fallback).
// Where a style's record and its preset reader give an option other values,
// these are other options than Default's, and the window opens on an edit
// of Default; the positions are worked out from the records' defaults and
// the readers' fallbacks. Elsewhere it opens on Default, also in pastel,
// whose lightening of 0.5 lies between two slider positions and shows as
// the Default's 58.
TEST_F(PresetsWindowTest, TheRecordsDefaultsAreTheDefaultPresetButWhereAStyleReadsAPresetOtherwise)
{
    // "code host's value/preset's value". Beside the style's options the
    // edit shows the host's signature text, the record's "PELOR Sample",
    // where the Default shows the panel's maker and product; with the
    // signature off, as in both, the text makes no edit of its own.
    const std::string text = "kSTB PELOR Sample/PELOR Canvora";
    const std::map<int, std::vector<std::string>> expected = {
        // Thickness 5.0 against a preset's 50, (100 - 50) / 10 + 0.1 = 5.1.
        {StyleComics, {"kPTh 51/50", text}},
        {StylePenInk, {"kLTh 51/50", text}},
        // Saturation 0.08, variance 100000 and stroke intensity 0.75 against
        // the preset positions 55, 78 and 32.
        {StyleWatercolor, {"kWsr 85/55", "kWds 61/78", "kWbs 69/32", text}},
        // A texture contrast of 4.0 against a preset's blurring of 10 (36.0).
        {StyleGouache, {"kGBZ 90/10", text}},
    };
    for (int mode = 0; mode < PluginUI::kStyleCount; ++mode) {
        PluginUI& w = make();
        w.applyParameters(mode, FilterParameters());
        ASSERT_EQ(w.mode(), mode);
        PresetValues shown;
        w.fillPresetFromPanels(mode, shown);
        const auto differences = expected.find(mode);
        const bool edit = differences != expected.end();
        EXPECT_EQ(w.styleChanged(mode), edit) << mode;
        if (edit) {
            ASSERT_TRUE(w.form().comboPresets->isEditable()) << mode;
            EXPECT_EQ(w.form().comboPresets->lineEdit()->text(), QStringLiteral("Default (1)")) << mode;
            w.my_resetParam_clicked();
        } else {
            EXPECT_EQ(w.currentPreset(mode), 0) << mode;
        }
        ASSERT_EQ(w.currentPreset(mode), 0) << mode;
        PresetValues preset;
        w.fillPresetFromPanels(mode, preset);
        std::vector<std::string> found;
        for (const PresetValues::Entry& e : shown.values) {
            const QString other = getPresetString(preset, e.code, QString());
            if (other != e.value)
                found.push_back(codeName(e.code) + " " + e.value.toStdString() + "/" + other.toStdString());
        }
        EXPECT_EQ(found, edit ? differences->second : std::vector<std::string>()) << mode;
        window.reset();
    }
}

// Every preset of every style is one painting in its thumbnail (the style's
// preset reader), in the panel that shows it and in the match of a host's
// stored options: the gouache Default read 70 primary strokes for its
// thumbnail while its panel showed 40, and stored options of 70 strokes
// opened as Default, showing 40.
TEST_F(PresetsWindowTest, EveryPresetIsOnePaintingInItsThumbnailItsPanelAndTheStoredOptions)
{
    PluginUI& w = make();
    for (int mode = 0; mode < PluginUI::kStyleCount; ++mode) {
        w.activateStyle(w.form().modeCombo->findData(mode));
        const QList<PresetValues>& list = w.presetList(mode);
        for (int i = 0; i < list.size(); ++i) {
            if (list[i].name.isEmpty())
                continue;
            StyleRecords read, shown;
            WindowSupport::presetToRecord(mode, list[i], read);
            w.selectPreset(i, false);
            w.panelRecord(mode, shown);
            EXPECT_TRUE(sameStyleResult(mode, read, shown)) << mode << " " << list[i].name.toStdString();
            // The one comparison of a preset with the panels, by which
            // stored options find their preset, knows it shown.
            EXPECT_TRUE(w.panelShowsPreset(mode, list[i])) << mode << " " << list[i].name.toStdString();
        }
    }
    FilterParameters stored;
    stored.gouache.strokeDensity = 70;
    stored.gouache.noiseContrast = 36.0f;
    w.applyParameters(StyleGouache, stored);
    StyleRecords shown;
    w.panelRecord(StyleGouache, shown);
    EXPECT_EQ(shown.gouache.strokeDensity, 70);
    EXPECT_TRUE(w.styleChanged(StyleGouache));
}

// An edit's name in the preset list: a click on it opens the list (a second
// click, in the focused name, is the text's), and so do the arrow keys and
// the wheel, which do not switch to another preset and drop the edit.
TEST_F(PresetsWindowTest, TheListOfAnEditOpensAndKeepsTheEditUntilAPresetIsPicked)
{
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StyleComics));
    opened();
    editOption(w);
    PelorComboBox* combo = w.form().comboPresets;
    ASSERT_TRUE(combo->isEditable());
    QLineEdit* name = combo->lineEdit();
    const QString edit = name->text();
    ASSERT_FALSE(edit.isEmpty());
    const auto listShown = [&] { return combo->view()->isVisible(); };
    const auto closeList = [&] {
        combo->hidePopup();
        EXPECT_TRUE(waitFor([&] { return !listShown(); }));
    };
    for (int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown}) {
        QTest::keyClick(name, Qt::Key(key));
        EXPECT_TRUE(listShown()) << key;
        closeList();
        EXPECT_TRUE(w.styleChanged(StyleComics)) << key << ": the edit stays";
        EXPECT_TRUE(combo->isEditable()) << key;
        EXPECT_EQ(name->text(), edit) << key;
    }
    QWheelEvent wheel(QPointF(5, 5), combo->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(name, &wheel);
    EXPECT_TRUE(listShown());
    closeList();
    EXPECT_TRUE(w.styleChanged(StyleComics));

    // The focus moves in an active window only.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(waitFor([&] { return w.isActiveWindow(); }));
    w.form().modeCombo->setFocus();
    ASSERT_FALSE(name->hasFocus());
    QTest::mouseClick(name, Qt::LeftButton);
    EXPECT_TRUE(listShown());
    closeList();
    name->setFocus();
    QTest::mouseClick(name, Qt::LeftButton);
    EXPECT_FALSE(listShown()) << "a click in the focused name places the cursor";
    EXPECT_EQ(name->text(), edit);
}

TEST_F(PresetsWindowTest, SavedPresetsComeBackInTheNextWindow)
{
    {
        PluginUI& w = make();
        editOption(w);
        EXPECT_TRUE(w.form().savePreset->isEnabled());
        // Edited from Default: the line edit offers a numbered variant.
        EXPECT_EQ(w.form().comboPresets->lineEdit()->text(), QStringLiteral("Default (1)"));
        saveAs(w, QStringLiteral("  My   oil "));
        const QList<PresetValues>& list = w.presetList(StyleOil);
        ASSERT_EQ(list.size(), w.factoryCount(StyleOil) + 1);
        EXPECT_EQ(list.last().name, QStringLiteral("My oil"));
        EXPECT_EQ(w.currentPreset(StyleOil), list.size() - 1);
        EXPECT_FALSE(w.styleChanged(StyleOil));
        EXPECT_FALSE(w.form().comboPresets->isEditable());
        EXPECT_TRUE(w.form().deletePreset->isEnabled());
        EXPECT_EQ(group("Oilstr").value(QStringLiteral("UserPresetCount")).toInt(), 1);
        PresetValues stored;
        ASSERT_TRUE(stored.fromString(group("Oilstr").value(QStringLiteral("Preset1")).toString()));
        EXPECT_EQ(stored.name, QStringLiteral("My oil"));
        EXPECT_FALSE(getPresetString(stored, optionCode(QStringLiteral("kOSi")), "").isEmpty());
        EXPECT_FALSE(getPresetString(stored, optionCode(QStringLiteral("fPap")), "").isEmpty());

        // Saving under a factory preset's name makes a numbered user preset.
        editOption(w);
        saveAs(w, QStringLiteral("Dry Brush"));
        EXPECT_EQ(w.presetList(StyleOil).last().name, QStringLiteral("Dry Brush (1)"));
        window.reset();
    }
    PluginUI& w = make();
    EXPECT_EQ(namesOf(w.presetList(StyleOil), w.factoryCount(StyleOil)),
              (std::vector<std::string>{"My oil", "Dry Brush (1)"}));
    EXPECT_EQ(w.currentPreset(StyleOil), w.presetList(StyleOil).size() - 1);
    EXPECT_EQ(w.form().comboPresets->currentIndex(), w.presetList(StyleOil).size() - 1);
    EXPECT_EQ(w.form().comboPresets->currentText(), QStringLiteral("Dry Brush (1)"));
}

TEST_F(PresetsWindowTest, OverwritingAsksAndDeletingTheLastPresetShowsTheLastFactoryOne)
{
    PluginUI& w = make();
    int asked = 0;
    int answer = QDialogButtonBox::No;
    w.setQuestion([&](QWidget*, const QString& text, const QString& title) {
        ++asked;
        EXPECT_EQ(title, QStringLiteral("Warning"));
        EXPECT_FALSE(text.isEmpty());
        return answer;
    });
    editOption(w);
    saveAs(w, QStringLiteral("Mine"));
    const qint32 first = w.presetList(StyleOil).last().serial;
    editOption(w);
    saveAs(w, QStringLiteral("Mine"));
    EXPECT_EQ(asked, 1);
    // No: nothing saved, the name stays for editing.
    EXPECT_EQ(w.presetList(StyleOil).last().serial, first);
    EXPECT_TRUE(w.form().comboPresets->isEditable());
    EXPECT_TRUE(w.styleChanged(StyleOil));
    answer = QDialogButtonBox::Yes;
    w.my_savePreset_clicked();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(w.presetList(StyleOil).size(), w.factoryCount(StyleOil) + 1);
    EXPECT_NE(w.presetList(StyleOil).last().serial, first);

    // Deleting the only user preset shows the last factory preset.
    w.form().comboPresets->setCurrentIndex(w.presetList(StyleOil).size() - 1);
    w.my_deletePreset_clicked();
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(w.presetList(StyleOil).size(), w.factoryCount(StyleOil));
    EXPECT_EQ(w.form().comboPresets->currentIndex(), w.factoryCount(StyleOil) - 2);
    EXPECT_EQ(w.currentPreset(StyleOil), w.factoryCount(StyleOil) - 2);
    EXPECT_EQ(group("Oilstr").value(QStringLiteral("UserPresetCount")).toInt(), 0);
}

// Return in the name of an edit stores the preset, as the save button
// does; an empty name stores nothing and the naming goes on, as does a No
// to overwriting a user preset of that name.
TEST_F(PresetsWindowTest, ReturnInTheNameStoresThePreset)
{
    PluginUI& w = make();
    w.show();
    int asked = 0;
    w.setQuestion([&](QWidget*, const QString&, const QString&) {
        ++asked;
        return int(QDialogButtonBox::No);
    });
    const auto returnIn = [&](const QString& name) {
        QLineEdit* edit = w.form().comboPresets->lineEdit();
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::processEvents();
    };
    const int factory = w.factoryCount(StyleOil);
    editOption(w);
    returnIn(QStringLiteral("   "));
    EXPECT_EQ(w.presetList(StyleOil).size(), factory) << "an empty name";
    EXPECT_TRUE(w.form().comboPresets->isEditable());
    returnIn(QStringLiteral("By Return"));
    ASSERT_EQ(w.presetList(StyleOil).size(), factory + 1);
    EXPECT_EQ(w.presetList(StyleOil).last().name, QStringLiteral("By Return"));
    EXPECT_EQ(w.currentPreset(StyleOil), factory);
    EXPECT_FALSE(w.form().comboPresets->isEditable());
    EXPECT_EQ(group("Oilstr").value(QStringLiteral("UserPresetCount")).toInt(), 1);
    // The same name again: asked, No keeps the name for editing.
    editOption(w);
    returnIn(QStringLiteral("By Return"));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(w.form().comboPresets->isEditable());
    EXPECT_EQ(w.presetList(StyleOil).size(), factory + 1);
}

// Names and options through the preset store, whose one-line text form has
// no escapes: a name or option holding one of its separators is refused
// with words where it comes in (the name typed for Save, a preset of an
// imported file) instead of being listed and then lost at the next save;
// an edit not saved yet keeps its options without such a name. Every other
// text, markup and the separators' single characters too, is kept. What the
// window lists is what the next window finds.
TEST_F(PresetsWindowTest, TextsThePresetStoreCannotHoldAreRefusedWhereTheyComeIn)
{
    struct Row {
        QString text;
        bool storable;
    };
    const Row rows[] = {
        {QStringLiteral("Soft {;} strong"), false},   {QStringLiteral("Soft {=} strong"), false},
        {QStringLiteral("x;version=1.0;y"), false},   {QStringLiteral("a;b=c {x} {;"), true},
        {QString::fromUtf8("Caf\u00e9 & <b> \"q\""), true},
    };
    for (const Row& row : rows) {
        const std::string label = row.text.toStdString();
        const int factory = [&] {
            PluginUI& w = make();
            const int count = w.factoryCount(StyleOil);
            // Save under the name.
            editOption(w);
            testing::internal::CaptureStderr();
            saveAs(w, row.text);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(w.presetList(StyleOil).size(), count + (row.storable ? 1 : 0)) << label;
            EXPECT_EQ(said.find("A preset name cannot hold") != std::string::npos, !row.storable) << label << said;
            EXPECT_EQ(w.form().comboPresets->isEditable(), !row.storable) << label;

            // An edit not saved keeps its options, whatever its proposed name.
            editOption(w);
            w.form().comboPresets->lineEdit()->setText(row.text);
            w.saveStylePresets(StyleOil);
            PresetValues screen;
            EXPECT_TRUE(screen.fromString(group("Oilstr").value(QStringLiteral("UserScreenPreset")).toString()))
                << label;
            EXPECT_EQ(screen.name, row.storable ? row.text : QString()) << label;
            EXPECT_FALSE(getPresetString(screen, optionCode(QStringLiteral("kOSi")), "").isEmpty()) << label;

            // Import a file holding the text as a name and as an option.
            const QString file = dir.filePath(QStringLiteral("texts.canvora"));
            PresetValues signedOne = preset(QStringLiteral("Signed"), {{"kOSi", "5"}, {"kSap", "1"}});
            signedOne.values.append({optionCode(QStringLiteral("kSTB")), row.text});
            EXPECT_TRUE(writeFile(file, presetFile({preset(QStringLiteral("Plain"), {{"kOSi", "3"}}),
                                                    preset(row.text + QStringLiteral(" 2"), {{"kOSi", "4"}}),
                                                    signedOne},
                                                   StyleOil)));
            std::string told;
            {
                PresetsUI dialog(true, &w);
                EXPECT_TRUE(dialog.loadFile(file));
                testing::internal::CaptureStderr();
                w.importPresets(dialog);
                told = testing::internal::GetCapturedStderr();
            }
            EXPECT_EQ(told.find("These presets were not imported") != std::string::npos, !row.storable)
                << label << told;
            std::vector<std::string> want;
            if (row.storable)
                want = {label, "Plain", label + " 2", "Signed"};
            else
                want = {"Plain"};
            EXPECT_EQ(namesOf(w.presetList(StyleOil), count), want) << label;
            window.reset();
            return count;
        }();
        PluginUI& next = make();
        std::vector<std::string> kept = row.storable ? std::vector<std::string>{label, "Plain", label + " 2", "Signed"}
                                                     : std::vector<std::string>{"Plain"};
        EXPECT_EQ(namesOf(next.presetList(StyleOil), factory), kept) << label;
        window.reset();
        group("Oilstr").remove(QString());
    }
}

namespace {

// The decoration's texts that a preset holds, each holding a separator of
// the preset store's one-line form and holding the separators' single
// characters only: the signature's text and font, and the signature's,
// the canvas's and the frames' pictures as files (in the folder) named so.
struct DecorationRow {
    const char* what;
    std::function<QString&(PostArtOptions&)> field;
    QString text;
    bool storable;
};

std::vector<DecorationRow> decorationRows(const QTemporaryDir& dir)
{
    QImage mark(8, 6, QImage::Format_ARGB32);
    mark.fill(QColor(200, 30, 40));
    const QString odd = dir.filePath(QStringLiteral("mark {;} 1.png"));
    const QString plain = dir.filePath(QStringLiteral("mark {x} ;=.png"));
    EXPECT_TRUE(mark.save(odd, "PNG"));
    EXPECT_TRUE(mark.save(plain, "PNG"));
    const auto signText = [](PostArtOptions& o) -> QString& { return o.sign.text; };
    const auto signFont = [](PostArtOptions& o) -> QString& { return o.sign.fontFamily; };
    const auto signPicture = [](PostArtOptions& o) -> QString& {
        o.sign.useImage = true;
        return o.sign.imageUrl;
    };
    const auto canvas = [](PostArtOptions& o) -> QString& { return o.surf.url; };
    const auto classic = [](PostArtOptions& o) -> QString& { return o.frame.classic.textureUrl; };
    const auto objects = [](PostArtOptions& o) -> QString& { return o.frame.pattern.textureUrl; };
    const auto passePartout = [](PostArtOptions& o) -> QString& {
        return o.frame.passePartout.classicFrame.textureUrl;
    };
    const QString file = QStringLiteral("osfile://");
    return {
        {"text", signText, QStringLiteral("Jane {;} Doe"), false},
        {"text", signText, QStringLiteral("Jane {=} Doe"), false},
        {"text", signText, QStringLiteral("x;version=1.0;y"), false},
        {"text", signText, QStringLiteral("Jane; Doe = {x} {;"), true},
        {"font", signFont, QStringLiteral("No {;} Family"), false},
        {"font", signFont, QStringLiteral("No {x} Family"), true},
        {"signature picture", signPicture, file + odd, false},
        {"signature picture", signPicture, file + plain, true},
        {"canvas", canvas, file + odd, false},
        {"canvas", canvas, file + plain, true},
        {"classic frame", classic, file + odd, false},
        {"classic frame", classic, file + plain, true},
        {"objects frame", objects, file + odd, false},
        {"objects frame", objects, file + plain, true},
        {"passe-partout frame", passePartout, file + odd, false},
        {"passe-partout frame", passePartout, file + plain, true},
    };
}

// The options with the row's text, the signature, canvas and frame on.
PostArtOptions withDecorationText(PostArtOptions o, const DecorationRow& row)
{
    o.sign.use = o.surf.use = o.frame.enabled = true;
    row.field(o) = row.text;
    return o;
}

// An option edit in the window, and the row's text in its Decoration tab:
// whether the tab shows it.
bool editWithDecorationText(PluginUI& w, const DecorationRow& row)
{
    w.my_optionValueChanged();
    PostArtOptions o;
    w.form().postArtPanel->getOptions(o);
    w.form().postArtPanel->setOptions(withDecorationText(o, row));
    PostArtOptions shown;
    w.form().postArtPanel->getOptions(shown);
    return row.field(shown) == row.text;
}

} // namespace

// A decoration text holding a separator of the preset store's one-line form
// (the signature's text or font, a picture file named so) was left out of
// the preset the window saved, which then gave the option's default (the
// product's name for the text) without a word: Save refuses the preset in
// words and the edit stays. Texts with the separators' single characters
// save and come back from the preset as shown.
TEST_F(PresetsWindowTest, DecorationTextsThePresetStoreCannotHoldRefuseTheSave)
{
    for (const DecorationRow& row : decorationRows(dir)) {
        const std::string label = std::string(row.what) + ": " + row.text.toStdString();
        PluginUI& w = make();
        const int count = w.factoryCount(StyleOil);
        ASSERT_TRUE(editWithDecorationText(w, row)) << label << ": the panel shows it";

        testing::internal::CaptureStderr();
        saveAs(w, QStringLiteral("Decorated"));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("The preset cannot be saved") != std::string::npos, !row.storable) << label << said;
        EXPECT_EQ(w.presetList(StyleOil).size(), count + (row.storable ? 1 : 0)) << label;
        EXPECT_EQ(w.form().comboPresets->isEditable(), !row.storable) << label;
        if (row.storable) {
            // The preset the next window lists gives the text back.
            window.reset();
            PluginUI& next = make();
            ASSERT_EQ(next.presetList(StyleOil).size(), count + 1) << label;
            PostArtOptions fromPreset;
            PostArtPage::presetOptions(next.presetList(StyleOil).last(), fromPreset);
            EXPECT_EQ(row.field(fromPreset), row.text) << label;
        }
        window.reset();
        group("Oilstr").remove(QString());
    }
}

// An edit not saved whose decoration text the preset store's one-line form
// cannot hold was stored without it when the window went, and the next
// window showed the option's default (the product's name for the text, the
// default picture) without a word. Every way the window goes keeps it: the
// window closed or quit from the menu, closed on another style, the host's
// OK of options holding it, and the host's Cancel of other options over an
// edit the last window left. The next window shows the edit with the text,
// and the edit's one-line form still reads, holding every text it can.
TEST_F(PresetsWindowTest, AnEditsDecorationTextsOutsideThePresetFormOutliveTheWindow)
{
    const auto editedAndClosed = [this](const DecorationRow& row, const std::function<void(PluginUI&)>& leave) {
        PluginUI& w = make();
        EXPECT_TRUE(editWithDecorationText(w, row)) << "the panel shows it";
        leave(w);
        window.reset();
    };
    struct Path {
        const char* what;
        std::function<void(const DecorationRow&)> run;
    };
    const Path paths[] = {
        {"closed", [&](const DecorationRow& row) { editedAndClosed(row, [](PluginUI& w) { w.close(); }); }},
        {"quit from the menu",
         [&](const DecorationRow& row) {
             editedAndClosed(row, [](PluginUI& w) { w.actions().quitItem()->trigger(); });
         }},
        {"closed on another style",
         [&](const DecorationRow& row) {
             editedAndClosed(row, [](PluginUI& w) {
                 w.activateStyle(w.form().modeCombo->findData(StyleComics));
                 ASSERT_EQ(w.mode(), StyleComics);
                 w.close();
             });
         }},
        {"the host's OK",
         [&](const DecorationRow& row) {
             FilterParameters handed = hostsChoiceOfTheStyle(StyleOil);
             handed.postArt = withDecorationText(handed.postArt, row);
             PluginUI& w = make();
             w.applyParameters(StyleOil, handed);
             ASSERT_TRUE(w.styleChanged(StyleOil));
             opened();
             w.saveChanges();
             ASSERT_EQ(result, 0);
             window.reset();
             result = 12345;
         }},
        {"the host's Cancel over the last window's edit",
         [&](const DecorationRow& row) {
             editedAndClosed(row, [](PluginUI& w) { w.close(); });
             FilterParameters handed = hostsChoiceOfTheStyle(StyleOil);
             handed.postArt.sign.use = true;
             handed.postArt.sign.text = QStringLiteral("The host's");
             PluginUI& w = make();
             w.applyParameters(StyleOil, handed);
             ASSERT_TRUE(w.styleChanged(StyleOil));
             w.close();
             window.reset();
         }},
    };
    const std::vector<DecorationRow> rows = decorationRows(dir);
    for (const Path& path : paths)
        for (const DecorationRow& row : rows) {
            SCOPED_TRACE(std::string(path.what) + ", " + row.what + ": " + row.text.toStdString());
            windowApplication().settingsGroup(QString()).remove(QString());
            path.run(row);
            PresetValues stored;
            EXPECT_TRUE(stored.fromString(group("Oilstr").value(QStringLiteral("UserScreenPreset")).toString()));
            PostArtOptions fromForm;
            PostArtPage::presetOptions(stored, fromForm);
            EXPECT_EQ(row.field(fromForm) == row.text, row.storable) << "the one-line form";

            PluginUI& next = make();
            next.activateStyle(next.form().modeCombo->findData(StyleOil));
            EXPECT_TRUE(next.styleChanged(StyleOil));
            PostArtOptions shown;
            next.form().postArtPanel->getOptions(shown);
            EXPECT_EQ(row.field(shown).toStdString(), row.text.toStdString());
            window.reset();
        }
}

// A stored preset that cannot be read is skipped alone; a current preset
// beyond the list is Default.
TEST_F(PresetsWindowTest, StoredPresetsThatCannotBeReadAreSkippedAlone)
{
    SettingsGroupRW g = group("Poster");
    g.setValue(QStringLiteral("UserPresetCount"), 5);
    for (int k = 1; k <= 5; ++k)
        g.setValue(QStringLiteral("Preset%1").arg(k), k == 3 ? QStringLiteral("garbage")
                                                             : preset(QStringLiteral("P%1").arg(k), {}).toString());
    g.setValue(QStringLiteral("UserCurrentPreset"), 99);
    PluginUI& w = make();
    EXPECT_EQ(namesOf(w.presetList(StyleComics), w.factoryCount(StyleComics)),
              (std::vector<std::string>{"P1", "P2", "P4", "P5"}));
    EXPECT_EQ(w.currentPreset(StyleComics), 0);
}

// The stored count of user presets bounds which "Preset%1" keys are read,
// whatever number it holds: the largest a damaged store can hold reads the
// presets stored and no more (and costs no lookup per number), a smaller one
// leaves out those above it, none or a negative one reads none. Only the
// keys' own spelling counts ("Preset01" is no preset's key).
TEST_F(PresetsWindowTest, TheStoredCountOfPresetsBoundsTheKeysRead)
{
    struct Row {
        int count;
        std::vector<std::string> names;
    };
    const Row rows[] = {
        {INT32_MAX, {"P1", "P2", "P7"}}, {INT32_MAX - 1, {"P1", "P2", "P7"}}, {7, {"P1", "P2", "P7"}},
        {6, {"P1", "P2"}},               {1, {"P1"}},                         {0, {}},
        {-5, {}},                        {INT32_MIN, {}},
    };
    for (const Row& row : rows) {
        SettingsGroupRW g = group("Watercolor");
        g.remove(QString());
        g.setValue(QStringLiteral("UserPresetCount"), row.count);
        for (int k : {7, 1, 2})
            g.setValue(QStringLiteral("Preset%1").arg(k), preset(QStringLiteral("P%1").arg(k), {}).toString());
        g.setValue(QStringLiteral("Preset01"), preset(QStringLiteral("P01"), {}).toString());
        PluginUI& w = make();
        EXPECT_EQ(namesOf(w.presetList(StyleWatercolor), w.factoryCount(StyleWatercolor)), row.names) << row.count;
        window.reset();
    }
}

TEST_F(PresetsWindowTest, ImportingReadsTheWholeFileFirstAndMergesByName)
{
    PluginUI& w = make();
    w.setQuestion([](QWidget*, const QString&, const QString&) { return int(QDialogButtonBox::Yes); });
    editOption(w);
    saveAs(w, QStringLiteral("Mine"));
    const int factory = w.factoryCount(StyleOil);

    // A damaged file: the reader's error, nothing taken.
    const QString damaged = dir.filePath(QStringLiteral("damaged.canvora"));
    QByteArray bytes = presetFile({preset(QStringLiteral("A"), {{"kOSi", "5"}})}, StyleOil);
    ASSERT_TRUE(writeFile(damaged, bytes.left(bytes.size() - 30)));
    {
        PresetsUI dialog(true, &w);
        dialog.presets().append(preset(QStringLiteral("kept"), {}));
        EXPECT_FALSE(dialog.loadFile(damaged));
        EXPECT_EQ(dialog.presets().size(), 1);
        EXPECT_FALSE(dialog.loadFile(dir.filePath(QStringLiteral("missing.canvora"))));
        EXPECT_FALSE(dialog.loadFile(QString()));
    }
    EXPECT_EQ(namesOf(w.presetList(StyleOil), factory), std::vector<std::string>{"Mine"});

    // Rename and Add: a name in use gets a number, a factory name too; two
    // presets of one new name both come in under it; disk pictures are not
    // taken, library entries are.
    const QString file = dir.filePath(QStringLiteral("oil.canvora"));
    ASSERT_TRUE(writeFile(file, presetFile({preset(QStringLiteral("Mine"), {{"kOSi", "3"}}),
                                            preset(QStringLiteral("Dry Brush"), {{"kOSi", "4"}}),
                                            preset(QStringLiteral("New"), {{"kOSi", "5"},
                                                                           {"kFap", "1"},
                                                                           {"kFzp", "0"},
                                                                           {"kFfn", "/etc/passwd"},
                                                                           {"fPap", "1"},
                                                                           {"fCTe", "osfile:///etc/shadow"},
                                                                           {"fOTe", "zipframe://2-Pattern/6-Stars/001.png"}}),
                                            preset(QStringLiteral("New"), {{"kOSi", "6"}})},
                                           StyleOil)));
    {
        PresetsUI dialog(true, &w);
        ASSERT_TRUE(dialog.loadFile(file));
        EXPECT_EQ(dialog.style(), StyleOil);
        EXPECT_EQ(dialog.styleLabel()->text(), QStringLiteral("Oil"));
        ASSERT_EQ(dialog.presetList()->count(), 4);
        EXPECT_TRUE(dialog.okButton()->isEnabled());
        w.importPresets(dialog);
    }
    const QList<PresetValues>& list = w.presetList(StyleOil);
    EXPECT_EQ(namesOf(list, factory), (std::vector<std::string>{"Mine", "Mine (1)", "Dry Brush (1)", "New", "New"}));
    EXPECT_EQ(w.currentPreset(StyleOil), list.size() - 1);
    const PresetValues& imported = list[factory + 3];
    EXPECT_EQ(getPresetString(imported, optionCode(QStringLiteral("kFfn")), "?"), QString());
    EXPECT_EQ(getPresetString(imported, optionCode(QStringLiteral("fCTe")), "?"), QString());
    EXPECT_EQ(getPresetString(imported, optionCode(QStringLiteral("fOTe")), "?"),
              QStringLiteral("zipframe://2-Pattern/6-Stars/001.png"));
    EXPECT_EQ(group("Oilstr").value(QStringLiteral("UserPresetCount")).toInt(), 5);

    // Replace, with only the second item checked, and delete-all off.
    {
        PresetsUI dialog(true, &w);
        ASSERT_TRUE(dialog.loadFile(file));
        dialog.replaceButton()->setChecked(true);
        for (int i : {0, 2, 3})
            dialog.presetList()->item(i)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(dialog.selectAll()->checkState(), Qt::PartiallyChecked);
        w.importPresets(dialog);
    }
    // A factory name is renamed even with Replace.
    EXPECT_EQ(namesOf(w.presetList(StyleOil), factory),
              (std::vector<std::string>{"Mine", "Mine (1)", "Dry Brush (1)", "New", "New", "Dry Brush (2)"}));

    // Replace of user presets, after deleting all.
    {
        PresetsUI dialog(true, &w);
        ASSERT_TRUE(dialog.loadFile(file));
        dialog.replaceButton()->setChecked(true);
        dialog.deleteAll()->setChecked(true);
        w.importPresets(dialog);
    }
    EXPECT_EQ(namesOf(w.presetList(StyleOil), factory),
              (std::vector<std::string>{"Mine", "Dry Brush (1)", "New", "New"}));
}

// "Delete all before import" goes with an import: where every checked
// preset of the file is refused (a name the store cannot hold), the user's
// presets stay in the list and in the store, and the panel keeps the edit
// it shows (the last preset was chosen over it); where one is taken, the
// user's presets make way for it.
TEST_F(PresetsWindowTest, DeleteAllBeforeImportGoesWithAPresetTakenAlone)
{
    struct Row {
        const char* name;
        QList<PresetValues> file;
        std::vector<std::string> listed;
    };
    const std::vector<Row> rows = {
        {"every preset refused", {preset(QStringLiteral("Soft {;} strong"), {{"kOSi", "4"}})}, {"Mine"}},
        {"one preset taken",
         {preset(QStringLiteral("Soft {;} strong"), {{"kOSi", "4"}}), preset(QStringLiteral("Plain"), {{"kOSi", "3"}})},
         {"Plain"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        group("Oilstr").remove(QString());
        PluginUI& w = make();
        const int factory = w.factoryCount(StyleOil);
        editOption(w);
        saveAs(w, QStringLiteral("Mine"));
        editOption(w);
        ASSERT_TRUE(w.form().comboPresets->isEditable());
        const QString file = dir.filePath(QStringLiteral("refused.canvora"));
        ASSERT_TRUE(writeFile(file, presetFile(row.file, StyleOil)));
        {
            PresetsUI dialog(true, &w);
            ASSERT_TRUE(dialog.loadFile(file));
            dialog.deleteAll()->setChecked(true);
            testing::internal::CaptureStderr();
            w.importPresets(dialog);
            const std::string told = testing::internal::GetCapturedStderr();
            EXPECT_NE(told.find("These presets were not imported"), std::string::npos) << told;
        }
        EXPECT_EQ(namesOf(w.presetList(StyleOil), factory), row.listed);
        const bool taken = row.listed != std::vector<std::string>{"Mine"};
        EXPECT_EQ(w.form().comboPresets->isEditable(), !taken) << "the panel's edit";
        // A save afterwards stores the list as the window shows it.
        w.saveStylePresets(StyleOil);
        window.reset();
        PluginUI& next = make();
        EXPECT_EQ(namesOf(next.presetList(StyleOil), factory), row.listed);
        window.reset();
    }
    group("Oilstr").remove(QString());
}

TEST_F(PresetsWindowTest, AFileOfAnotherStyleSwitchesTheWindow)
{
    PluginUI& w = make();
    const QString file = dir.filePath(QStringLiteral("stencil.canvora"));
    ASSERT_TRUE(writeFile(file, presetFile({preset(QStringLiteral("S"), {{"kSBl", "7"}})}, StyleStencil)));
    PresetsUI dialog(true, &w);
    ASSERT_TRUE(dialog.loadFile(file));
    w.importPresets(dialog);
    EXPECT_EQ(w.mode(), StyleStencil);
    EXPECT_EQ(w.form().modeCombo->currentData().toInt(), StyleStencil);
    EXPECT_EQ(namesOf(w.presetList(StyleStencil), w.factoryCount(StyleStencil)), std::vector<std::string>{"S"});
    EXPECT_EQ(w.form().comboPresets->currentText(), QStringLiteral("S"));
}

// The import dialog lists a file whose name is no UTF-8 ("caf\xe9.canvora"
// from an older disk) beside one named in UTF-8, and the one chosen opens:
// Qt's dialog matched its "*.canvora" against the name's invalid UTF-16
// and listed no such file.
TEST_F(PresetsWindowTest, TheImportDialogListsAndOpensAFileNamedInLatin1)
{
    PluginUI& w = make();
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray file = presetFile({preset(QStringLiteral("From Latin-1"), {{"kOSi", "5"}})}, StyleOil);
    for (const char* name : {"/caf\xe9.canvora", "/plain.canvora", "/notes.txt"})
        std::ofstream(std::string(folder.constData()) + name, std::ios::binary).write(file.constData(), file.size());
    const QString latin1 = QFile::decodeName(folder + "/caf\xe9.canvora");
    Pelor::WindowSupport::storeWindowSetting(QStringLiteral("presetsFilePath"), dir.path());
    std::set<QString> listed;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no file dialog";
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        auto* files = dialog->findChild<QFileSystemModel*>();
        if (view && files) {
            // The folder is read in the model's own thread: each batch of
            // names it finds comes as an event.
            QSignalSpy loaded(files, &QFileSystemModel::directoryLoaded);
            const QAbstractItemModel* shown = view->model();
            while (shown->rowCount(view->rootIndex()) < 2 && loaded.wait(20000)) {
            }
            // The user clicks the name listed, then Open.
            for (int r = 0; r < shown->rowCount(view->rootIndex()); ++r) {
                const QModelIndex index = shown->index(r, 0, view->rootIndex());
                listed.insert(index.data().toString());
                if (index.data().toString() == QFileInfo(latin1).fileName())
                    view->setCurrentIndex(index);
            }
        } else {
            ADD_FAILURE() << "no list of files in the dialog";
        }
        QMetaObject::invokeMethod(dialog, "accept");
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog took no file of " << dialog->selectedFiles().join(QStringLiteral("|")).toStdString();
            dialog->reject();
        }
    });
    const QString chosen = PresetsUI::chooseImportFile(&w);
    EXPECT_EQ(listed, (std::set<QString>{QFileInfo(latin1).fileName(), QStringLiteral("plain.canvora")}));
    ASSERT_EQ(QFile::encodeName(chosen), folder + "/caf\xe9.canvora");
    PresetsUI dialog(true, &w);
    ASSERT_TRUE(dialog.loadFile(chosen));
    ASSERT_EQ(dialog.presets().size(), 1);
    EXPECT_EQ(dialog.presets()[0].name, QStringLiteral("From Latin-1"));
}

// A name from a file is one line of the import list, its controls in a
// visible form (a line feed took two lines), and is taken as it is.
TEST_F(PresetsWindowTest, TheImportListShowsANamesControlsVisibly)
{
    PluginUI& w = make();
    const QString file = dir.filePath(QStringLiteral("lines.canvora"));
    ASSERT_TRUE(writeFile(file, presetFile({preset(QStringLiteral("two\nlines"), {{"kOSi", "5"}})}, StyleOil)));
    PresetsUI dialog(true, &w);
    ASSERT_TRUE(dialog.loadFile(file));
    ASSERT_EQ(dialog.presetList()->count(), 1);
    EXPECT_EQ(dialog.presetList()->item(0)->text(), QStringLiteral("two\\nlines"));
    ASSERT_EQ(dialog.presets().size(), 1);
    EXPECT_EQ(dialog.presets()[0].name, QStringLiteral("two\nlines"));
}

TEST_F(PresetsWindowTest, ExportWritesTheCheckedPresetsThatAnOutsideParserReads)
{
    PresetsUI dialog(false);
    dialog.setStyle(StylePenInk);
    dialog.presets() = {preset(QStringLiteral("Ink & <lines>"), {{"kLTh", "4"}, {"kLFo", "RGB(1/2/3)"}}),
                        preset(QStringLiteral("Skipped"), {{"kLTh", "5"}}),
                        preset(QString::fromUtf8("Füller"), {{"kLTh", "6"}, {"kSap", "1"}, {"kSTB", "Signé"}})};
    dialog.fillPresetList();
    dialog.presetList()->item(1)->setCheckState(Qt::Unchecked);
    const QString path = dir.filePath(QStringLiteral("out.canvora"));
    ASSERT_TRUE(dialog.saveFile(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const PythonRun run = runPython(QStringLiteral(R"(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.stdin.buffer).getroot()
print(root.tag, root.get("version"), root.get("useStyle"))
for p in root:
    print("preset", p.get("name"))
    for g in p:
        print(" ", g.tag, g.get("id"), " ".join(o.get("id") + "=" + o.get("value") for o in g))
)"),
                                    f.readAll(), {});
    if (!run.skipReason.isEmpty())
        GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(QString::fromUtf8(run.output).toStdString(),
              "preset_list 1.0 Pen & Ink\n"
              "preset Ink & <lines>\n"
              "  outline_option 3 kLTh=4 kLFo=RGB(1/2/3)\n"
              "preset F\xc3\xbcller\n"
              "  outline_option 3 kLTh=6\n"
              "  artsign_option 12 kSap=yes kSTB=Sign\xc3\xa9\n");

    // A file that cannot be replaced leaves no partial file and tells so.
    const QString blocked = dir.filePath(QStringLiteral("no/such/folder/x.canvora"));
    EXPECT_FALSE(dialog.saveFile(blocked));
    EXPECT_FALSE(QFile::exists(blocked));

    // A checked preset holding what XML cannot carry: the file stays as it
    // was, and the words name the preset and its option.
    dialog.presets()[1].values.append({optionCode(QStringLiteral("kLFo")), QStringLiteral("RGB(1/2/3)\x01")});
    dialog.fillPresetList();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(dialog.saveFile(path));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("The preset \"Skipped\" cannot be written: its option kLFo holds characters"), std::string::npos)
        << said;
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_TRUE(again.readAll().contains("Ink &amp; &lt;lines&gt;")) << "the earlier export is kept";
}

// The export button of a style without presets of the user's says so
// instead of opening an empty list.
TEST_F(PresetsWindowTest, ExportingWithoutUserPresetsSaysSo)
{
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StylePenInk));
    ASSERT_EQ(w.presetList(StylePenInk).size(), w.factoryCount(StylePenInk));
    testing::internal::CaptureStderr();
    w.my_btnSavePresets_clicked();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Pen & Ink has no presets of your own to export"), std::string::npos) << said;
}

TEST_F(PresetsWindowTest, TheSelectAllBoxAndTheOkButton)
{
    PresetsUI dialog(false);
    dialog.fillPresetList();
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    dialog.presets() = {preset(QStringLiteral("a"), {}), preset(QStringLiteral("b"), {})};
    dialog.fillPresetList();
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    EXPECT_EQ(dialog.selectAll()->checkState(), Qt::Checked);
    for (int i = 0; i < 2; ++i)
        dialog.presetList()->item(i)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    EXPECT_EQ(dialog.selectAll()->checkState(), Qt::Unchecked);
    dialog.presetList()->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(dialog.selectAll()->checkState(), Qt::PartiallyChecked);
    // Clicking the partly checked box checks every item.
    dialog.on_ckGlobal_clicked();
    EXPECT_EQ(dialog.selectAll()->checkState(), Qt::Checked);
    EXPECT_TRUE(dialog.isChecked(0) && dialog.isChecked(1));
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    EXPECT_EQ(PresetsUI::styleName(9), QStringLiteral("Unknown"));
}

// The preview thread keeps a pointer to the post-processing tab's preview
// engine from the window's construction on: opening the texture library
// afterwards must not replace that engine (a canvas preview then read a
// freed engine).
// A preset file in UTF-16 of either byte order with CR LF line ends reads
// as its UTF-8 form (a text-mode read dropped each byte 13: a name holding
// U+010D, and every unit after a carriage return, came out as others).
TEST_F(PresetsWindowTest, AUtf16PresetFileReadsAsItsUtf8Form)
{
    PluginUI& w = make();
    const QString names[] = {QString::fromUtf8("Mo\u010D \u0D2D"), QStringLiteral("Plain")};
    const QByteArray utf8 =
        presetFile({preset(names[0], {{"kOSi", "5"}}), preset(names[1], {{"kOSi", "4"}})}, StyleOil);
    QString text = QString::fromUtf8(utf8);
    ASSERT_TRUE(text.contains(QLatin1String("encoding=\"UTF-8\"")));
    text.replace(QLatin1String("encoding=\"UTF-8\""), QLatin1String("encoding=\"UTF-16\""))
        .replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    const std::pair<const char*, QByteArray> forms[] = {
        {"UTF-8", utf8},
        {"UTF-16LE, CR LF", Pelor::Test::utf16WithMark(text, true)},
        {"UTF-16BE, CR LF", Pelor::Test::utf16WithMark(text, false)}};
    for (const auto& [label, bytes] : forms) {
        SCOPED_TRACE(label);
        const QString file = dir.filePath(QStringLiteral("encoded.canvora"));
        ASSERT_TRUE(writeFile(file, bytes));
        PresetsUI dialog(true, &w);
        ASSERT_TRUE(dialog.loadFile(file, true));
        ASSERT_EQ(dialog.presets().size(), 2);
        EXPECT_EQ(dialog.presets()[0].name, names[0]);
        EXPECT_EQ(dialog.presets()[1].name, names[1]);
        EXPECT_EQ(getPresetString(dialog.presets()[0], optionCode(QStringLiteral("kOSi")), "?"), QStringLiteral("5"));
    }
}

TEST_F(PresetsWindowTest, OpeningTheTextureLibraryKeepsThePreviewEngine)
{
    PostArtPage page;
    PostArtEngine* before = &page.previewEngine();
    Pelor::ZipModelTree* library = before->library;
    page.openTextureLibrary(dir.filePath(QStringLiteral("no-library.zip")));
    EXPECT_EQ(&page.previewEngine(), before);
    EXPECT_EQ(page.previewEngine().library, library);
}

TEST(PresetThumbnailSizes, SourceAndPopup)
{
    const struct {
        int w, h;
        int side;
        QSize display; // of the source the side gives
    } cases[] = {
        {3000, 2000, 919, {453, 302}}, // a source of 919 x 613
        {600, 400, 750, {453, 302}},   // used at full size
        {2000, 100, 3354, {1655, 83}}, // area below the limit: full size
        {4000, 3000, 866, {427, 321}},
        {300, 200, 750, {300, 200}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Thumbnails::sourceSide(c.w, c.h), c.side) << c.w << "x" << c.h;
        const ISize source = DataStorage::thumbnailSize(ISize(c.w, c.h), c.side);
        EXPECT_EQ(Thumbnails::displaySize(source.w, source.h), c.display) << c.w << "x" << c.h;
    }
    // The source of a real plane: its size and the display size.
    QSize display;
    const QImage source = Thumbnails::makeSource(samplePhoto(120), display);
    ASSERT_FALSE(source.isNull());
    EXPECT_EQ(source.size(), QSize(120, 80));
    EXPECT_EQ(source.format(), QImage::Format_ARGB32);
    EXPECT_EQ(display, QSize(120, 80));
    EXPECT_TRUE(Thumbnails::makeSource(DataStorage::PixelPlane(), display).isNull());
    EXPECT_EQ(display, QSize(-1, -1));
}

TEST(PresetThumbnailJob, PaintsThePresetOnTheSource)
{
    QSize display;
    const QImage source = Thumbnails::makeSource(samplePhoto(96), display);
    DataStorage::ProgressData progress;
    Thumbnails::CalcItem item;
    item.preset = preset(QStringLiteral("thick"), {{"kLTh", "9"}});
    item.preset.serial = 7;
    const Thumbnails::CalcItemFn fn(StylePenInk, source, ISize(960, 640), &progress, false, nullptr);
    const Thumbnails::CalcItem done = fn(item);
    ASSERT_FALSE(done.image.isNull());
    EXPECT_EQ(done.image.size(), source.size());
    EXPECT_EQ(done.preset.serial, 7);
    EXPECT_NE(done.image.convertToFormat(QImage::Format_ARGB32), source);
    // Two presets give two pictures.
    item.preset = preset(QStringLiteral("thin"), {{"kLTh", "1"}});
    EXPECT_NE(fn(item).image, done.image);

    // No source, or a cancelled batch: no picture.
    const Thumbnails::CalcItemFn empty(StylePenInk, QImage(), ISize(), &progress, false, nullptr);
    EXPECT_TRUE(empty(item).image.isNull());
    progress.setCanceled(true);
    EXPECT_TRUE(fn(item).image.isNull());
}

// A job of the thumbnails' pool lets nothing out, whatever the painting
// throws: the preset gets no thumbnail and the log tells why in the words
// failures are told in everywhere (a want of memory as "not enough
// memory", an exception without words by its type). The failures come
// from the progress record's steps, which every style takes.
TEST(PresetThumbnailJob, AnyFailureOfThePaintingLeavesThePresetWithoutAThumbnail)
{
    struct FailingProgress : DataStorage::ProgressData {
        void step() override { fail(); }
        void stepBy(int) override { fail(); }
        std::function<void()> fail;
    };
    struct Case {
        const char* what;
        std::function<void()> fail;
        QString words;
    } cases[] = {
        {"a runtime error", [] { throw std::runtime_error("the pen broke"); }, "the pen broke"},
        {"a want of memory", [] { throw Pelor::OutOfMemory(2048); }, "not enough memory (2,048 bytes asked for)"},
        {"a bare bad_alloc", [] { throw std::bad_alloc(); }, "not enough memory"},
        {"a C string", [] { throw "no ink"; }, "no ink"},
        {"an int", [] { throw 7; }, "an exception of type int"},
    };
    QSize display;
    const QImage source = Thumbnails::makeSource(samplePhoto(96), display);
    Thumbnails::CalcItem item;
    item.preset = preset(QStringLiteral("thick"), {{"kLTh", "9"}});
    const WindowTraces traces;
    for (const Case& c : cases) {
        FailingProgress progress;
        progress.fail = c.fail;
        const Thumbnails::CalcItemFn fn(StylePenInk, source, ISize(960, 640), &progress, false, nullptr);
        LogCapture log;
        Thumbnails::CalcItem done;
        EXPECT_NO_THROW(done = fn(item)) << c.what;
        EXPECT_TRUE(done.image.isNull()) << c.what;
        EXPECT_TRUE(log.hasWarning(QStringLiteral("CalcItem: %1\n").arg(c.words)))
            << c.what << ": " << log.warnings().join('|').toStdString();
    }
}

// The window paints every preset of the shown style once the image is
// there, and again for another style. The tests open no texture library:
// presets whose finishing steps need its pictures get no thumbnail, the
// others all do.
TEST_F(PresetsWindowTest, ThumbnailsOfTheShownStyle)
{
    PluginUI& w = make();
    EXPECT_EQ(w.thumbnailSize(), QSize(-1, -1));
    opened();
    EXPECT_EQ(w.thumbnailSize(), QSize(120, 80));
    const auto needsLibrary = [](const PresetValues& p) {
        PostArtOptions o;
        PostArtReadPreset(p, o);
        const FrameOptions& f = o.frame;
        return o.surf.use ||
               (f.enabled && (f.type == Classic || f.type == Objects ||
                              (f.type == Partout && f.passePartout.addClassicFrame)));
    };
    int painted = 0;
    const auto paintable = [&] {
        int n = 0;
        for (const PresetValues& p : w.presetList(w.mode()))
            n += !p.name.isEmpty() && !needsLibrary(p) ? 1 : 0;
        return n;
    };
    const auto allPainted = [&] {
        const PelorComboBox* combo = w.form().comboPresets;
        const QList<PresetValues>& list = w.presetList(w.mode());
        painted = 0;
        for (int i = 0; i < combo->count() && i < list.size(); ++i) {
            const bool has = combo->itemData(i, Qt::UserRole + 1).userType() == QMetaType::QImage;
            painted += has ? 1 : 0;
            if (!list[i].name.isEmpty() && !has && !needsLibrary(list[i]))
                return false;
        }
        return !w.thumbnailsRunning();
    };
    ASSERT_TRUE(waitFor(allPainted));
    EXPECT_EQ(painted, paintable());
    EXPECT_EQ(painted, 10); // Default and 9 of the 12 oil presets
    // "Bright Effect" blends the photograph and draws a vignette: no library needed.
    const QImage bright = w.form().comboPresets->itemData(1, Qt::UserRole + 1).value<QImage>();
    EXPECT_EQ(w.presetList(StyleOil)[1].name, QStringLiteral("Bright Effect"));
    EXPECT_EQ(bright.size(), QSize(120, 80));
    w.form().modeCombo->setCurrentIndex(w.form().modeCombo->findData(StyleStencil));
    w.activateStyle(w.form().modeCombo->currentIndex());
    EXPECT_TRUE(waitFor(allPainted));
    EXPECT_EQ(painted, paintable());
    EXPECT_EQ(w.form().comboPresets->count(), w.presetList(StyleStencil).size());
}

// A style switch never waits for thumbnails: they paint behind it. The
// thumbnail job's threads are held by the test, so that no thumbnail can
// even begin: switches to points, to stencil and back to points all return
// while their batches wait, each stopping the one before. Let go, only the
// last batch reaches the list (one "Rendered at" line per item, none of the
// stopped ones: their pictures are dropped, never shown in a later list),
// and each thumbnail is the points painting of its preset, as the map
// function paints it alone.
TEST_F(PresetsWindowTest, AStyleSwitchReturnsWhileItsThumbnailsWaitAndOnlyTheLastBatchLands)
{
    PluginUI& w = opened();
    ASSERT_TRUE(waitFor([&] { return !w.thumbnailsRunning(); }));
    QThreadPool& threads = w.thumbnailJob().threads();
    const int count = threads.maxThreadCount();
    QSemaphore letGo;
    std::atomic<int> holding{0};
    for (int k = 0; k < count; ++k)
        threads.start([&] {
            ++holding;
            letGo.tryAcquire(1, kEventWaitMs);
        });
    ASSERT_TRUE(waitFor([&] { return holding.load() == count; }));

    const WindowTraces traces;
    LogCapture log;
    const PelorComboBox* combo = w.form().comboPresets;
    const auto thumbnails = [&] {
        int n = 0;
        for (int i = 0; i < combo->count(); ++i)
            n += combo->itemData(i, Qt::UserRole + 1).userType() == QMetaType::QImage ? 1 : 0;
        return n;
    };
    for (int mode : {StylePoints, StyleStencil, StylePoints}) {
        w.form().modeCombo->setCurrentIndex(w.form().modeCombo->findData(mode));
        w.activateStyle(w.form().modeCombo->currentIndex());
        EXPECT_EQ(w.mode(), mode);
        EXPECT_EQ(w.form().tabWidget->widget(0), w.form().stylePage(mode));
        EXPECT_TRUE(w.thumbnailsRunning()) << mode;
        EXPECT_EQ(thumbnails(), 0) << mode;
    }
    EXPECT_EQ(log.count(QStringLiteral("Preview Render started")), 3);
    EXPECT_EQ(log.count(QStringLiteral("Rendered at")), 0) << "a thumbnail came before the threads were let go";

    letGo.release(count);
    ASSERT_TRUE(waitFor([&] { return !w.thumbnailsRunning(); }));
    QCoreApplication::processEvents();
    const QList<PresetValues>& list = w.presetList(StylePoints);
    int items = 0;
    for (const PresetValues& p : list)
        items += p.serial > 0 ? 1 : 0;
    EXPECT_EQ(log.count(QStringLiteral("Rendered at")), items);
    EXPECT_EQ(log.count(QStringLiteral("idx: -1")), 0) << "a result of another style's batch";

    DataStorage::ProgressData progress;
    const Thumbnails::CalcItemFn alone(StylePoints, w.thumbnailSource(), w.data().sourcePyramid.size(), &progress,
                                       true, w.form().postArtPanel->previewEngine().library);
    int compared = 0;
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].serial <= 0)
            continue;
        Thumbnails::CalcItem item;
        item.preset = list[i];
        const QImage expected = alone(item).image;
        const QVariant shown = combo->itemData(i, Qt::UserRole + 1);
        if (expected.isNull()) {
            EXPECT_FALSE(shown.isValid()) << list[i].name.toStdString();
            continue;
        }
        ASSERT_EQ(shown.userType(), QMetaType::QImage) << list[i].name.toStdString();
        EXPECT_EQ(shown.value<QImage>(), expected) << list[i].name.toStdString();
        ++compared;
    }
    EXPECT_GT(compared, 3);
}

// The export on a disk that fills up: refused, with no file left and an old
// one kept.
TEST_F(PresetsWindowTest, AFullDiskFailsTheExportWhole)
{
    PresetsUI dialog(false);
    dialog.setStyle(StylePenInk);
    for (int i = 0; i < 40; ++i)
        dialog.presets().append(preset(QStringLiteral("Ink %1").arg(i), {{"kLTh", "4"}, {"kLFo", "RGB(1/2/3)"}}));
    dialog.fillPresetList();
    Pelor::Test::expectFullDiskWritesFailWhole(dir.path(), QStringLiteral("out.canvora"),
                                               [&](const QString& path) { return dialog.saveFile(path); });
}

} // namespace PresetsWindowTestFile
