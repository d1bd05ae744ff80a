#include "gui/widgets/PelorParamForm.h"

#include "gui/style/StyleElements.h"
#include "gui/widgets/PelorSlider.h"

#include <QAbstractSpinBox>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

void PelorParamForm::build(QFrame* owner, const QString& className, const QString& outerName, QAbstractSpinBox* box)
{
    if (owner->objectName().isEmpty())
        owner->setObjectName(className);
    owner->resize(248, 50);
    outer = new QVBoxLayout(owner);
    outer->setObjectName(outerName);
    outer->setSpacing(4);
    outer->setContentsMargins(0, 0, 0, 0);
    captionRow = new QHBoxLayout();
    captionRow->setObjectName(QStringLiteral("hboxLayout"));
    captionRow->setSpacing(0);
    label = new QLabel(QStringLiteral("TextLabel"), owner);
    label->setObjectName(QStringLiteral("label"));
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    captionRow->addWidget(label);
    labelSuffix = new QLabel(owner);
    labelSuffix->setObjectName(QStringLiteral("labelSuffix"));
    labelSuffix->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    labelSuffix->clear();
    captionRow->addWidget(labelSuffix);
    boxRow = new QHBoxLayout();
    boxRow->setObjectName(QStringLiteral("horizontalLayout"));
    boxRow->setSpacing(0);
    boxRow->setContentsMargins(4, -1, -1, -1);
    paramBox = box;
    box->setParent(owner);
    box->setObjectName(QStringLiteral("ParamBox"));
    box->setMinimumWidth(owner->style()->pixelMetric(QStyle::PixelMetric(Pelor::Style::PM_ParamSpinBoxWidth)));
    boxRow->addWidget(box);
    captionRow->addLayout(boxRow);
    label->setBuddy(box);
    outer->addLayout(captionRow);
    slider = new PelorSlider(owner);
    slider->setObjectName(QStringLiteral("ParamSlider"));
    slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slider->setFocusPolicy(Qt::NoFocus);
    slider->setOrientation(Qt::Horizontal);
    outer->addWidget(slider);
}

namespace Pelor::GUI {

bool wantsSpinBoxFocus(const QFrame* owner, const QAbstractSpinBox* box, const PelorSlider* slider)
{
    return owner->isVisible() && !box->hasFocus() && slider->rect().contains(slider->mapFromGlobal(QCursor::pos()));
}

void giveSpinBoxFocus(QAbstractSpinBox* box)
{
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
}

} // namespace Pelor::GUI
