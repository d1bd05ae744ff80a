#pragma once

// The frame every adjustment panel follows. A panel edits the adjustment of
// one adjustment layer (the owner, never changed) inside one workspace
// transaction ("Adjustment Property"): it keeps a working copy of the
// parameters, shows it in its widgets and its preset chooser, and hands
// every change to a detached copy of the layer's adjustment in the
// transaction's document, so the image renders again while the user drags.
// accept(true) with changed parameters commits and sends the command
// "SetAdjustLayerParams"; every other end rolls back.
//
// The host calls, in this order: the adjustment's CreateUI(layer),
// start(workspace), accept(ok) once, then deletes the panel.
//
// A kind's panel derives from AdjustmentPanel (most kinds through
// AdjustmentRecordPanel below, which keeps the working record) and supplies:
//   - its working copy (any record) and the hooks below that read it from,
//     write it into and compare it with an adjustment of the kind, reset it,
//     turn it into a preset and back, and show it in the widgets;
//   - BuildForm: its widgets, laid out on the panel, with a PresetsUI named
//     "Presets" (returned); the frame then installs the group box, connects
//     the chooser to the store and the panel;
//   - its parameter slots, which store a value in the working copy and call
//     ParameterChanged();
//   - PresetsStore(): its kind's one store (ProcessPresetsStore<...>()), or
//     null after process exit.
// Widgets are filled by ShowWorking with their signals blocked, so showing
// values never counts as a change.

#include "document/core/BaseAutomationUI.h"
#include "document/core/Presets.h"
#include "document/layers/AdjustLayer.h"
#include "document/workspace/WorkSpace.h"

#include <QPointer>

#include <utility>

class QVBoxLayout;

namespace Pelor::DataView {
class ImageWindow;
}

namespace Pelor::Document {

class PresetsUI;

class AdjustmentPanel : public BaseAutomationUI {
    Q_OBJECT
public:
    // owner: the layer whose adjustment the panel edits (may be null: the
    // panel then edits nothing).
    AdjustmentPanel(Scriptable* owner, int type);
    ~AdjustmentPanel() override;

    int AdjustmentType() const { return m_type; }
    PresetsUI* PresetsWidget() const { return m_presets; }
    // The adjustment the transaction's document holds for the owner once a
    // change was handed over; null before the first change.
    const Adjustment* EditedAdjustment() const;
    WorkSpace* Workspace() const { return m_ws; }
    // The working colour channels: the workspace's working set's colour ids
    // (the document's own before a view has shown it); none without a
    // workspace.
    DataStorage::ChannelSet ColourChannels() const;
    // Whether start opened a transaction that accept has not closed.
    bool IsEditing() const;
    // The image window the panels' eyedroppers sample in, given by the
    // host that shows the panel over the document's window; the workspace
    // does not know its windows. Without one the eyedropper buttons do
    // nothing.
    void SetImageWindow(DataView::ImageWindow* window);
    DataView::ImageWindow* ImageWindowOf() const;

signals:
    void DefferedUpdate();

public slots:
    virtual void retranslate() {}
    void start(Pelor::Document::WorkSpace* ws);
    void accept(bool accepted);
    void OnRestoreDefaults();
    void SetCustomPreset();

protected slots:
    void OnLayerInvalidate();
    void Preset_Activated(QString key);
    void Preset_GetParams(Pelor::Document::Presets::Preset::ptr_t& preset);
    // Only connected when HasPresetValidation() is true.
    void Preset_Validate(bool silence, const Pelor::Document::Presets::Preset* preset, bool& valid);

protected:
    // --- What a kind supplies ---
    virtual Presets* PresetsStore() const = 0;
    virtual PresetsUI* BuildForm() = 0;
    virtual void ReadWorking(const Adjustment& adjustment) = 0;
    virtual void WriteWorking(Adjustment& adjustment) const = 0;
    virtual bool WorkingEquals(const Adjustment& adjustment) const = 0;
    virtual bool WorkingIsDefault() const = 0;
    virtual void ResetWorking() = 0;
    virtual Presets::Preset::ptr_t WorkingPreset() const = 0;
    virtual void ReadPreset(const Presets::Preset& preset) = 0;
    virtual void ShowWorking() = 0;
    // Called at the end of start, once the widgets show the working copy
    // (panels that show the document image read it here).
    virtual void Started() {}
    // Called first by accept, also when there is nothing to close (panels
    // with an eyedropper give the image window its tool back here).
    virtual void Finishing() {}
    // Whether the layer is invalidated for every channel of the document
    // rather than its colour channels (the gradient maps write alpha).
    virtual bool InvalidatesAllChannels() const { return false; }
    // Whether accept records the committed adjustment as a command (the
    // curves panel records none for curves that are all identity).
    virtual bool SendsCommand(const Adjustment& /*committed*/) const { return true; }
    // Optional: the curves and levels panels check presets against the
    // document.
    virtual bool HasPresetValidation() const { return false; }
    // Kinds without defaults (the 3D LUT panel) have no "Defaults" button.
    virtual bool HasDefaultsButton() const { return true; }
    virtual bool ValidatePreset(bool /*silence*/, const Presets::Preset& /*preset*/) { return true; }

    // The usual form on the panel: a layout "verticalLayout" holding the
    // preset chooser "Presets" (made here), a line, and the returned layout
    // "verticalLayout_3" for the parameter widgets.
    QVBoxLayout* BuildStandardLayout(PresetsUI*& presets);
    // For the parameter slots: shows "Custom" and emits DefferedUpdate.
    void ParameterChanged();
    // For ValidatePreset of kinds whose presets record the colour model
    // they were made in (the curves and levels): whether the preset is one
    // of the kind (ofKind) made in the working channels' model; if not, and
    // not silence, the user is told "Incompatible Color Space".
    bool PresetColourModelFits(bool silence, bool ofKind, int presetModel);
    const AdjustLayer* Owner() const { return m_owner.get(); }

private:
    const Adjustment* ownerAdjustment() const;

    int m_type = 0;
    // Not owned: a workspace closed before the panel is not touched again.
    QPointer<WorkSpace> m_ws;
    SharedPtr<AdjustLayer, CloneViaClone> m_owner;
    bool m_edited = false;
    PresetsUI* m_presets = nullptr;
    bool m_open = false;
    QPointer<QObject> m_window;
};

// The working copy most kinds keep: one record that the kind's adjustment
// (Kind) and its preset (PresetT) each hold in a member, compared by one
// function (operator== unless the panel names another). The frame then
// reads the record from an adjustment or a preset, writes it back, compares
// it, resets it to its default and turns it into a preset; the panel shows
// it (m_working) and changes it in its slots. Panels that read more than the
// record (the channel shown, the hue range) do it in WorkingRead; panels
// whose comparison or preset differs override that hook alone.
template <class Kind, class PresetT, class Record>
class AdjustmentRecordPanel : public AdjustmentPanel {
public:
    using Equal = bool (*)(const Record&, const Record&);

    const Record& Working() const { return m_working; }

protected:
    static bool RecordsEqual(const Record& a, const Record& b) { return a == b; }

    // kindRecord, presetRecord: the record's member in the adjustment and in
    // the preset; defaults: the record of a new adjustment.
    AdjustmentRecordPanel(Scriptable* owner, int type, Record Kind::*kindRecord, Record PresetT::*presetRecord,
                          Equal equal = &RecordsEqual, Record defaults = Record())
        : AdjustmentPanel(owner, type),
          m_working(defaults),
          m_defaults(std::move(defaults)),
          m_kindRecord(kindRecord),
          m_presetRecord(presetRecord),
          m_equal(equal)
    {
    }

    void ReadWorking(const Adjustment& adjustment) override
    {
        if (const auto* a = dynamic_cast<const Kind*>(&adjustment))
            m_working = a->*m_kindRecord;
        WorkingRead();
    }
    void WriteWorking(Adjustment& adjustment) const override
    {
        if (auto* a = dynamic_cast<Kind*>(&adjustment))
            a->*m_kindRecord = m_working;
    }
    bool WorkingEquals(const Adjustment& adjustment) const override
    {
        const auto* a = dynamic_cast<const Kind*>(&adjustment);
        return a && m_equal(a->*m_kindRecord, m_working);
    }
    bool WorkingIsDefault() const override { return m_equal(m_working, m_defaults); }
    void ResetWorking() override { m_working = m_defaults; }
    Presets::Preset::ptr_t WorkingPreset() const override
    {
        auto* preset = new PresetT;
        preset->*m_presetRecord = m_working;
        return Presets::Preset::ptr_t(preset);
    }
    void ReadPreset(const Presets::Preset& preset) override
    {
        if (const auto* p = dynamic_cast<const PresetT*>(&preset))
            m_working = p->*m_presetRecord;
        WorkingRead();
    }
    // Called after the record was read from an adjustment or a preset.
    virtual void WorkingRead() {}

    Record m_working;

private:
    Record m_defaults;
    Record Kind::*m_kindRecord;
    Record PresetT::*m_presetRecord;
    Equal m_equal;
};

// A kind's one preset store: presets of PresetT, the factory file read
// first, then the user file.
template <class PresetT>
class AdjustmentPresetsStore : public Presets {
public:
    explicit AdjustmentPresetsStore(const char* name) : Presets(name)
    {
        Load(true);
        Load(false);
    }
    Preset::ptr_t CreatePreset() const override { return Preset::ptr_t(new PresetT); }
};

} // namespace Pelor::Document
