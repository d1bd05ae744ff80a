/*
 * Builds the options dialog in code and keeps m_params in step with its controls. Values travel
 * two ways: ParamsToUI writes m_params into the widgets with their signals blocked, and
 * OnParamChanged_Private reads the widgets back and emits parametersChanged. Edits of the
 * parameters, the showing and a restore of the defaults end in that second path. The save flag is
 * tracked apart and triggers no recomputation. Widgets must exist before retranslate or ParamsToUI
 * runs, and the connections come last so that filling them in stays silent.
 */
#include "document/adjustments/AutoLevelsDialog.h"

#include "app/SignalsBlocker.h"
#include "gui/widgets/PelorSpinBox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace Pelor::Document {

ACCOptionsDlg::ACCOptionsDlg(const sACCParams& params, QWidget* parent, bool showAlgorithms)
    : GUI::FileOptionsDialog(parent, 0x1d), m_params(params), m_showAlgorithms(showAlgorithms)
{
    setObjectName(QStringLiteral("ACCOptionsDlg"));
    resize(484, 243);
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(2);
    outer->setContentsMargins(0, 5, 0, 6);
    GUI::FileOptionsDialog::addTitleBarMargin(outer, 0x20);

    m_gbAlgorithms = new QGroupBox(this);
    m_gbAlgorithms->setObjectName(QStringLiteral("gbAlgorithms"));
    auto* algorithms = new QVBoxLayout(m_gbAlgorithms);
    // Both buttons share the group box as parent, so Qt makes them mutually exclusive.
    m_rbMonochromatic = new QRadioButton(m_gbAlgorithms);
    m_rbMonochromatic->setObjectName(QStringLiteral("rbMonochromatic"));
    m_rbPerChannel = new QRadioButton(m_gbAlgorithms);
    m_rbPerChannel->setObjectName(QStringLiteral("rbPerChannel"));
    m_rbPerChannel->setChecked(true);
    algorithms->addWidget(m_rbMonochromatic);
    algorithms->addWidget(m_rbPerChannel);
    outer->addWidget(m_gbAlgorithms);

    m_gbClipping = new QGroupBox(this);
    m_gbClipping->setObjectName(QStringLiteral("groupBox_2"));
    auto* clipping = new QVBoxLayout(m_gbClipping);
    // The box argument is a reference to the member pointer, so the row fills it in. The label has
    // no member; retranslate finds it by the object name given here, so the two names must match.
    const auto clipRow = [&](const char* labelName, ::PelorSpinBoxDbl*& box, const char* boxName) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(m_gbClipping);
        label->setObjectName(QString::fromLatin1(labelName));
        box = new ::PelorSpinBoxDbl(m_gbClipping);
        box->setObjectName(QString::fromLatin1(boxName));
        box->setDecimals(2);
        box->setMinimum(0.0);
        box->setMaximum(double(kMaxACCClip));
        box->setSingleStep(0.01);
        box->setSuffix(QStringLiteral("%"));
        row->addWidget(label);
        row->addStretch(1);
        row->addWidget(box);
        clipping->addLayout(row);
    };
    clipRow("lblShadows", m_dsbShadows, "dsbShadows");
    clipRow("lblHighlights", m_dsbHighlights, "dsbHighlights");
    outer->addWidget(m_gbClipping);

    m_cbSaveAsDefaults = new QCheckBox(this);
    m_cbSaveAsDefaults->setObjectName(QStringLiteral("cbSaveAsDefaults"));
    outer->addWidget(m_cbSaveAsDefaults);
    outer->addStretch(1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    outer->addWidget(line);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->setContentsMargins(7, 3, 7, 0);
    m_btnRestoreDefaults = new QPushButton(this);
    m_btnRestoreDefaults->setObjectName(QStringLiteral("btnRestoreDefaults"));
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("dlgButtons"));
    buttons->addWidget(m_btnRestoreDefaults);
    buttons->addWidget(box);
    outer->addLayout(buttons);
    retranslate();

    ParamsToUI();
    m_cbSaveAsDefaults->setChecked(false);
    m_gbAlgorithms->setEnabled(showAlgorithms);
    m_gbAlgorithms->setVisible(showAlgorithms);
    // The size is taken after the algorithm group may have been hidden, so no gap is left for it.
    resize(sizeHint());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_btnRestoreDefaults, &QPushButton::clicked, this, &ACCOptionsDlg::OnRestoreDefaults);
    connect(m_rbMonochromatic, &QRadioButton::toggled, this, &ACCOptionsDlg::OnRbAlgParamChanged);
    connect(m_rbPerChannel, &QRadioButton::toggled, this, &ACCOptionsDlg::OnRbAlgParamChanged);
    connect(m_dsbShadows, &::PelorSpinBoxDbl::valueChanged, this, &ACCOptionsDlg::OnParamChanged_Private);
    connect(m_dsbHighlights, &::PelorSpinBoxDbl::valueChanged, this, &ACCOptionsDlg::OnParamChanged_Private);
    connect(m_cbSaveAsDefaults, &QCheckBox::toggled, this, &ACCOptionsDlg::OnSaveAsDefaults);
}

// The widget pointers are owned by their Qt parents, so nothing has to be deleted here.
ACCOptionsDlg::~ACCOptionsDlg() = default;

void ACCOptionsDlg::retranslate()
{
    // The context is the bare class name, whereas the tr() that Q_OBJECT provides would use the
    // name with its namespaces, so translations have to be filed under this one.
    auto tr = [](const char* text) { return QCoreApplication::translate("ACCOptionsDlg", text); };
    setWindowTitle(tr("Auto Color Correction Options"));
    m_gbAlgorithms->setTitle(tr("Algorithms"));
    m_rbMonochromatic->setText(tr("Enhance Monochromatic Contrast"));
    m_rbPerChannel->setText(tr("Enhance Per Channel Contrast"));
    m_gbClipping->setTitle(tr("Target Colors && Clipping"));
    findChild<QLabel*>(QStringLiteral("lblShadows"))->setText(tr("Shadows clip"));
    findChild<QLabel*>(QStringLiteral("lblHighlights"))->setText(tr("Highlights clip"));
    m_cbSaveAsDefaults->setText(tr("Save as defaults"));
    m_btnRestoreDefaults->setText(tr("Restore Defaults"));
}

void ACCOptionsDlg::ParamsToUI()
{
    // OnParamChanged_Private reads all the parameter controls at once. Without the blocker,
    // setting the shadows box could copy the old highlights value into m_params before the new one
    // has been shown.
    SignalsBlocker blocker({m_rbMonochromatic, m_rbPerChannel, m_dsbShadows, m_dsbHighlights});
    if (m_params.Algorithm == 1)
        m_rbMonochromatic->setChecked(true);
    else
        m_rbPerChannel->setChecked(true);
    m_dsbShadows->setValue(double(m_params.ShadowsClip));
    m_dsbHighlights->setValue(double(m_params.HighlightsClip));
}

void ACCOptionsDlg::showEvent(QShowEvent* event)
{
    GUI::FileOptionsDialog::showEvent(event);
    // A zero timer fires once control is back in the event loop, so this parametersChanged comes
    // after the show event has been handled.
    QTimer::singleShot(0, this, &ACCOptionsDlg::OnParamChanged_Private);
}

void ACCOptionsDlg::changeEvent(QEvent* event)
{
    GUI::FileOptionsDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void ACCOptionsDlg::OnParamChanged_Private()
{
    // With the algorithms hidden the result is 2, whatever was passed in; otherwise the checked
    // button maps to 1 or 2.
    m_params.Algorithm = m_showAlgorithms ? 1 + (m_rbPerChannel->isChecked() ? 1 : 0) : 2;
    m_params.ShadowsClip = std::clamp(float(m_dsbShadows->value()), 0.0f, kMaxACCClip);
    m_params.HighlightsClip = std::clamp(float(m_dsbHighlights->value()), 0.0f, kMaxACCClip);
    emit parametersChanged();
}

// A switch toggles both buttons, one off and one on. Reacting to the one that turns on gives a
// single parametersChanged per switch.
void ACCOptionsDlg::OnRbAlgParamChanged(bool set)
{
    if (set)
        OnParamChanged_Private();
}

// The defaults set Algorithm to 1; if the algorithms are hidden, the final call turns it back into
// 2. The controls are updated silently, so the owner gets one parametersChanged for the whole
// reset.
void ACCOptionsDlg::OnRestoreDefaults()
{
    m_params.SetDefaults();
    m_saveAsDefaults = false;
    ParamsToUI();
    {
        SignalsBlocker blocker(m_cbSaveAsDefaults);
        m_cbSaveAsDefaults->setChecked(false);
    }
    OnParamChanged_Private();
}

void ACCOptionsDlg::OnSaveAsDefaults()
{
    m_saveAsDefaults = m_cbSaveAsDefaults->isChecked();
}

} // namespace Pelor::Document
