// The guidelines dialog over a real rulers object (a 1000 x 600 image in a
// viewport on the offscreen platform): the form and its texts, the list
// presentation, adding, changing and removing by number with the lock
// checks, the change names, the silent selection of an equal guideline,
// the orientation rules of the angle box, and every answer of the form
// (OK, Return, Cancel, Escape, the window manager's close) with the result
// the dialog reports.

#include "dataview/GuidelinesUI.h"

#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/RulersAndGuides.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "gui/widgets/PelorSpinBox.h"
#include "gui/widgets/PopupDialog.h"
#include "tests/common/BoxAnswers.h"
#include "tests/common/TestApplication.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace GuidelinesUITestFile {

using namespace Pelor;
using namespace Pelor::DataView;
using Pelor::DataStorage::DataPyramid;
using Pelor::GPU::FastViewport;
using Pelor::GPU::GPUWidget;

namespace {

Guideline guideline(double x, double y, float angle)
{
    Guideline g;
    g.x = x;
    g.y = y;
    g.angle = angle;
    return g;
}

// A value typed into a box: the inner spin box changes, and the box
// reports it.
void type(PelorSpinBoxDbl* box, double value)
{
    box->spinBox()->setValue(value);
}

} // namespace

class GuidelinesDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        qputenv("PELOR_HEADLESS", "1");
        widget = std::make_unique<GPUWidget>();
        widget->resize(400, 300);
        widget->show();
        viewport = std::make_unique<FastViewport>();
        viewport->SetGPUWidget(widget.get());
        viewport->SetGeometry(IRect(0, 0, 400, 300));
        viewport->show();
        image = std::make_unique<DataPyramid>(-1, ISize(1000, 600));
        viewport->ConnectSource(image.get(), DPoint(), 0);
        aids = std::make_unique<RulersAndGuides>(widget.get(), viewport.get());
        aids->SetGuidelines({guideline(100, 300, 90), guideline(500, 40, 0), guideline(10, 20, 45)});
        dialog = std::make_unique<GuidelinesUI>();
    }
    void TearDown() override
    {
        dialog.reset();
        aids.reset();
        if (viewport)
            viewport->DisconnectAll();
        viewport.reset();
        image.reset();
        widget.reset();
        qunsetenv("PELOR_HEADLESS");
    }

    void open() { dialog->ShowAt(nullptr, QPoint(50, 50), nullptr, nullptr, aids.get()); }
    const GuidelinesUI::Form& ui() const { return dialog->Widgets(); }
    std::vector<Guideline>& list() { return aids->Guidelines(); }

    std::unique_ptr<GPUWidget> widget;
    std::unique_ptr<FastViewport> viewport;
    std::unique_ptr<DataPyramid> image;
    std::unique_ptr<RulersAndGuides> aids;
    std::unique_ptr<GuidelinesUI> dialog;
};

TEST_F(GuidelinesDialog, FormTextsAndList)
{
    open();
    ASSERT_NE(dialog->Popup(), nullptr);
    EXPECT_TRUE(dialog->Popup()->isVisible());
    EXPECT_EQ(dialog->Popup()->parentWidget(), widget.get());
    QWidget* form = dialog->Popup()->findChild<QWidget*>(QStringLiteral("GuidelinesUIClass"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("GuidelinesUI"));
    for (const char* name : {"eA", "eX", "eY"})
        EXPECT_NE(form->findChild<PelorSpinBoxDbl*>(QString::fromLatin1(name)), nullptr) << name;
    for (const char* name : {"bnAdd", "bnChange", "bnDel"})
        EXPECT_NE(form->findChild<QPushButton*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(ui().groupBox_1->title(), QStringLiteral("Guidelines"));
    EXPECT_EQ(ui().bnAdd->text(), QStringLiteral("Add"));
    EXPECT_EQ(ui().bnChange->text(), QStringLiteral("Change"));
    EXPECT_EQ(ui().bnDel->text(), QStringLiteral("Remove"));
    EXPECT_EQ(ui().sA->text(), QStringLiteral("Angle"));
    EXPECT_EQ(ui().sX->text(), QStringLiteral("X"));
    EXPECT_EQ(ui().sY->text(), QStringLiteral("Y"));
    EXPECT_EQ(ui().eA->minimum(), -180);
    EXPECT_EQ(ui().eA->maximum(), 180);
    EXPECT_EQ(ui().eA->decimals(), 2);
    EXPECT_EQ(ui().eX->minimum(), -999999);
    EXPECT_EQ(ui().eX->decimals(), 1);
    EXPECT_TRUE(ui().buttonBox->button(QDialogButtonBox::Ok));
    EXPECT_TRUE(ui().buttonBox->button(QDialogButtonBox::Cancel));

    QListWidget* t = ui().tblGuidelines;
    ASSERT_EQ(t->count(), 3);
    EXPECT_EQ(t->item(0)->text(), QStringLiteral("100.0"));
    EXPECT_EQ(t->item(1)->text(), QStringLiteral("40.0"));
    EXPECT_EQ(t->item(2)->text(), QString::fromUtf8("10.0x20.0 : 45.00°"));
    EXPECT_EQ(t->currentRow(), -1);
    // Nothing picked: a zero horizontal guideline is shown, only Add works.
    EXPECT_EQ(dialog->EditedRow(), -2);
    EXPECT_FALSE(ui().eX->isEnabled());
    EXPECT_TRUE(ui().eY->isEnabled());
    EXPECT_TRUE(ui().bnAdd->isEnabled());
    EXPECT_FALSE(ui().bnDel->isEnabled());
    EXPECT_FALSE(ui().bnChange->isEnabled());
}

TEST_F(GuidelinesDialog, AcceptingWithoutChangesReportsNothing)
{
    open();
    QSignalSpy spy(dialog.get(), &GuidelinesUI::hide);
    ui().buttonBox->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
    EXPECT_TRUE(dialog->changeName.isEmpty());
    EXPECT_FALSE(dialog->Popup()->isVisible());
}

TEST_F(GuidelinesDialog, AddPlacesTheGuidelineAtTheImageCentre)
{
    open();
    QSignalSpy spy(dialog.get(), &GuidelinesUI::hide);
    // A horizontal guideline at the typed y, centred in x.
    type(ui().eY, 123.5);
    EXPECT_EQ(dialog->Edited().y, 123.5);
    ui().bnAdd->click();
    ASSERT_EQ(list().size(), 4u);
    EXPECT_EQ(list()[3].x, 500);
    EXPECT_EQ(list()[3].y, 123.5);
    EXPECT_EQ(list()[3].angle, 0.0f);
    EXPECT_EQ(dialog->changeName, QStringLiteral("New Guidelines"));
    // The new item stays selected with the boxes back at zero.
    EXPECT_EQ(ui().tblGuidelines->count(), 4);
    EXPECT_EQ(ui().tblGuidelines->currentRow(), 3);
    EXPECT_EQ(ui().tblGuidelines->item(3)->text(), QStringLiteral("123.5"));
    EXPECT_EQ(ui().eY->value(), 0);
    EXPECT_FALSE(ui().bnAdd->isEnabled());
    EXPECT_TRUE(ui().bnDel->isEnabled());

    // An angled guideline typed at (0, 0) goes to the centre.
    ui().tblGuidelines->setCurrentRow(-1);
    type(ui().eA, 30);
    type(ui().eX, 0);
    type(ui().eY, 0);
    ASSERT_TRUE(ui().bnAdd->isEnabled());
    ui().bnAdd->click();
    ASSERT_EQ(list().size(), 5u);
    EXPECT_EQ(list()[4].x, 500);
    EXPECT_EQ(list()[4].y, 300);
    EXPECT_EQ(list()[4].angle, 30.0f);
    // A second change of the same dialog.
    EXPECT_EQ(dialog->changeName, QStringLiteral("Changing Guidelines"));

    ui().buttonBox->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    EXPECT_EQ(list().size(), 5u);
}

TEST_F(GuidelinesDialog, ChangeThenCancelRestoresTheList)
{
    const std::vector<Guideline> before = list();
    open();
    QSignalSpy spy(dialog.get(), &GuidelinesUI::hide);
    ui().tblGuidelines->setCurrentRow(0);
    EXPECT_EQ(dialog->EditedRow(), 0);
    EXPECT_EQ(ui().eX->value(), 100);
    EXPECT_TRUE(ui().eX->isEnabled());
    EXPECT_FALSE(ui().eY->isEnabled());
    EXPECT_FALSE(ui().bnChange->isEnabled());
    type(ui().eX, 250);
    // The values match no guideline: the selection goes, Change is offered.
    EXPECT_EQ(ui().tblGuidelines->currentRow(), -1);
    EXPECT_TRUE(ui().bnChange->isEnabled());
    ui().bnChange->click();
    EXPECT_EQ(list()[0].x, 250);
    EXPECT_EQ(dialog->changeName, QStringLiteral("Changing Guidelines"));
    EXPECT_EQ(ui().tblGuidelines->currentRow(), 0);
    EXPECT_EQ(ui().tblGuidelines->item(0)->text(), QStringLiteral("250.0"));

    ui().buttonBox->button(QDialogButtonBox::Cancel)->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
    ASSERT_EQ(list().size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(list()[i].x, before[i].x);
        EXPECT_EQ(list()[i].y, before[i].y);
        EXPECT_EQ(list()[i].angle, before[i].angle);
    }
}

// A guideline changed in the form, then each answer: OK and Return keep
// the change and report it; Cancel, Escape and the window manager's close
// (Alt+F4) give the list back as it was and report nothing, once.
TEST_F(GuidelinesDialog, EveryAnswerOfTheFormKeepsTheChangeOnOKAndReturnAlone)
{
    using Pelor::Test::Answer;
    const std::vector<Guideline> before = list();
    for (Answer answer : {Answer::Yes, Answer::Return, Answer::No, Answer::Escape, Answer::CloseButton}) {
        SCOPED_TRACE(Pelor::Test::answerName(answer));
        aids->SetGuidelines(before);
        open();
        QSignalSpy spy(dialog.get(), &GuidelinesUI::hide);
        ui().tblGuidelines->setCurrentRow(0);
        type(ui().eX, 250);
        ui().bnChange->click();
        ASSERT_EQ(list()[0].x, 250);
        ui().eX->setFocus(Qt::OtherFocusReason);
        Pelor::Test::answerWith(answer)(*dialog->Popup());
        const bool kept = answer == Answer::Yes || answer == Answer::Return;
        EXPECT_FALSE(dialog->Popup()->isVisible());
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toInt(), kept ? 1 : 0);
        ASSERT_EQ(list().size(), before.size());
        EXPECT_EQ(list()[0].x, kept ? 250 : before[0].x);
        for (size_t i = 1; i < before.size(); ++i) {
            EXPECT_EQ(list()[i].x, before[i].x);
            EXPECT_EQ(list()[i].y, before[i].y);
            EXPECT_EQ(list()[i].angle, before[i].angle);
        }
    }
}

TEST_F(GuidelinesDialog, EqualValuesSelectTheRowSilently)
{
    open();
    ui().tblGuidelines->setCurrentRow(2);  // 10 x 20 at 45 degrees
    EXPECT_EQ(dialog->EditedRow(), 2);
    type(ui().eX, 11);
    EXPECT_EQ(ui().tblGuidelines->currentRow(), -1);
    EXPECT_TRUE(ui().bnChange->isEnabled());
    // Back to the guideline's own values: its row is selected again without
    // the row being re-read, and Change is off.
    type(ui().eX, 10);
    EXPECT_EQ(ui().tblGuidelines->currentRow(), 2);
    EXPECT_EQ(dialog->EditedRow(), 2);
    EXPECT_FALSE(ui().bnChange->isEnabled());
    // Values of another guideline select that one; Change stays off.
    type(ui().eA, 90);
    type(ui().eX, 100);
    EXPECT_EQ(ui().tblGuidelines->currentRow(), 0);
    EXPECT_EQ(dialog->EditedRow(), 2);
    EXPECT_FALSE(ui().bnChange->isEnabled());
}

TEST_F(GuidelinesDialog, AngleDecidesWhichBoxesAreUsed)
{
    open();
    struct Case {
        double angle;
        bool x;
        bool y;
    } cases[] = {{180, false, true}, {-180, false, true}, {0, false, true},  {90, true, false},
                 {-90, true, false}, {45, true, true},    {-0.5, true, true}};
    for (const Case& c : cases) {
        type(ui().eA, c.angle);
        EXPECT_EQ(ui().eX->isEnabled(), c.x) << c.angle;
        EXPECT_EQ(ui().eY->isEnabled(), c.y) << c.angle;
        EXPECT_EQ(dialog->Edited().angle, float(c.angle));
    }
    // Values beyond the box's range are brought into [-180, 180].
    dialog->on_finalized_A(270);
    EXPECT_EQ(dialog->Edited().angle, -90.0f);
    EXPECT_FALSE(ui().eY->isEnabled());
    dialog->on_finalized_A(-540);
    EXPECT_EQ(dialog->Edited().angle, -180.0f);
    dialog->on_finalized_A(std::numeric_limits<double>::infinity());
    EXPECT_EQ(dialog->Edited().angle, -180.0f);
}

TEST_F(GuidelinesDialog, RemoveTheOnlyGuidelineThenAdd)
{
    aids->SetGuidelines({guideline(100, 300, 90)});
    open();
    ui().tblGuidelines->setCurrentRow(0);
    ASSERT_TRUE(ui().bnDel->isEnabled());
    ui().bnDel->click();
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(ui().tblGuidelines->count(), 0);
    EXPECT_EQ(ui().tblGuidelines->currentRow(), -1);
    EXPECT_EQ(dialog->changeName, QStringLiteral("Delete Guideline"));
    type(ui().eY, 10);
    ui().bnAdd->click();
    EXPECT_EQ(list().size(), 1u);
    EXPECT_EQ(dialog->changeName, QStringLiteral("Changing Guidelines"));

    // A new show starts without a name.
    QSignalSpy spy(dialog.get(), &GuidelinesUI::hide);
    ui().buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    open();
    EXPECT_TRUE(dialog->changeName.isEmpty());
    EXPECT_EQ(ui().tblGuidelines->count(), 1);
}

TEST_F(GuidelinesDialog, LockedGuidelinesRefuseEveryCommand)
{
    open();
    QSignalSpy spy(dialog.get(), &GuidelinesUI::hide);
    // One change before the lock.
    type(ui().eY, 77);
    ui().bnAdd->click();
    ASSERT_EQ(list().size(), 4u);
    aids->SetGuidelinesLocked(true);

    ui().tblGuidelines->setCurrentRow(-1);
    type(ui().eY, 88);
    ui().bnAdd->click();
    EXPECT_EQ(list().size(), 4u);

    ui().tblGuidelines->setCurrentRow(1);
    type(ui().eY, 41);
    ASSERT_TRUE(ui().bnChange->isEnabled());
    ui().bnChange->click();
    EXPECT_EQ(list()[1].y, 40);

    ui().tblGuidelines->setCurrentRow(1);
    ui().bnDel->click();
    EXPECT_EQ(list().size(), 4u);
    EXPECT_EQ(dialog->changeName, QStringLiteral("New Guidelines"));

    // OK closes as cancelled: the earlier change is undone, nothing reported.
    ui().buttonBox->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
    EXPECT_EQ(list().size(), 3u);
    EXPECT_FALSE(dialog->Popup()->isVisible());
}

TEST_F(GuidelinesDialog, ReceiverIsToldOnceAndBelowPlacement)
{
    auto* receiver = new QObject;
    QPointer<QObject> watch = receiver;
    dialog->ShowBelow(nullptr, receiver, SLOT(deleteLater()), aids.get());
    ASSERT_TRUE(dialog->Popup()->isVisible());
    const QRect expected = GUI::PopupDialog::popupGeometry(widget->mapToGlobal(QPoint(0, 0)), dialog->Popup());
    EXPECT_EQ(dialog->Popup()->pos(), expected.topLeft());
    ui().buttonBox->button(QDialogButtonBox::Cancel)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

} // namespace GuidelinesUITestFile
