#include "filter/postart/panels/PostAdjustUI.h"

#include "app/PelorApplication.h"
#include "app/PresetValues.h"
#include "document/combiner/BlendModeCombo.h"
#include "filter/ParameterItems.h"
#include "filter/postart/PostArtOptions.h"
#include "gui/style/StyleScaling.h"
#include "gui/widgets/PelorParam.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using Pelor::Filter::fourCC;

namespace {

QString adjustText(const char* text)
{
    return QCoreApplication::translate("PostAdjustUIClass", text);
}

} // namespace

void Ui_PostAdjustUIClass::setupUi(QWidget* panel)
{
    if (panel->objectName().isEmpty())
        panel->setObjectName(QStringLiteral("PostAdjustUIClass"));
    panel->resize(250, 56);
    panel->setMinimumSize(250, 0);
    verticalLayout = new QVBoxLayout(panel);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 6);
    verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(4);
    verticalLayout_2->setContentsMargins(7, 4, 7, 6);
    adjOpacity = new PelorParam(panel);
    adjOpacity->setObjectName(QStringLiteral("adjOpacity"));
    verticalLayout_2->addWidget(adjOpacity);
    frameMethod = new QWidget(panel);
    frameMethod->setObjectName(QStringLiteral("frameMethod"));
    horizontalLayout_7c = new QHBoxLayout(frameMethod);
    horizontalLayout_7c->setObjectName(QStringLiteral("horizontalLayout_7c"));
    horizontalLayout_7c->setSpacing(4);
    horizontalLayout_7c->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(frameMethod);
    label->setObjectName(QStringLiteral("label"));
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    horizontalLayout_7c->addWidget(label);
    adjMethod = new QComboBox(frameMethod);
    adjMethod->setObjectName(QStringLiteral("adjMethod"));
    adjMethod->setIconSize(QSize(0, 0));
    horizontalLayout_7c->addWidget(adjMethod);
    verticalLayout_2->addWidget(frameMethod);
    verticalLayout->addLayout(verticalLayout_2);
    line = new QFrame(panel);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    verticalLayout->addWidget(line);
    retranslateUi(panel);
}

void Ui_PostAdjustUIClass::retranslateUi(QWidget*)
{
    adjOpacity->setText(adjustText("Blend with Original"));
    adjOpacity->setStatusTip(adjustText("Blend with Original_HINT"));
    frameMethod->setStatusTip(adjustText("Blend Method_HINT"));
    label->setText(adjustText("Method"));
}

PostAdjustUI::PostAdjustUI(QWidget* parent)
    : QWidget(parent)
{
    ui_.setupUi(this);
    Pelor::Style::makeSeparatorLine(ui_.line, true);
    Pelor::Document::FillBlendModeCombo(ui_.adjMethod, false, true, 2);
    ui_.adjOpacity->setRange(0, 100);
    ui_.adjOpacity->setSuffix(QStringLiteral("%"));
    PostAdjustOptions defaults;
    setOptions(defaults);
    connect(ui_.adjMethod, qOverload<int>(&QComboBox::currentIndexChanged), this, &PostAdjustUI::my_valueChanged);
    connect(ui_.adjOpacity, qOverload<int>(&PelorParam::valueChanged), this, &PostAdjustUI::my_valueChanged);
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        connect(app, &PelorApplication::languageChanged, this, &PostAdjustUI::Retranslate);
}

PostAdjustUI::~PostAdjustUI()
{
    qCDebug(Pelor::Filter::panelsLogCategory, "~PostAdjustUI() exec");
}

void PostAdjustUI::setOptions(const PostAdjustOptions& options)
{
    updating_ = true;
    const int index = ui_.adjMethod->findData(options.method, Pelor::Document::kBlendModeIdRole);
    ui_.adjMethod->setCurrentIndex(index);
    unlistedMethod_ = index < 0 ? options.method : 0;
    ui_.adjOpacity->setValue(int(options.blend));
    updating_ = false;
}

void PostAdjustUI::getOptions(PostAdjustOptions& options) const
{
    options.method = ui_.adjMethod->currentIndex() < 0
                         ? unlistedMethod_
                         : ui_.adjMethod->currentData(Pelor::Document::kBlendModeIdRole).toInt();
    options.blend = ui_.adjOpacity->value();
}

void PostAdjustUI::writePreset(PresetValues& values) const
{
    PostAdjustOptions o;
    getOptions(o);
    setPresetInt(values, fourCC("aJMe"), o.method);
    setPresetInt(values, fourCC("aJOp"), o.blend);
}

void PostAdjustUI::readPreset(const PresetValues& values, PostAdjustOptions& options)
{
    PostArtParams block;
    block.method = getPresetInt(values, fourCC("aJMe"), 2);
    block.blend = getPresetInt(values, fourCC("aJOp"), 0);
    PostAdjustParamsToOptions(block, options);
}

void PostAdjustUI::my_valueChanged()
{
    if (!updating_)
        emit valueChanged();
}

void PostAdjustUI::Retranslate()
{
    ui_.retranslateUi(this);
    Pelor::Document::RetranslateBlendModeCombo(ui_.adjMethod);
}
