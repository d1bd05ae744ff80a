// Every question the painting window asks, through its real box, with each
// of a user's answers (yes, no, Escape, the box's close button), and what
// each leaves behind: the preset list and the settings, the painting and
// its strokes, the run, the picture read again, what the host is given.
// Only a yes does what the question offers; Escape and the close button
// change nothing, as No (or Cancel, in a box that has one) does, and so
// does Return in a Yes/No question (its default button is No); in a box of
// three answers Return is its default, Apply or Keep strokes.

#include "app/SettingsGroup.h"
#include "filter/postart/panels/PelorImage.h"
#include "filter/postart/panels/PostSignUI.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/comics/PosterUI.h"
#include "filter/window/CalcThread.h"
#include "filter/window/PluginUISupport.h"
#include "filter/window/PostArtPage.h"
#include "filter/window/PresetList.h"
#include "filter/window/PresetsUI.h"
#include "gui/widgets/PelorComboBox.h"
#include "tests/common/BoxAnswers.h"
#include "tests/filter/styles/PanelTestSupport.h"
#include "tests/filter/window/WindowTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace WindowQuestionsTestFile {

using namespace Pelor;
using namespace Pelor::Test;
using namespace Pelor::Filter;

class WindowQuestionsTest : public WindowTest {
protected:
    // Each row on settings of its own (no painting live while it runs).
    void freshSettings()
    {
        windowApplication().settingsGroup(QString()).remove(QString());
        setLivePreview(false);
    }
    // A new window on comics over a new host, its first preview shown.
    PluginUI& openComics()
    {
        freshSettings();
        host = std::make_unique<FakeHost>(samplePhoto());
        result = 12345;
        PluginUI& w = make();
        w.activateStyle(w.form().modeCombo->findData(StyleComics));
        opened();
        return w;
    }
    SettingsGroupRW comicsGroup() { return windowApplication().settingsGroup(QStringLiteral("Poster")); }

    // The user's preset "Mine" of comics with a colour difference of 60,
    // saved and shown.
    void saveMine(PluginUI& w)
    {
        w.activateStyle(w.form().modeCombo->findData(StyleComics));
        userEdit(w.form().panelPoster->form().posterColorDiff, 60);
        ASSERT_TRUE(w.form().comboPresets->isEditable());
        w.form().comboPresets->lineEdit()->setText(QStringLiteral("Mine"));
        w.my_savePreset_clicked();
        ASSERT_EQ(w.presetList(StyleComics).last().name, QStringLiteral("Mine"));
        ASSERT_EQ(comicsGroup().value(QStringLiteral("UserPresetCount")).toInt(), 1);
    }
    // The colour difference the stored preset "Mine" holds.
    QString storedColourDifference()
    {
        PresetValues p;
        if (!p.fromString(comicsGroup().value(QStringLiteral("Preset1")).toString()))
            return QStringLiteral("<none>");
        return getPresetString(p, Presets::optionCode(QStringLiteral("kPCD")), QStringLiteral("<unset>"));
    }

};

TEST_F(WindowQuestionsTest, DeleteThisPresetDeletesOnYesAlone)
{
    for (Answer answer : kEveryQuestionAnswer) {
        SCOPED_TRACE(answerName(answer));
        freshSettings();
        PluginUI& w = make();
        saveMine(w);
        const int count = w.presetList(StyleComics).size();
        std::vector<std::string> said;
        const AnsweredBoxes waiting;
        const auto answering = answerBoxes({answerWith(answer)}, &said);
        w.my_deletePreset_clicked();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("Delete this preset?"), std::string::npos) << said[0];
        const bool deleted = answer == Answer::Yes;
        EXPECT_EQ(w.presetList(StyleComics).size(), deleted ? count - 1 : count);
        EXPECT_EQ(w.form().comboPresets->findText(QStringLiteral("Mine")) >= 0, !deleted);
        EXPECT_EQ(comicsGroup().value(QStringLiteral("UserPresetCount")).toInt(), deleted ? 0 : 1);
        window.reset();
    }
}

TEST_F(WindowQuestionsTest, OverwriteThisPresetOverwritesOnYesAlone)
{
    for (Answer answer : kEveryQuestionAnswer) {
        SCOPED_TRACE(answerName(answer));
        freshSettings();
        PluginUI& w = make();
        saveMine(w);
        const QString before = storedColourDifference();
        userEdit(w.form().panelPoster->form().posterColorDiff, 20);
        w.form().comboPresets->lineEdit()->setText(QStringLiteral("Mine"));
        std::vector<std::string> said;
        const AnsweredBoxes waiting;
        const auto answering = answerBoxes({answerWith(answer)}, &said);
        w.my_savePreset_clicked();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("Overwrite this preset?"), std::string::npos) << said[0];
        if (answer == Answer::Yes) {
            EXPECT_NE(storedColourDifference(), before);
            EXPECT_FALSE(w.form().comboPresets->isEditable());
        } else {
            EXPECT_EQ(storedColourDifference(), before);
            ASSERT_TRUE(w.form().comboPresets->isEditable());
            EXPECT_EQ(w.form().comboPresets->lineEdit()->selectedText(), QStringLiteral("Mine"));
        }
        EXPECT_EQ(comicsGroup().value(QStringLiteral("UserPresetCount")).toInt(), 1);
        window.reset();
    }
}

// Asked with the run's first live picture: only a yes stops it.
TEST_F(WindowQuestionsTest, InterruptImageProcessingStopsTheRunOnYesAlone)
{
    for (Answer answer : kEveryQuestionAnswer) {
        SCOPED_TRACE(answerName(answer));
        freshSettings();
        setLivePreview(true);
        PluginUI& w = make();
        w.activateStyle(w.form().modeCombo->findData(StyleComics));
        opened();
        int pictures = 0;
        QObject::connect(&w.calcThread(), &CalcThread::setAfter, &w, [&] {
            if (++pictures == 1)
                w.exitCancel();
        });
        std::vector<std::string> said;
        const AnsweredBoxes waiting;
        const auto answering = answerBoxes({answerWith(answer)}, &said);
        w.runFilter();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("Interrupt image processing?"), std::string::npos) << said[0];
        const bool stopped = answer == Answer::Yes;
        EXPECT_EQ(w.calcThread().progress.isCanceled(), stopped);
        EXPECT_EQ(w.resultReady(StyleComics), !stopped);
        setLivePreview(false);
        window.reset();
    }
}

// A new size limit with a stroke on the painting: the picture is read again
// (and the stroke goes) on a yes alone.
TEST_F(WindowQuestionsTest, ReadingThePictureAgainDropsTheStrokesOnYesAlone)
{
    for (Answer answer : kEveryQuestionAnswer) {
        SCOPED_TRACE(answerName(answer));
        PluginUI& w = openComics();
        const std::vector<uint8_t> stroked = retouchComics(w).stroked;
        std::vector<std::string> said;
        const AnsweredBoxes waiting;
        const auto answering = answerBoxes({answerWith(answer)}, &said);
        const bool read = w.sizeLimitChanged(0, 6);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("brush strokes"), std::string::npos) << said[0];
        EXPECT_EQ(read, answer == Answer::Yes);
        EXPECT_TRUE(waitFor([&] { return w.imageLoaded() && w.isEnabled(); }));
        EXPECT_EQ(w.brushes().strokes[StyleComics].size(), read ? 0u : 1u);
        if (!read) {
            EXPECT_EQ(rgbaBytes(w.data().workingResult), stroked);
        }
        window.reset();
    }
}

// A new painting over a retouched one: yes keeps the strokes (the
// retouched painting is the result), no paints anew without them, Escape
// and the close button paint nothing and keep the retouched painting.
TEST_F(WindowQuestionsTest, ARunOverBrushStrokesDoesWhatTheAnswerSays)
{
    for (Answer answer : kEveryQuestionAnswer) {
        SCOPED_TRACE(answerName(answer));
        // Return is Keep strokes, the default button.
        const bool yes = answer == Answer::Yes || answer == Answer::Return;
        PluginUI& w = openComics();
        const std::vector<uint8_t> stroked = retouchComics(w).stroked;
        userEdit(w.form().panelPoster->form().posterDistanceDiff, 9);
        std::vector<std::string> said;
        const AnsweredBoxes waiting;
        const auto answering = answerBoxes({answerWith(answer)}, &said);
        w.form().btnRun->click();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("Do you want to keep the strokes?"), std::string::npos) << said[0];
        const size_t strokes = w.brushes().strokes[StyleComics].size();
        if (answer == Answer::No) {
            EXPECT_TRUE(w.resultReady(StyleComics));
            EXPECT_EQ(strokes, 0u);
            EXPECT_EQ(rgbaBytes(w.data().workingResult), comicsPainting(host->image, comicsRecordOf(w)));
        } else {
            EXPECT_EQ(w.resultReady(StyleComics), yes);
            EXPECT_EQ(strokes, 1u);
            EXPECT_EQ(rgbaBytes(w.data().workingResult), stroked);
        }
        window.reset();
    }
}

// Closing with a finished painting not applied: yes (Apply) writes it to
// the host and closes with 0, as Return does, no (Don't apply) closes writing nothing (the
// result stays the cancellation's), Escape and the close button keep the
// window.
TEST_F(WindowQuestionsTest, ClosingWithAPaintingNotAppliedDoesWhatTheAnswerSays)
{
    for (Answer answer : kEveryQuestionAnswer) {
        SCOPED_TRACE(answerName(answer));
        // Return is the default button's answer: Apply, Keep strokes.
        const bool yes = answer == Answer::Yes || answer == Answer::Return;
        PluginUI& w = openComics();
        w.runFilter();
        ASSERT_TRUE(w.resultReady(StyleComics));
        std::vector<std::string> said;
        const AnsweredBoxes waiting;
        const auto answering = answerBoxes({answerWith(answer)}, &said);
        w.close();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("Do you want to apply the changes?"), std::string::npos) << said[0];
        EXPECT_EQ(host->saves, yes ? 1 : 0);
        EXPECT_EQ(w.isVisible(), !yes && answer != Answer::No);
        EXPECT_EQ(result, yes ? 0 : -128);
        window.reset();
    }
}

// Applied on closing, strokes on comics while pen and ink is shown: yes
// (Keep strokes) and Return write the retouched comics painting, no (Paint anew)
// writes pen and ink's, Escape and the close button write nothing and keep
// the window.
TEST_F(WindowQuestionsTest, ApplyingOnClosingOverStrokesOfAnotherStyleDoesWhatTheAnswerSays)
{
    for (Answer answer : kEveryQuestionAnswer) {
        SCOPED_TRACE(answerName(answer));
        // Return is the default button's answer: Apply, Keep strokes.
        const bool yes = answer == Answer::Yes || answer == Answer::Return;
        PluginUI& w = openComics();
        const std::vector<uint8_t> stroked = retouchComics(w).stroked;
        w.activateStyle(w.form().modeCombo->findData(StylePenInk));
        std::vector<std::string> said;
        const AnsweredBoxes waiting;
        const auto answering = answerBoxes({answerWith(Answer::Yes), answerWith(answer)}, &said);
        w.close();
        ASSERT_EQ(said.size(), 2u);
        EXPECT_NE(said[0].find("Do you want to apply the changes?"), std::string::npos) << said[0];
        EXPECT_NE(said[1].find("keep the strokes and apply the Comics painting?"), std::string::npos) << said[1];
        const bool applied = yes || answer == Answer::No;
        EXPECT_EQ(host->saves, applied ? 1 : 0);
        EXPECT_EQ(w.isVisible(), !applied);
        EXPECT_EQ(result, applied ? 0 : -128);
        if (applied) {
            EXPECT_EQ(rgbaBytes(host->saved) == stroked, yes);
        }
        window.reset();
        if (applied) {
            EXPECT_EQ(WindowSupport::windowSetting(QStringLiteral("InitStyle")).toInt(),
                      yes ? StyleComics : StylePenInk);
        }
    }
}

// The signature's picture set back to the logo (a right click): on a yes
// alone.
TEST_F(WindowQuestionsTest, CleaningTheSignaturePictureCleansOnYesAlone)
{
    const QString picture = QString::fromStdString(dataFile("chelsea.png").string());
    for (Answer answer : kEveryQuestionAnswer) {
        SCOPED_TRACE(answerName(answer));
        freshSettings();
        PluginUI& w = make();
        GUI::PelorImage* image = w.form().postArtPanel->signPanel()->form().signImage;
        const QString logo = image->pictureUrl();
        ASSERT_TRUE(image->loadImage(picture));
        std::vector<std::string> said;
        const AnsweredBoxes waiting;
        const auto answering = answerBoxes({answerWith(answer)}, &said);
        QTest::mouseClick(image, Qt::RightButton);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("Clean the texture?"), std::string::npos) << said[0];
        EXPECT_EQ(image->pictureUrl(), answer == Answer::Yes ? logo : QStringLiteral("osfile://") + picture);
        window.reset();
    }
}

// The presets import box, opened from the top bar on a chosen file: Return
// and the Import button import (the presets are in the list and the
// settings); Cancel, Escape and the close button import nothing.
TEST_F(WindowQuestionsTest, ThePresetsImportBoxImportsOnReturnAndImportAlone)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("mine.canvora"));
    {
        PresetValues p;
        p.name = QStringLiteral("Imported");
        p.version = QStringLiteral("1.1");
        setPresetString(p, Presets::optionCode(QStringLiteral("kPCD")), QStringLiteral("33"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_TRUE(PresetListWriter().write(&out, {p}, 0, StyleComics));
    }
    const BoxAction chooseTheFile = typeFileName(file);
    struct Row {
        const char* name;
        BoxAction action;
        bool imports;
    };
    for (const Row& row : {Row{"Return", pressKey(Qt::Key_Return), true}, Row{"Import", answerWith(Answer::Yes), true},
                           Row{"Cancel", answerWith(Answer::No), false},
                           Row{"Escape", answerWith(Answer::Escape), false},
                           Row{"close button", answerWith(Answer::CloseButton), false}}) {
        SCOPED_TRACE(row.name);
        freshSettings();
        PluginUI& w = make();
        w.activateStyle(w.form().modeCombo->findData(StyleComics));
        std::vector<std::string> said;
        const AnsweredBoxes waiting;
        const auto answering = answerBoxes({chooseTheFile, row.action}, &said);
        w.my_btnLoadPresets_clicked();
        ASSERT_EQ(said.size(), 2u);
        EXPECT_NE(said[1].find("User presets"), std::string::npos) << said[1];
        EXPECT_EQ(w.presetList(StyleComics).last().name == QStringLiteral("Imported"), row.imports);
        EXPECT_EQ(comicsGroup().value(QStringLiteral("UserPresetCount"), 0).toInt(), row.imports ? 1 : 0);
        window.reset();
    }
}

} // namespace WindowQuestionsTestFile
