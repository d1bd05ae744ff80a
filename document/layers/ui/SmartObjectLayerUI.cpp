#include "document/layers/ui/SmartObjectLayerUI.h"

#include "document/layers/SmartObjectLayer.h"
#include "document/workspace/UserCommands.h"
#include "document/workspace/WorkSpace.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QSpacerItem>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace Pelor::Document {

namespace SmartObjectLayerUIDetail {
namespace {

QToolButton* textButton(QWidget* parent, QVBoxLayout* layout, const char* name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(b);
    return b;
}

} // namespace
} // namespace SmartObjectLayerUIDetail

using namespace SmartObjectLayerUIDetail;

void SmartObjectLayerForm::setupUi(QWidget* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("SmartObjectLayerUIClass"));
    form->resize(232, 294);
    form->setMinimumWidth(232);
    verticalLayout_2 = new QVBoxLayout(form);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(4, 4, 4, 0);

    gbLinked = new QGroupBox(form);
    gbLinked->setObjectName(QStringLiteral("gbLinked"));
    auto* linked = new QVBoxLayout(gbLinked);
    linked->setObjectName(QStringLiteral("verticalLayout"));
    linked->setSpacing(4);
    linked->setContentsMargins(0, 0, 0, 0);
    sLinkedRef = new QLabel(gbLinked);
    sLinkedRef->setObjectName(QStringLiteral("sLinkedRef"));
    linked->addWidget(sLinkedRef);
    sWarning = new QLabel(gbLinked);
    sWarning->setObjectName(QStringLiteral("sWarning"));
    linked->addWidget(sWarning);
    auto* buttons = new QVBoxLayout;
    buttons->setObjectName(QStringLiteral("verticalLayout_3"));
    buttons->setSpacing(6);
    buttons->setContentsMargins(10, 0, 10, 0);
    bnRelink = textButton(gbLinked, buttons, "bnRelink");
    bnRefresh = textButton(gbLinked, buttons, "bnRefresh");
    bnEditContents1 = textButton(gbLinked, buttons, "bnEditContents1");
    bnLinkedToEmbed = textButton(gbLinked, buttons, "bnLinkedToEmbed");
    bnConvertToLayers1 = textButton(gbLinked, buttons, "bnConvertToLayers1");
    linked->addLayout(buttons);
    auto* line = new QFrame(gbLinked);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    linked->addWidget(line);
    verticalLayout_2->addWidget(gbLinked);

    gbEmbed = new QGroupBox(form);
    gbEmbed->setObjectName(QStringLiteral("gbEmbed"));
    auto* embed = new QVBoxLayout(gbEmbed);
    embed->setObjectName(QStringLiteral("verticalLayout_8"));
    embed->setSpacing(4);
    embed->setContentsMargins(10, 4, 10, 0);
    bnRefresh2 = textButton(gbEmbed, embed, "bnRefresh2");
    bnEditContents2 = textButton(gbEmbed, embed, "bnEditContents2");
    bnEmbedToLinked = textButton(gbEmbed, embed, "bnEmbedToLinked");
    bnConvertToLayers2 = textButton(gbEmbed, embed, "bnConvertToLayers2");
    verticalLayout_2->addWidget(gbEmbed);
    verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    retranslateUi(form);
}

void SmartObjectLayerForm::retranslateUi(QWidget* form)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("SmartObjectLayerUIClass", text); };
    form->setWindowTitle(tr("Smart Object Properties"));
    gbLinked->setTitle(tr("Linked Smart Object"));
    sLinkedRef->setText(tr("..."));
    sWarning->setText(tr("\u26a0 File Not Exist"));
    bnRelink->setText(tr("Relink..."));
    bnRefresh->setText(tr("Update Modified Content"));
    bnEditContents1->setText(tr("Edit Contents"));
    bnLinkedToEmbed->setText(tr("Embed"));
    bnConvertToLayers1->setText(tr("Convert to Layers"));
    gbEmbed->setTitle(tr("Embeded Smart Object"));
    bnRefresh2->setText(tr("Update Modified Content"));
    bnEditContents2->setText(tr("Edit Contents"));
    bnEmbedToLinked->setText(tr("Convert to Linked..."));
    bnConvertToLayers2->setText(tr("Convert to Layers"));
}

SmartObjectLayerUI::SmartObjectLayerUI(SmartObjectLayer* layer) : m_layer(layer)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        if (app->metaObject()->indexOfSignal("languageChanged(QString)") >= 0)
            connect(app, SIGNAL(languageChanged(QString)), this, SLOT(Retranslate()));
}

SmartObjectLayerUI::~SmartObjectLayerUI() = default;

void SmartObjectLayerUI::start(WorkSpace* ws)
{
    if (m_started || !m_layer)
        return;
    m_started = true;
    m_ws = ws;
    m_form.setupUi(this);
    const unsigned b = ws ? UserCommands::SO_Flags(ws, ws->Active().layers) : 0u;
    if (m_layer->embedded.isEmpty()) {
        m_form.gbEmbed->hide();
        const QString link = m_layer->linkPath;
        m_form.sLinkedRef->setText(link);
        const int status = m_layer->LinkStatus();
        m_form.sWarning->setVisible(status == 1);
        m_form.bnRefresh->setVisible(status == 2);
        m_form.bnRelink->setEnabled(b & 0x10);
        m_form.bnEditContents1->setEnabled(b & 0x8);
        m_form.bnLinkedToEmbed->setEnabled(b & 0x80);
        m_form.bnConvertToLayers1->setEnabled(b & 0x200);
        bind(m_form.bnRelink, "SO_RelinkToFile", false);
        bind(m_form.bnRefresh, "SO_UpdateModifiedContent", true);
        bind(m_form.bnEditContents1, "SO_EditContents", true);
        bind(m_form.bnLinkedToEmbed, "SO_LinkedToEmbed", true);
        bind(m_form.bnConvertToLayers1, "SO_ConvertToLayers", true);
    } else {
        m_form.gbLinked->hide();
        m_form.bnRefresh2->setVisible(!m_layer->linkPath.isEmpty() && m_layer->LinkStatus() == 2);
        m_form.bnEditContents2->setEnabled(b & 0x8);
        m_form.bnEmbedToLinked->setEnabled(b & 0x40);
        m_form.bnConvertToLayers2->setEnabled(b & 0x200);
        bind(m_form.bnRefresh2, "SO_UpdateModifiedContent", true);
        bind(m_form.bnEditContents2, "SO_EditContents", true);
        bind(m_form.bnEmbedToLinked, "SO_EmbedToLinked", false);
        bind(m_form.bnConvertToLayers2, "SO_ConvertToLayers", true);
    }
}

void SmartObjectLayerUI::bind(QToolButton* button, const char* command, bool closes)
{
    const QString name = QString::fromLatin1(command);
    connect(button, &QToolButton::clicked, this, [this, name, closes] {
        if (closes) {
            QPointer<QWidget> parent(parentWidget());
            QTimer::singleShot(0, this, [parent] {
                if (parent)
                    parent->hide();
            });
        }
        emit PlaySimpleCommand(name);
    });
}

void SmartObjectLayerUI::accept(bool) {}

void SmartObjectLayerUI::Retranslate()
{
    if (m_form.gbLinked)
        m_form.retranslateUi(this);
}

} // namespace Pelor::Document
