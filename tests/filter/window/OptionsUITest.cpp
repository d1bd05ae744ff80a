// The preferences dialog, offscreen: what it shows with nothing stored and
// with stored values outside its ranges, that "Preferences..." opens it
// under that name in every language, that Default and Cancel write
// nothing, that OK writes every key and installs the style again only when
// the style or the scale changed; and the window's reading of a stored
// preview size outside the range.

#include "filter/window/ActionSet.h"
#include "filter/window/OptionsUI.h"
#include "gui/widgets/PelorParam.h"
#include "tests/common/BoxAnswers.h"
#include "tests/filter/window/WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

// Names of this file, apart from those of the files it is compiled with.
namespace OptionsUITestFile {

using namespace Pelor;
using namespace Pelor::Test;

namespace {

class OptionsTest : public WindowTest {
protected:
    SettingsGroupRW settings() { return windowApplication().settingsGroup(QString()); }
};

} // namespace

// The preferences box opened from the window, a size changed in it: its OK
// (and Return, OK being its default button) stores the preferences;
// Cancel, Escape and the close button store nothing.
TEST_F(OptionsTest, EveryAnswerOfThePreferencesBoxStoresOnOKAndReturnAlone)
{
    for (Answer answer : kEveryQuestionAnswer) {
        SCOPED_TRACE(answerName(answer));
        settings().remove(QString());
        PluginUI& w = make();
        const BoxAction changeAndAnswer = [answer](QWidget& box) {
            auto* options = qobject_cast<OptionsUI*>(&box);
            if (!options) {
                ADD_FAILURE() << "not the preferences box: " << box.windowTitle().toStdString();
                box.close();
                return;
            }
            options->workingSize()->setValue(9);
            answerWith(answer)(box);
        };
        std::vector<std::string> said;
        {
            const auto answering = answerBoxes({changeAndAnswer}, &said);
            w.showOption();
        }
        ASSERT_EQ(said.size(), 1u);
        const bool stored = answer == Answer::Yes || answer == Answer::Return;
        EXPECT_EQ(settings().contains(QStringLiteral("MaxMegaPixels")), stored);
        if (stored) {
            EXPECT_EQ(settings().value(QStringLiteral("MaxMegaPixels")).toInt(), 9);
        }
        window.reset();
    }
}

TEST_F(OptionsTest, NothingStoredShowsTheDefaults)
{
    settings().remove(QString());
    OptionsUI d;
    EXPECT_EQ(d.previewSize()->value(), 1000);
    EXPECT_EQ(d.workingSize()->value(), 6);
    EXPECT_TRUE(d.livePreview()->isChecked());
    EXPECT_TRUE(d.zoomFit()->isChecked());
    EXPECT_FALSE(d.zoom100()->isChecked());
    EXPECT_EQ(d.hintsCombo()->count(), 3);
    EXPECT_EQ(d.hintsCombo()->currentData().toString(), QStringLiteral("right"));
    EXPECT_TRUE(d.lockTopPanel()->isChecked());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Preferences"));
}

TEST_F(OptionsTest, StoredValuesOutsideTheRangesShowLimited)
{
    const struct {
        const char* preview;
        const char* megaPixels;
        int previewShown, megaPixelsShown;
    } cases[] = {{"100", "0", 400, 1}, {"99999", "64", 2400, 16}, {"many", "-3", 1000, 1}, {"1500", "12", 1500, 12}};
    for (const auto& c : cases) {
        settings().setValue(QStringLiteral("PreviewRectSize"), QString::fromLatin1(c.preview));
        settings().setValue(QStringLiteral("MaxMegaPixels"), QString::fromLatin1(c.megaPixels));
        settings().setValue(QStringLiteral("showHints"), QStringLiteral("sideways"));
        OptionsUI d;
        EXPECT_EQ(d.previewSize()->value(), c.previewShown) << c.preview;
        EXPECT_EQ(d.workingSize()->value(), c.megaPixelsShown) << c.megaPixels;
        EXPECT_EQ(d.hintsCombo()->currentData().toString(), QStringLiteral("hide"));
    }
}

// The list shows where the window puts the hints: "right" and "left" where
// they say, every other text (empty too) as hidden, as the window hides them.
TEST_F(OptionsTest, TheHintsListShowsWhereTheWindowPutsTheHints)
{
    for (const auto& [stored, shown] : {std::pair{"right", "right"}, {"left", "left"}, {"hide", "hide"},
                                        {"none", "hide"}, {"Right", "hide"}, {"", "hide"}}) {
        settings().setValue(QStringLiteral("showHints"), QString::fromLatin1(stored));
        OptionsUI d;
        EXPECT_EQ(d.hintsCombo()->currentData().toString(), QLatin1String(shown)) << stored;
    }
    settings().remove(QStringLiteral("showHints"));
    OptionsUI d;
    EXPECT_EQ(d.hintsCombo()->currentData().toString(), QStringLiteral("right")) << "missing";
}

TEST_F(OptionsTest, DefaultAndCancelWriteNothingAndOkWritesEveryKey)
{
    settings().setValue(QStringLiteral("PreviewRectSize"), 2000);
    settings().setValue(QStringLiteral("MaxMegaPixels"), 3);
    settings().setValue(QStringLiteral("LivePreview"), false);
    settings().setValue(QStringLiteral("InitZoom"), true);
    settings().setValue(QStringLiteral("showHints"), QStringLiteral("hide"));
    settings().setValue(QStringLiteral("Topbar/LockPanel"), false);
    {
        OptionsUI d;
        EXPECT_EQ(d.previewSize()->value(), 2000);
        EXPECT_TRUE(d.zoom100()->isChecked());
        d.on_btnReset_clicked();
        EXPECT_EQ(d.previewSize()->value(), 1000);
        EXPECT_EQ(d.workingSize()->value(), 6);
        EXPECT_TRUE(d.livePreview()->isChecked());
        EXPECT_TRUE(d.zoomFit()->isChecked());
        EXPECT_EQ(d.hintsCombo()->currentData().toString(), QStringLiteral("right"));
        EXPECT_TRUE(d.lockTopPanel()->isChecked());
        d.on_btnCancel_clicked();
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    EXPECT_EQ(settings().value(QStringLiteral("PreviewRectSize")).toInt(), 2000);
    EXPECT_EQ(settings().value(QStringLiteral("showHints")).toString(), QStringLiteral("hide"));
    EXPECT_FALSE(settings().contains(QStringLiteral("Style")));

    OptionsUI d;
    d.previewSize()->setValue(1450);
    d.workingSize()->setValue(9);
    d.hintsCombo()->setCurrentIndex(1);
    d.lockTopPanel()->setChecked(true);
    d.on_btnOk_clicked();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Style and scale unchanged: both written, the style not installed again.
    EXPECT_FALSE(d.styleApplied());
    EXPECT_TRUE(settings().contains(QStringLiteral("Style")));
    EXPECT_TRUE(settings().contains(QStringLiteral("UIScale")));
    EXPECT_EQ(settings().value(QStringLiteral("PreviewRectSize")).toInt(), 1450);
    EXPECT_EQ(settings().value(QStringLiteral("MaxMegaPixels")).toInt(), 9);
    EXPECT_FALSE(settings().value(QStringLiteral("LivePreview")).toBool());
    EXPECT_TRUE(settings().value(QStringLiteral("InitZoom")).toBool());
    EXPECT_EQ(settings().value(QStringLiteral("showHints")).toString(), QStringLiteral("left"));
    EXPECT_TRUE(settings().value(QStringLiteral("Topbar/LockPanel")).toBool());
}

TEST_F(OptionsTest, AnotherScaleInstallsTheStyleAgain)
{
    OptionsUI d;
    if (d.scaleCombo()->count() < 3)
        GTEST_SKIP() << "the screen offers one scale only";
    d.scaleCombo()->setCurrentIndex(d.scaleCombo()->count() - 1);
    d.on_btnOk_clicked();
    EXPECT_TRUE(d.styleApplied());
    // Back to automatic.
    OptionsUI back;
    back.scaleCombo()->setCurrentIndex(0);
    back.on_btnOk_clicked();
    EXPECT_TRUE(back.styleApplied());
}

// "Preferences..." in the window's File menu, and the gear button, open a
// box of that name, in every language the program offers: its title is the
// menu item's text without the dots, as the Preferences action's is, and
// the button's tool tip names it in English as the hint pane does.
TEST_F(OptionsTest, PreferencesOpensABoxOfItsName)
{
    PluginUI& w = make();
    PelorApplication& app = windowApplication();
    const QString initial = app.currentLanguage();
    // The title of the box the trigger opens, which is then closed.
    const auto titleOpenedBy = [&](const std::function<void()>& trigger) {
        QString title;
        QTimer::singleShot(0, &w, [&title] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                title = box->windowTitle();
                if (auto* dialog = qobject_cast<QDialog*>(box))
                    dialog->reject();
            }
        });
        trigger();
        return title;
    };
    const auto withoutDots = [](QString text) {
        while (text.endsWith(QLatin1Char('.')) || text.endsWith(QChar(0x2026)))
            text.chop(1);
        return text;
    };
    const QStringList languages = app.availableLanguages().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_GE(languages.size(), 2);
    for (const QString& language : languages) {
        app.switchLanguage(language);
        ASSERT_EQ(app.currentLanguage(), language);
        QAction* item = w.actions().preferencesItem();
        ASSERT_TRUE(item->text().endsWith(QStringLiteral("..."))) << item->text().toStdString();
        const QString name = withoutDots(item->text());
        EXPECT_EQ(withoutDots(w.actions().preferencesAction()->text()), name) << language.toStdString();
        EXPECT_EQ(titleOpenedBy([&] { item->trigger(); }), name) << language.toStdString() << ": the menu";
        EXPECT_EQ(titleOpenedBy([&] { w.form().btnOption->click(); }), name) << language.toStdString()
                                                                              << ": the button";
        if (language == QLatin1String("en")) {
            EXPECT_EQ(name, QStringLiteral("Preferences"));
            EXPECT_TRUE(w.form().btnOption->toolTip().startsWith(name)) << w.form().btnOption->toolTip().toStdString();
        }
    }
    app.switchLanguage(initial);
}

TEST_F(OptionsTest, TheWindowLimitsAStoredPreviewSize)
{
    for (const auto& [stored, used] : {std::pair{"10", 400}, {"5000", 2400}, {"700", 700}, {"many", 1000}, {"", 1000}}) {
        settings().setValue(QStringLiteral("PreviewRectSize"), QString::fromLatin1(stored));
        PluginUI& w = make();
        const IRect r = w.recalcPreviewSize(IRect());
        EXPECT_EQ(r.right - r.left, used) << stored;
        EXPECT_EQ(r.bottom - r.top, used) << stored;
        window.reset();
    }
}

} // namespace OptionsUITestFile
