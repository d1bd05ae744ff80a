// The panels' shared base, feature boxes and warning icon.

#include "fileformat/panels/SaveOptionsBaseWidget.h"

#include "app/SignalsBlocker.h"
#include "app/VisibleText.h"
#include "gui/widgets/Param.h"

#include <QCoreApplication>
#include <QFont>
#include <QIcon>
#include <QBoxLayout>
#include <QLabel>

// The icon lives in the static library's resources, which a program must
// register before use.
static void initSaveOptionsResources() { Q_INIT_RESOURCE(panels); }

namespace Pelor::Document::FileFormat {

void SaveOptionsBaseWidget::SetProfileName(const QString& /*name*/) {}

QString SaveOptionsBaseWidget::InfoText() { return QString(); }

QIcon saveOptionsWarningIcon()
{
    // The static initialiser runs once, on the first call, and the comma expression makes its
    // value true. Registration goes through a function at global scope because Q_INIT_RESOURCE
    // cannot be used inside a namespace.
    static const bool registered = (initSaveOptionsResources(), true);
    (void)registered;
    return QIcon(QStringLiteral(":/png/Warning.png"));
}

QString profileBoxText(const QString& name)
{
    // arg applies to the quoted literal alone, before the join, so a percent sign in the
    // translated word is left as it is. The name sRGB is meant to read Profile: 'sRGB'.
    return QCoreApplication::translate("FileFormat", "Profile") + QStringLiteral(": '%1'").arg(visibleText(name));
}

QCheckBox* newPanelCheckBox(QWidget* parent, const char* objectName, const QString& text)
{
    auto* box = new QCheckBox(text, parent);
    // Panels that call connectSlotsByName rely on this name: it must equal the middle part of the
    // on_..._clicked slot.
    box->setObjectName(QLatin1String(objectName));
    return box;
}

QLabel* newPanelHeading(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("label"));
    QFont font = label->font();
    font.setBold(true);
    font.setWeight(75);
    label->setFont(font);
    return label;
}

GUI::Param* newParameterWidget(QWidget* parent, QBoxLayout* layout, const char* objectName, const QString& caption,
                               int minimum, int maximum, int value)
{
    auto* param = new GUI::Param(parent);
    param->setObjectName(QLatin1String(objectName));
    {
        // The inner block ends the blocker's life before the widget is handed back, so later
        // changes by the user are reported.
        const SignalsBlocker quiet(param);
        param->setText(caption);
        param->setRange(minimum, maximum);
        param->setValue(value);
    }
    layout->addWidget(param);
    return param;
}

void initFeatureBox(QCheckBox* box, FileSaveOptionsBase* set, uint32_t featureBit, uint32_t lostBit)
{
    const bool enabled = (set->m_capabilities & featureBit) != 0;
    box->setEnabled(enabled);
    // A used bit without its capability bit shows as unchecked, while m_usedFeatures itself stays
    // unchanged. The icon below depends on the lost bit alone, so a disabled box can carry the
    // warning too.
    box->setChecked(enabled && (set->m_usedFeatures & featureBit));
    box->setIcon((set->m_lostFeatures & lostBit) ? saveOptionsWarningIcon() : QIcon());
}

// The setter runs first and the lost bit is written after it, so this bit ends up matching the box
// whatever the setter did to it. Other lost bits are kept: with a word of 5 and a lostBit of 4,
// checking leaves 1 and unchecking leaves 5. The whole word is returned, not just this bit.
uint32_t clickFeatureBox(QCheckBox* box, FileSaveOptionsBase* set, void (FileSaveOptionsBase::*setUsed)(bool),
                         uint32_t lostBit, bool used)
{
    (set->*setUsed)(used);
    if (used) {
        set->m_lostFeatures &= ~lostBit;
        box->setIcon(QIcon());
    } else {
        set->m_lostFeatures |= lostBit;
        box->setIcon(saveOptionsWarningIcon());
    }
    return set->m_lostFeatures;
}

} // namespace Pelor::Document::FileFormat
