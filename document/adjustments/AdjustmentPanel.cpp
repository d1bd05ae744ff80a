/*
 * Runs one editing session of an adjustment layer, from the transaction that start opens to the
 * commit or rollback in accept or the destructor. Widget slots and presets change the working
 * copy, then DefferedUpdate leads to OnLayerInvalidate, which writes that copy into the
 * transaction's document and invalidates the layer. The owner layer keeps the values from before
 * the session, and accept compares against them to decide whether anything is worth committing.
 */
#include "document/adjustments/AdjustmentPanel.h"

#include "app/ProductInfo.h"
#include "document/adjustments/AutoLevels.h"
#include "dataview/ImageWindow.h"
#include "document/DocumentData.h"
#include "document/core/Log.h"
#include "document/ui/PresetsUI.h"
#include "document/workspace/WorkSpace.h"
#include "gui/PelorMessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QVBoxLayout>

namespace Pelor::Document {

AdjustmentPanel::AdjustmentPanel(Scriptable* owner, int type)
    : BaseAutomationUI(nullptr), m_type(type), m_owner(qobject_cast<AdjustLayer*>(owner))
{
}

AdjustmentPanel::~AdjustmentPanel()
{
    // A host that drops the panel without accept leaves nothing half done.
    if (IsEditing())
        m_ws->RollbackTransaction();
    // The store is flushed whether the session was accepted or rolled back, since presets are kept
    // apart from the document.
    if (Presets* store = m_presets ? m_presets->Store() : nullptr) {
        if (!store->Flush()) {
            qCWarning(logCategory()) << "Adjustment panel: the presets of" << store->Name() << "were not saved";
            PelorMessageBox::warning(nullptr, productNameTranslated(),
                                     QCoreApplication::translate("DocumentFilters",
                                                                 "The presets could not be saved to %1")
                                         .arg(QDir::toNativeSeparators(store->UserFilePath())));
        }
    }
}

bool AdjustmentPanel::IsEditing() const
{
    // The flag alone is not enough: the QPointer turns null when the workspace is destroyed, and
    // the transaction may have ended elsewhere.
    return m_open && m_ws && m_ws->IsInTransaction();
}

void AdjustmentPanel::SetImageWindow(DataView::ImageWindow* window)
{
    m_window = window;
}

DataStorage::ChannelSet AdjustmentPanel::ColourChannels() const
{
    WorkSpace* ws = Workspace();
    if (!ws)
        return DataStorage::ChannelSet(0u);
    // The scene graph names its working channels once a view shows the
    // document; before that, the document's own colour channels.
    uint32_t colour = ws->GetWorkingChannels().bits() & 0x1ffeu;
    if (colour == 0 && ws->GetDocument())
        colour = ws->GetDocument()->Channels().bits() & 0x1ffeu;
    return DataStorage::ChannelSet(colour);
}

DataView::ImageWindow* AdjustmentPanel::ImageWindowOf() const
{
    return static_cast<DataView::ImageWindow*>(m_window.data());
}

const Adjustment* AdjustmentPanel::ownerAdjustment() const
{
    return m_owner ? m_owner->GetAdjustment().get() : nullptr;
}

const Adjustment* AdjustmentPanel::EditedAdjustment() const
{
    // The lookup goes by id into the workspace's document because m_owner still refers to the
    // layer as it was before the edit.
    if (!m_edited || !m_ws || !m_owner || !m_ws->GetDocument())
        return nullptr;
    const auto* layer = qobject_cast<const AdjustLayer*>(m_ws->GetDocument()->FindLayer(m_owner->Id()).get());
    return layer ? layer->GetAdjustment().get() : nullptr;
}

void AdjustmentPanel::start(WorkSpace* ws)
{
    // A second start is ignored, so one panel never opens two transactions.
    if (!ws || m_ws)
        return;
    m_ws = ws;
    ws->BeginTransaction(QStringLiteral("Adjustment Property"), QString(), 18);
    m_open = true;
    // The form must exist before the group box is installed, because that step moves the panel's
    // layout and widgets into the box.
    m_presets = BuildForm();
    InstallAdjustmentGroupBox(this, unsigned(m_type), HasDefaultsButton() ? SLOT(OnRestoreDefaults()) : nullptr);
    Presets* store = PresetsStore();
    if (m_presets)
        m_presets->Init(store, this, SLOT(Preset_Activated(QString)),
                        SLOT(Preset_GetParams(Pelor::Document::Presets::Preset::ptr_t&)),
                        HasPresetValidation()
                            ? SLOT(Preset_Validate(bool, const Pelor::Document::Presets::Preset*, bool&))
                            : nullptr);
    // The working copy is filled before the chooser and the widgets are set, as both take their
    // values from it.
    if (const Adjustment* adjustment = ownerAdjustment())
        ReadWorking(*adjustment);
    connect(this, &AdjustmentPanel::DefferedUpdate, this, &AdjustmentPanel::OnLayerInvalidate, Qt::AutoConnection);
    if (store && m_presets) {
        const Presets::Preset::ptr_t preset = WorkingPreset();
        if (preset)
            m_presets->ActivatePreset(store->GetPresetName(*preset));
    }
    ShowWorking();
    Started();
}

void AdjustmentPanel::ParameterChanged()
{
    // The calling slot must already have stored its value: the signal reaches OnLayerInvalidate,
    // which compares the working copy and drops the update if nothing differs.
    if (m_presets)
        m_presets->ActivatePreset(QStringLiteral("Custom"));
    emit DefferedUpdate();
}

void AdjustmentPanel::OnLayerInvalidate()
{
    // Taking the document for writing outside the transaction is an error:
    // nothing happens before start or after accept.
    if (!IsEditing() || !m_owner)
        return;
    const uint32_t id = m_owner->Id();
    // After the first hand-over the comparison is with the transaction's copy, not the owner. If a
    // value goes from 10 to 20 and back to 10, the last step differs from 20 and is written;
    // compared with the owner it would be skipped and the image would stay at 20.
    if (m_edited) {
        const Adjustment* current = EditedAdjustment();
        if (current && WorkingEquals(*current))
            return;
    } else {
        const Adjustment* before = ownerAdjustment();
        if (!before || WorkingEquals(*before))
            return;
    }
    // Taken for writing on every hand-over: an adjustment that a render
    // still shares is copied first, so the panel never writes what the work
    // thread reads.
    DocumentData::ptr_t& document = m_ws->GetDocumentRW();
    Layer::ptr_t& slot = m_ws->EditAdjustLayer(document, id, 2);
    if (!slot)
        return;
    auto* layer = static_cast<AdjustLayer*>(slot.Detach());
    Adjustment* adjustment = layer->AdjustmentRW().Detach();
    if (!adjustment)
        return;
    // EditedAdjustment returns null until this is set, so it is set only once a writable
    // adjustment has been obtained.
    m_edited = true;
    WriteWorking(*adjustment);
    const uint32_t channels = document->Channels().bits();
    // With document channel bits 0x201c, the mask leaves 0x1c, so only the colour channels are
    // invalidated unless the kind asks for all.
    m_ws->InvalidateLayer(id, DataStorage::ChannelSet(InvalidatesAllChannels() ? channels : channels & 0x1ffeu), true);
}

void AdjustmentPanel::OnRestoreDefaults()
{
    // Values already at their defaults cause no hand-over and leave the chooser as it is.
    if (WorkingIsDefault())
        return;
    ResetWorking();
    ShowWorking();
    if (m_presets)
        m_presets->ActivatePreset(QStringLiteral("Default"));
    emit DefferedUpdate();
}

void AdjustmentPanel::SetCustomPreset()
{
    if (m_presets)
        m_presets->ActivatePreset(QStringLiteral("Custom"));
}

void AdjustmentPanel::Preset_Activated(QString key)
{
    // "Default" is never looked up in the store; it resets the working copy, as does a key the
    // store does not find or a missing store.
    Presets* store = PresetsStore();
    const Presets::Preset::ptr_t preset =
        store && key != QLatin1String("Default") ? store->Find(key) : Presets::Preset::ptr_t();
    if (preset)
        ReadPreset(*preset);
    else
        ResetWorking();
    ShowWorking();
    emit DefferedUpdate();
}

void AdjustmentPanel::Preset_GetParams(Presets::Preset::ptr_t& preset)
{
    preset = WorkingPreset();
}

void AdjustmentPanel::Preset_Validate(bool silence, const Presets::Preset* preset, bool& valid)
{
    // The flag is only ever lowered, so an accepted preset leaves the caller's value untouched.
    if (preset && !ValidatePreset(silence, *preset))
        valid = false;
}

void AdjustmentPanel::accept(bool accepted)
{
    // Runs before the editing test, so a panel can release what it holds even when no transaction
    // is open.
    Finishing();
    if (!IsEditing())
        return;
    // Cleared before the transaction is closed, so that a late update or the destructor finds
    // IsEditing() false and does not touch the workspace's transaction again.
    m_open = false;
    const Adjustment* before = ownerAdjustment();
    if (accepted && m_edited && before) {
        const Adjustment* edited = EditedAdjustment();
        // Comparing by value means that edits which end where they began are rolled back and
        // record no command.
        if (edited && !before->IsEqual(edited)) {
            m_ws->CommitTransaction();
            // The layer is looked up again after the commit, so the command is built from what the
            // document now holds rather than from the earlier pointer.
            const auto* committed =
                qobject_cast<const AdjustLayer*>(m_ws->GetDocument()->FindLayer(m_owner->Id()).get());
            if (committed && committed->GetAdjustment() && SendsCommand(*committed->GetAdjustment()))
                SendCommand(committed->GetAdjustment().get(), "SetAdjustLayerParams", m_ws);
            return;
        }
    }
    // Reached when the user cancels, when nothing was handed over, or when the result equals the
    // original.
    m_ws->RollbackTransaction();
}

bool AdjustmentPanel::PresetColourModelFits(bool silence, bool ofKind, int presetModel)
{
    // A preset of another kind fails whatever its model; one made in RGB fails on CMYK channels.
    const bool valid = ofKind && presetModel == ColorModelOfChannels(ColourChannels());
    if (!valid && !silence)
        PelorMessageBox::critical(this, productNameTranslated(),
                                  QCoreApplication::translate("DocumentFilters", "Incompatible Color Space"));
    return valid;
}

QVBoxLayout* AdjustmentPanel::BuildStandardLayout(PresetsUI*& presets)
{
    // Passing the panel as parent installs this as its layout, so the panel must not have one yet.
    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setSpacing(0);
    vertical->setContentsMargins(0, 2, 0, 0);
    auto* top = new QVBoxLayout;
    top->setObjectName(QStringLiteral("verticalLayout_2"));
    top->setSpacing(2);
    top->setContentsMargins(7, 0, 7, 0);
    // Handed back through the reference so that BuildForm can return it to start.
    presets = new PresetsUI(this);
    presets->setObjectName(QStringLiteral("Presets"));
    top->addWidget(presets);
    vertical->addLayout(top);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    vertical->addWidget(line);
    auto* params = new QVBoxLayout;
    params->setObjectName(QStringLiteral("verticalLayout_3"));
    params->setSpacing(2);
    params->setContentsMargins(7, 6, 7, 5);
    vertical->addLayout(params);
    return params;
}


} // namespace Pelor::Document
