/*
 * Holds the table of the sixteen adjustments, the base class answers on colour models, and the
 * code that wraps a settings panel in a titled box. ColorModelCode reduces a channel set to a
 * small code of the kind IsAvailable tests. InstallAdjustmentGroupBox takes its title from the
 * table and needs moveLayout to strip the panel of its layout before the panel can get a new one.
 */
#include "document/adjustments/Adjustment.h"

#include "gui/style/StyleSetup.h"

#include <QCoreApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace Pelor::Document {

// Looked up by position, so each entry must stay at the index its first field gives. The names are
// only marked for translation here and are translated when used; the doubled ampersand shows as a
// single one in a box title.
const sAdjustmentInfo AdjustmentsInfo[16] = {
    {0, QT_TRANSLATE_NOOP("Adjustments", "Levels"), true, "Levels_HINT"},
    {1, QT_TRANSLATE_NOOP("Adjustments", "Curves"), true, "Curves_HINT"},
    {2, QT_TRANSLATE_NOOP("Adjustments", "Brightness/Contrast"), true, "Brightness/Contrast_HINT"},
    {3, QT_TRANSLATE_NOOP("Adjustments", "Vibrance/Saturation"), true, "Vibrance/Saturation_HINT"},
    {4, QT_TRANSLATE_NOOP("Adjustments", "HueSaturation"), true, "HueSaturation_HINT"},
    {5, QT_TRANSLATE_NOOP("Adjustments", "ColorBalance"), true, "ColorBalance_HINT"},
    {6, QT_TRANSLATE_NOOP("Adjustments", "Invert"), false, "Invert_HINT"},
    {7, QT_TRANSLATE_NOOP("Adjustments", "Threshold"), true, "Threshold_HINT"},
    {8, QT_TRANSLATE_NOOP("Adjustments", "Posterize"), true, "Posterize_HINT"},
    {9, QT_TRANSLATE_NOOP("Adjustments", "Black && White"), true, "Black&&White_HINT"},
    {10, QT_TRANSLATE_NOOP("Adjustments", "PhotoFilter"), true, "PhotoFilter_HINT"},
    {11, QT_TRANSLATE_NOOP("Adjustments", "GradientMapSolid"), true, "GradientMapSolid_HINT"},
    {12, QT_TRANSLATE_NOOP("Adjustments", "GradientMapNoise"), true, "GradientMapNoise_HINT"},
    {13, QT_TRANSLATE_NOOP("Adjustments", "SelectiveColor"), true, "SelectiveColor_HINT"},
    {14, QT_TRANSLATE_NOOP("Adjustments", "3D LUT"), true, "3DLUT_HINT"},
    {15, QT_TRANSLATE_NOOP("Adjustments", "Exposure"), true, "Exposure_HINT"},
};

int Adjustment::ColorModelCode(DataStorage::ChannelSet channels)
{
    // The mask drops bit 0 and the bits from 13 up, so 0x201c becomes 0x1c and gives 2. The rest
    // must match a case exactly: a partial or mixed set gives 0.
    switch (channels.bits() & 0x1ffeu) {
    case 0x2u:
        return 1;
    case 0x1cu:
        return 2;
    case 0x1e0u:
        return 3;
    case 0xe00u:
        return 4;
    case 0x1000u:
        return 5;
    default:
        return 0;
    }
}

bool Adjustment::IsAvailable(int colorModel) const
{
    if (colorModel == 0)
        return false;
    if (colorModel == 1) {
        const int type = Type();
        // Each set bit of 0x6638 is a type refused for model 1: 3, 4, 5, 9, 10, 13 and 14. Shifted
        // by 4 it ends in a 1, so type 4 is refused; by 6 in a 0, so type 6 is available. The
        // range test keeps the shift defined.
        return !(type >= 0 && type < 32 && ((0x6638u >> type) & 1u));
    }
    return true;
}

bool Adjustment::IsEqual(const Adjustment*) const
{
    // The argument is not looked at, so null also counts as equal.
    return true;
}

void Adjustment::AdjustWorkingFormat(DataStorage::ChannelSet*, int*, CMM::cProfile::ptr_t*) const {}

namespace AdjustmentDetail {
namespace {

// Qt installs a layout on one widget only: the panel's items (with their
// grid cells) move into a layout of the same kind on the box, and the
// panel's own layout goes.
void moveLayout(QWidget* panel, QWidget* box)
{
    QLayout* own = panel->layout();
    if (!own)
        return;
    QLayout* target = nullptr;
    if (auto* grid = qobject_cast<QGridLayout*>(own)) {
        auto* copy = new QGridLayout(box);
        copy->setHorizontalSpacing(grid->horizontalSpacing());
        copy->setVerticalSpacing(grid->verticalSpacing());
        while (grid->count() > 0) {
            int row = 0, column = 0, rows = 1, columns = 1;
            // The cell must be read before takeAt, which removes the item and its position from
            // the grid.
            grid->getItemPosition(0, &row, &column, &rows, &columns);
            QLayoutItem* item = grid->takeAt(0);
            if (QWidget* w = item->widget())
                w->setParent(box);
            copy->addItem(item, row, column, rows, columns, item->alignment());
        }
        target = copy;
    } else {
        auto* boxLayout = qobject_cast<QBoxLayout*>(own);
        auto* copy = new QBoxLayout(boxLayout ? boxLayout->direction() : QBoxLayout::TopToBottom, box);
        while (own->count() > 0) {
            QLayoutItem* item = own->takeAt(0);
            if (QWidget* w = item->widget())
                w->setParent(box);
            copy->addItem(item);
        }
        target = copy;
    }
    target->setContentsMargins(own->contentsMargins());
    target->setSpacing(own->spacing());
    // Empty by now, so no moved item goes with it; while it exists the panel accepts no other
    // layout.
    delete own;
}

} // namespace
} // namespace AdjustmentDetail

using AdjustmentDetail::moveLayout;

QWidget* InstallAdjustmentGroupBox(QWidget* panel, unsigned type, const char* defaultsSlot)
{
    if (!panel || type >= 16)
        return panel;
    auto* box = new QGroupBox(QCoreApplication::translate("Adjustments", AdjustmentsInfo[type].name));
    moveLayout(panel, box);
    if (defaultsSlot) {
        auto* button = new QPushButton(QCoreApplication::translate("Brushes", "Defaults"));
        auto* holder = new QWidget;
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(7, 6, 7, 0);
        holderLayout->addWidget(button, 0, Qt::AlignLeft);
        // A panel that came without a layout left the box without one too.
        if (!box->layout())
            box->setLayout(new QVBoxLayout);
        box->layout()->addWidget(holder);
        // The slot is a SLOT() string resolved on the panel at run time: a wrong name still
        // compiles and the button then does nothing.
        QObject::connect(button, SIGNAL(clicked(bool)), panel, defaultsSlot);
    }
    auto* outer = new QVBoxLayout(panel);
    if (Style::isModernStyle())
        outer->setContentsMargins(0, 4, 1, 4);
    else
        outer->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(box);
    return panel;
}

} // namespace Pelor::Document
