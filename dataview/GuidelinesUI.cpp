/*
 * Runs a popup that edits a guideline list in place and can put the old list back. ShowAt builds
 * the popup when there is none, takes a snapshot of the list and fills the rows; the number boxes
 * then write only to edited_, and the Add, Change and Remove slots carry edits into the owner's
 * list. Row i of the list widget stands for element i of that list, so both must change together.
 * row_ remembers the row last loaded, while the widget's current row says which element the boxes
 * match now. Closing ends in on_hide, which compares with the snapshot.
 */
#include "dataview/GuidelinesUI.h"

#include "dataview/DataViewLog.h"
#include "dataview/GuideToolGeometry.h"
#include "dataview/RulersAndGuides.h"
#include "dataview/gpu/FastViewport.h"
#include "gui/style/StyleResources.h"
#include "gui/style/StyleScaling.h"
#include "gui/widgets/PelorSpinBox.h"
#include "gui/widgets/PopupDialog.h"

#include "app/SignalsBlocker.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>

namespace Pelor::DataView {

namespace GuidelinesUIDetail {
namespace {

constexpr double kEditTolerance = 1e-6;

QString formText(const char* text)
{
    // The context must stay the one the translations are filed under; without a translation the
    // source text comes back.
    return QCoreApplication::translate("GuidelinesUIClass", text);
}

// An icon label and its caption side by side, followed by a spacer.
QHBoxLayout* captionRow(const char* layoutName, int spacing, QLabel*& icon, const char* iconName, QLabel*& caption,
                        const char* captionName, Qt::Alignment captionAlignment, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setObjectName(QString::fromLatin1(layoutName));
    row->setSpacing(spacing);
    icon = new QLabel(parent);
    icon->setObjectName(QString::fromLatin1(iconName));
    // This text shows only while no pixmap is set; ShowAt replaces it when the icon could be
    // loaded.
    icon->setText(QStringLiteral("IMG"));
    icon->setTextFormat(Qt::PlainText);
    icon->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    icon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    caption = new QLabel(parent);
    caption->setObjectName(QString::fromLatin1(captionName));
    caption->setAlignment(captionAlignment);
    row->addWidget(icon);
    row->addWidget(caption);
    row->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    return row;
}

PelorSpinBoxDbl* numberBox(const char* name, double minimum, double maximum, int decimals, double value,
                           QWidget* parent)
{
    auto* box = new PelorSpinBoxDbl(parent);
    box->setObjectName(QString::fromLatin1(name));
    // Range and decimals go in before the value, so the value is taken under the box's final
    // limits.
    box->setRange(minimum, maximum);
    box->setDecimals(decimals);
    box->setValue(value);
    return box;
}

} // namespace
} // namespace GuidelinesUIDetail

using namespace GuidelinesUIDetail;

GuidelinesUI::GuidelinesUI() = default;

GUI::PopupDialog* GuidelinesUI::Popup() const
{
    // Null before the first ShowAt and again if the popup has been destroyed, for instance along
    // with its parent.
    return popup_.data();
}

GuidelinesUI::~GuidelinesUI()
{
    // qApp is null once the application object is gone.
    if (qApp)
        qApp->disconnect(this);
    // The popup may already have been deleted by its parent; the QPointer is then null and the
    // delete does nothing.
    delete popup_.data();
}

bool GuidelinesUI::HasRow(int row) const
{
    // False for the "no row" values -1 and -2 and after closing, when owner_ is null, so a true
    // result allows indexing the owner's list directly.
    return owner_ && row >= 0 && size_t(row) < owner_->Guidelines().size();
}

bool GuidelinesUI::Differs(const Guideline& a, const Guideline& b) const
{
    // The cached segment is left out: it depends on the visible rectangle and is no edit by the
    // user. Angles compare as numbers, so 180 and -180 differ although they give the same line.
    return std::fabs(a.x - b.x) > kEditTolerance || std::fabs(a.y - b.y) > kEditTolerance ||
           std::fabs(double(a.angle) - double(b.angle)) > kEditTolerance;
}

void GuidelinesUI::BuildForm()
{
    // The form has no parent until ShowAt puts it into the popup's layout. Captions stay empty
    // here for Retranslate, and the signals are connected later, so setting the starting values
    // runs none of the slots.
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("GuidelinesUIClass"));
    form->resize(248, 319);
    form->setMinimumSize(220, 100);
    form->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* outer = new QVBoxLayout(form);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(4);
    outer->setContentsMargins(4, 4, 4, 4);

    Form& f = ui_;
    f.form = form;
    f.groupBox_1 = new QGroupBox(form);
    f.groupBox_1->setObjectName(QStringLiteral("groupBox_1"));
    f.groupBox_1->setFlat(true);
    f.groupBox_1->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto* grid = new QGridLayout(f.groupBox_1);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->setSpacing(4);
    grid->setContentsMargins(0, 0, 0, 0);
    QWidget* box = f.groupBox_1;

    grid->addLayout(captionRow("horizontalLayout_4", 1, f.imgA, "imgA", f.sA, "sA", Qt::Alignment(), box), 0, 0);
    grid->addLayout(captionRow("horizontalLayout_2", 0, f.imgX, "imgX", f.sX, "sX",
                               Qt::AlignLeft | Qt::AlignVCenter, box),
                    0, 1);
    grid->addLayout(captionRow("horizontalLayout_3", 0, f.imgY, "imgY", f.sY, "sY",
                               Qt::AlignLeft | Qt::AlignVCenter, box),
                    0, 2);

    // The limits equal the range normalizedGuidelineAngle produces, and the decimals of the three
    // boxes match those Present prints. The starting values last only until ShowAt loads the empty
    // guideline.
    f.eA = numberBox("eA", -180, 180, 2, 180, box);
    f.eX = numberBox("eX", -999999, 999999, 1, -999999, box);
    f.eX->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    f.eY = numberBox("eY", -999999, 999999, 1, -999999, box);
    f.eY->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    grid->addWidget(f.eA, 2, 0);
    grid->addWidget(f.eX, 2, 1);
    grid->addWidget(f.eY, 2, 2);

    f.bnAdd = new QPushButton(box);
    f.bnAdd->setObjectName(QStringLiteral("bnAdd"));
    f.bnChange = new QPushButton(box);
    f.bnChange->setObjectName(QStringLiteral("bnChange"));
    f.bnDel = new QPushButton(box);
    f.bnDel->setObjectName(QStringLiteral("bnDel"));
    grid->addWidget(f.bnAdd, 3, 0);
    grid->addWidget(f.bnChange, 3, 1);
    grid->addWidget(f.bnDel, 3, 2);

    f.tblGuidelines = new QListWidget(box);
    f.tblGuidelines->setObjectName(QStringLiteral("tblGuidelines"));
    f.tblGuidelines->setMinimumHeight(180);
    f.tblGuidelines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    f.tblGuidelines->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // Rows are display text only; values change through the number boxes.
    f.tblGuidelines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    f.tblGuidelines->setTabKeyNavigation(true);
    f.tblGuidelines->setProperty("showDropIndicator", false);
    // The slots work on one current row, so more than one selected row would have no meaning to
    // them.
    f.tblGuidelines->setSelectionMode(QAbstractItemView::SingleSelection);
    f.tblGuidelines->setSelectionBehavior(QAbstractItemView::SelectRows);
    f.tblGuidelines->setLayoutMode(QListView::Batched);
    f.tblGuidelines->setSelectionRectVisible(true);
    grid->addWidget(f.tblGuidelines, 5, 0, 1, 3);

    f.line = new QFrame(box);
    f.line->setObjectName(QStringLiteral("line"));
    f.line->setFrameShape(QFrame::HLine);
    f.line->setFrameShadow(QFrame::Plain);
    grid->addWidget(f.line, 6, 0, 1, 3);

    f.buttonBox = new QDialogButtonBox(box);
    f.buttonBox->setObjectName(QStringLiteral("buttonBox"));
    f.buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    f.buttonBox->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    grid->addWidget(f.buttonBox, 7, 0, 1, 3);

    outer->addWidget(f.groupBox_1);

    // The pairs form a chain, each starting where the one before ended, so a new widget has to be
    // linked in at its place.
    QWidget::setTabOrder(f.eA, f.eX);
    QWidget::setTabOrder(f.eX, f.eY);
    QWidget::setTabOrder(f.eY, f.bnAdd);
    QWidget::setTabOrder(f.bnAdd, f.bnChange);
    QWidget::setTabOrder(f.bnChange, f.bnDel);
    QWidget::setTabOrder(f.bnDel, f.tblGuidelines);
    content_ = form;
}

void GuidelinesUI::Retranslate()
{
    // Nothing to label before BuildForm has run. ShowAt calls this on each opening, so a reused
    // popup follows a change of language.
    if (!ui_.form)
        return;
    ui_.form->setWindowTitle(formText("GuidelinesUI"));
    ui_.groupBox_1->setTitle(formText("Guidelines"));
    ui_.bnDel->setText(formText("Remove"));
    ui_.bnChange->setText(formText("Change"));
    ui_.bnAdd->setText(formText("Add"));
    ui_.sA->setText(formText("Angle"));
    ui_.sX->setText(formText("X"));
    ui_.sY->setText(formText("Y"));
}

void GuidelinesUI::ShowAt(QWidget* parent, const QPoint& globalPos, QObject* receiver, const char* slot,
                          RulersAndGuides* owner)
{
    if (!owner) {
        qCCritical(dataViewLog) << "GuidelinesUI: no guidelines to edit";
        return;
    }
    if (!parent)
        parent = owner->Window();
    // Held without ownership until on_hide clears it, so the owner must outlive the open dialog.
    owner_ = owner;
    // A copy, taken before any edit: on_hide compares with it and restores from it.
    saved_ = owner->Guidelines();
    // An empty name tells on_add and on_del that theirs is the first change since opening.
    changeName.clear();

    // Kept in a variable because popup_ is set below and the width step at the end still needs the
    // answer.
    const bool created = !popup_;
    if (!created) {
        Retranslate();
    } else {
        // The parent counts only here; a later opening reuses this popup with the parent it has.
        popup_ = new GUI::PopupDialog(parent, true);
        auto* layout = new QVBoxLayout;
        layout->setContentsMargins(3, 3, 7, 7);
        layout->setSpacing(2);
        BuildForm();
        Retranslate();
        iconX_ = Style::iconByPrefix(QStringLiteral("other/guide_x"), QSize(-1, -1));
        iconY_ = Style::iconByPrefix(QStringLiteral("other/guide_y"), QSize(-1, -1));
        iconAngle_ = Style::iconByPrefix(QStringLiteral("other/guide_a"), QSize(-1, -1));
        // Connected after BuildForm, once the boxes hold their starting values.
        connect(ui_.eX, &PelorSpinBoxDbl::valueChanged, this, &GuidelinesUI::on_finalized_X);
        connect(ui_.eY, &PelorSpinBoxDbl::valueChanged, this, &GuidelinesUI::on_finalized_Y);
        connect(ui_.eA, &PelorSpinBoxDbl::valueChanged, this, &GuidelinesUI::on_finalized_A);
        connect(ui_.bnAdd, &QPushButton::clicked, this, &GuidelinesUI::on_add);
        connect(ui_.bnDel, &QPushButton::clicked, this, &GuidelinesUI::on_del);
        connect(ui_.bnChange, &QPushButton::clicked, this, &GuidelinesUI::on_change);
        connect(ui_.buttonBox, &QDialogButtonBox::accepted, this, &GuidelinesUI::on_accepted);
        connect(ui_.buttonBox, &QDialogButtonBox::rejected, this, &GuidelinesUI::on_rejected);
        connect(ui_.tblGuidelines, &QListWidget::currentRowChanged, this, &GuidelinesUI::on_currentRowChanged);
        connect(popup_.data(), &GUI::PopupDialog::finished, this, &GuidelinesUI::on_hide);
        if (receiver && slot)
            connect(this, SIGNAL(hide(int)), receiver, slot);
        layout->addWidget(ui_.form);
        popup_->setLayout(layout);
    }

    // Sizes are worked out on each opening, so a changed scale takes effect; fractions are cut
    // off. At a scale of 1.5 the captions get 30 pixels and the rows below int(43.5) = 43.
    const int iconSide = int(20 * Style::uiScale());
    for (auto [label, icon] : {std::pair{ui_.imgX, &iconX_}, std::pair{ui_.imgY, &iconY_},
                               std::pair{ui_.imgA, &iconAngle_}}) {
        if (!icon->isNull())
            label->setPixmap(icon->pixmap(QSize(iconSide, iconSide), QIcon::Normal, QIcon::Off));
    }
    const int listIcon = int(29 * Style::uiScale());
    ui_.tblGuidelines->setIconSize(QSize(listIcon, listIcon));

    {
        // Blocked so that clearing and filling do not run on_currentRowChanged for rows in
        // passing.
        SignalsBlocker block(ui_.tblGuidelines);
        ui_.tblGuidelines->clear();
        for (const Guideline& g : saved_) {
            // Passing the list as parent appends the item and makes the list its owner.
            auto* item = new QListWidgetItem(ui_.tblGuidelines);
            Present(item, g);
        }
        ui_.tblGuidelines->setCurrentRow(-1);
    }
    // The signal was blocked, so the boxes are reset by hand. Any negative row loads a default
    // guideline: horizontal at 0, with only Y and the angle open for input.
    on_currentRowChanged(-2);

    const QRect r = GUI::PopupDialog::popupGeometry(globalPos, popup_.data());
    popup_->popupAt(r.topLeft());
    // The width is fixed once, on the first opening, and stays when the popup is reused; the
    // height is left free.
    if (created) {
        const QSize hint = popup_->sizeHint();
        if (hint.isValid())
            popup_->setFixedWidth(hint.width());
    }
}

void GuidelinesUI::ShowBelow(QWidget* anchor, QObject* receiver, const char* slot, RulersAndGuides* owner)
{
    if (!owner) {
        qCCritical(dataViewLog) << "GuidelinesUI: no guidelines to edit";
        return;
    }
    QWidget* window = owner->Window();
    QPoint global;
    // The last pixel row of the anchor: for a height of 24 this is y = 23. With neither anchor nor
    // window the position stays (0, 0).
    if (anchor)
        global = anchor->mapToGlobal(QPoint(0, anchor->height() - 1));
    else if (window)
        global = window->mapToGlobal(QPoint(0, 0));
    ShowAt(window, global, receiver, slot, owner);
}

void GuidelinesUI::Present(QListWidgetItem* item, const Guideline& g) const
{
    // A vertical or horizontal line shows only the coordinate that places it, an angled one its
    // point and angle, as in "10.0x20.5 : 45.00°". The rounding is for display; the guideline
    // keeps its full values.
    switch (guidelineOrientation(g.angle)) {
    case GuidelineOrientation::Vertical:
        item->setIcon(iconX_);
        item->setText(QString::number(g.x, 'f', 1));
        break;
    case GuidelineOrientation::Horizontal:
        item->setIcon(iconY_);
        item->setText(QString::number(g.y, 'f', 1));
        break;
    case GuidelineOrientation::Angled:
        item->setIcon(iconAngle_);
        item->setText(QStringLiteral("%1x%2 : %3°")
                          .arg(QString::number(g.x, 'f', 1), QString::number(g.y, 'f', 1),
                               QString::number(double(g.angle), 'f', 2)));
        break;
    }
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void GuidelinesUI::on_currentRowChanged(int row)
{
    row_ = row;
    // A copy, so typing leaves the owner's list alone until Change or Add is pressed.
    edited_ = HasRow(row) ? owner_->Guidelines()[size_t(row)] : Guideline();
    if (!ui_.form)
        return;
    switch (guidelineOrientation(edited_.angle)) {
    case GuidelineOrientation::Vertical:
        ui_.eX->setEnabled(true);
        ui_.eY->setEnabled(false);
        ui_.eX->setValue(edited_.x);
        // Y does not place a vertical line, so its box shows 0 and is disabled; the horizontal
        // case does the same with X.
        ui_.eY->setValue(0);
        ui_.eX->setFocus(Qt::OtherFocusReason);
        break;
    case GuidelineOrientation::Horizontal:
        ui_.eX->setEnabled(false);
        ui_.eY->setEnabled(true);
        ui_.eX->setValue(0);
        ui_.eY->setValue(edited_.y);
        ui_.eY->setFocus(Qt::OtherFocusReason);
        break;
    case GuidelineOrientation::Angled:
        ui_.eX->setEnabled(true);
        ui_.eY->setEnabled(true);
        ui_.eX->setValue(edited_.x);
        ui_.eY->setValue(edited_.y);
        ui_.eX->setFocus(Qt::OtherFocusReason);
        break;
    }
    ui_.eA->setValue(double(edited_.angle));
    // Called directly, since a box that already shows its value need not report a change.
    UpdateButtons();
}

void GuidelinesUI::UpdateButtons()
{
    if (!ui_.form)
        return;
    // With a current row only Remove is open; without one Add is, and Change joins it when a
    // loaded row still exists and the typed values differ from it. Loading row 2 and typing a new
    // X clears the current row, which opens both Add and Change.
    const int r = ui_.tblGuidelines->currentRow();
    ui_.bnAdd->setEnabled(r < 0);
    ui_.bnDel->setEnabled(r >= 0);
    ui_.bnChange->setEnabled(r < 0 && HasRow(row_) && Differs(edited_, owner_->Guidelines()[size_t(row_)]));
}

void GuidelinesUI::SelectMatching()
{
    if (!ui_.form || !owner_)
        return;
    // The signal must stay blocked: on_currentRowChanged would reload edited_ over what the user
    // is typing and replace row_, the target of Change.
    SignalsBlocker block(ui_.tblGuidelines);
    const GuidelineOrientation o = guidelineOrientation(edited_.angle);
    const std::vector<Guideline>& list = owner_->Guidelines();
    for (size_t i = 0; i < list.size(); ++i) {
        const Guideline& g = list[i];
        if (std::fabs(double(g.angle) - double(edited_.angle)) > kEditTolerance)
            continue;
        const bool sameX = std::fabs(g.x - edited_.x) <= kEditTolerance;
        const bool sameY = std::fabs(g.y - edited_.y) <= kEditTolerance;
        // The coordinate that does not place the line is ignored. A vertical guideline stored as
        // (100, 240) matches edited values of (100, 0), which is what its disabled Y box shows.
        const bool match = o == GuidelineOrientation::Vertical     ? sameX
                           : o == GuidelineOrientation::Horizontal ? sameY
                                                                   : sameX && sameY;
        if (match) {
            // Of several equal guidelines the first is picked.
            ui_.tblGuidelines->setCurrentRow(int(i));
            return;
        }
    }
    // No match clears the current row but leaves row_ alone, so Change still knows which guideline
    // was loaded.
    ui_.tblGuidelines->setCurrentRow(-1);
}

void GuidelinesUI::on_finalized_X(double value)
{
    // A value that is not finite is dropped and edited_ keeps its last X.
    if (!std::isfinite(value))
        return;
    edited_.x = value;
    // Matching comes first because UpdateButtons reads the current row it sets.
    SelectMatching();
    UpdateButtons();
}

void GuidelinesUI::on_finalized_Y(double value)
{
    if (!std::isfinite(value))
        return;
    edited_.y = value;
    SelectMatching();
    UpdateButtons();
}

void GuidelinesUI::on_finalized_A(double value)
{
    float angle = 0.0f;
    // Brings the angle into the stored range and float type before it is compared with the list; a
    // value that is not finite changes nothing.
    if (!normalizedGuidelineAngle(value, angle))
        return;
    edited_.angle = angle;
    if (ui_.form) {
        const GuidelineOrientation o = guidelineOrientation(angle);
        // Typing 90 closes Y, typing 0 closes X, any slanted angle opens both.
        ui_.eX->setEnabled(o != GuidelineOrientation::Horizontal);
        ui_.eY->setEnabled(o != GuidelineOrientation::Vertical);
    }
    SelectMatching();
    UpdateButtons();
}

void GuidelinesUI::on_add()
{
    // Repeats the condition of the Add button, because a public slot can also be called without
    // it.
    if (!owner_ || !ui_.form || ui_.tblGuidelines->currentRow() >= 0)
        return;
    if (!owner_->CheckGuidelinesUnlocked(popup_.data()))
        return;
    ISize size;
    if (GPU::FastViewport* viewport = owner_->MainViewport())
        size = viewport->BaseImageSize();
    const DPoint c(size.w / 2, size.h / 2);
    Guideline g = edited_;
    // Fills in what the user could not or did not enter from the middle of the image. For an
    // angled line (0, 0) counts as no point given: at 45 degrees on a 640 by 480 image it goes
    // through (320, 240), while (0, 5) is kept.
    switch (guidelineOrientation(g.angle)) {
    case GuidelineOrientation::Vertical:
        g.y = c.y;
        break;
    case GuidelineOrientation::Horizontal:
        g.x = c.x;
        break;
    case GuidelineOrientation::Angled:
        if (g.x == 0 && g.y == 0) {
            g.x = c.x;
            g.y = c.y;
        }
        break;
    }
    // Appended at the end, as the new row is below, so indices keep agreeing.
    owner_->Guidelines().push_back(g);
    owner_->UpdateGuidelines(true);
    // The specific name holds only while this is the single change; a second one turns it into the
    // general name.
    changeName = changeName.isEmpty() ? guidelineNewName() : guidelineChangingName();
    {
        SignalsBlocker block(ui_.tblGuidelines);
        auto* item = new QListWidgetItem(ui_.tblGuidelines);
        Present(item, g);
        ui_.tblGuidelines->setCurrentItem(item);
    }
    // Forgets the loaded row and resets edited_, ready for the next guideline.
    on_currentRowChanged(-2);
}

void GuidelinesUI::on_change()
{
    if (!owner_ || !ui_.form || ui_.tblGuidelines->currentRow() >= 0 || !HasRow(row_))
        return;
    if (!owner_->CheckGuidelinesUnlocked(popup_.data()))
        return;
    // The target is row_, since the current row is negative here: the typed values match no
    // guideline.
    owner_->Guidelines()[size_t(row_)] = edited_;
    owner_->UpdateGuidelines(true);
    changeName = guidelineChangingName();
    {
        SignalsBlocker block(ui_.tblGuidelines);
        // Makes the changed row current again without reloading it; edited_ already holds its
        // values.
        ui_.tblGuidelines->setCurrentRow(row_);
        if (QListWidgetItem* item = ui_.tblGuidelines->item(row_))
            Present(item, owner_->Guidelines()[size_t(row_)]);
    }
    UpdateButtons();
}

void GuidelinesUI::on_del()
{
    if (!owner_ || !ui_.form)
        return;
    // Uses the current row, not row_. If row 2 was loaded and the typed values then matched row 0,
    // row 0 is the one removed.
    const int r = ui_.tblGuidelines->currentRow();
    if (!HasRow(r))
        return;
    if (!owner_->CheckGuidelinesUnlocked(popup_.data()))
        return;
    owner_->Guidelines().erase(owner_->Guidelines().begin() + r);
    owner_->UpdateGuidelines(true);
    changeName = changeName.isEmpty() ? guidelineDeleteName() : guidelineChangingName();
    {
        SignalsBlocker block(ui_.tblGuidelines);
        // takeItem() hands the item over, so it has to be deleted here.
        delete ui_.tblGuidelines->takeItem(r);
        ui_.tblGuidelines->setCurrentRow(-1);
    }
    // Elements after r have moved down by one, so the remembered row must not survive the removal.
    on_currentRowChanged(-2);
}

void GuidelinesUI::on_accepted()
{
    if (!popup_)
        return;
    // If the list is locked by now, OK is treated as Cancel.
    if (owner_ && owner_->GuidelinesLocked())
        popup_->reject();
    else
        popup_->accept();
}

void GuidelinesUI::on_rejected()
{
    if (popup_)
        popup_->reject();
}

void GuidelinesUI::on_hide(int result)
{
    int emitted = 0;
    if (owner_) {
        const std::vector<Guideline>& list = owner_->Guidelines();
        // Sizes are compared first, so the loop never indexes past the end of saved_. Order
        // counts, and a guideline added and removed again leaves the list unchanged.
        bool unchanged = list.size() == saved_.size();
        for (size_t i = 0; unchanged && i < list.size(); ++i)
            unchanged = !Differs(list[i], saved_[i]);
        // Accepted edits are already in the owner's list, so only the answer is needed. Any other
        // result writes the snapshot back, and only if something changed.
        if (result == 1)
            emitted = unchanged ? 0 : 1;
        else if (!unchanged)
            owner_->SetGuidelines(saved_);
    }
    // changeName is left set even when 0 is sent, so it has meaning only together with 1.
    emit hide(emitted);
    // From here until the next ShowAt the editing slots find no owner and leave every list alone.
    owner_ = nullptr;
}

} // namespace Pelor::DataView
