// Hostile ".presets" files for the preset stores of the adjustment panels:
// the first byte picks the kind, the rest is the file. It is loaded as a
// factory and as a user file, its names are read and imported (renaming,
// then replacing), and the store is exported to memory and read again:
// nothing may crash or hang, every stored key is a usable name (a user key
// never begins with "."), and the export reads back to the same presets.

#include "app/Settings.h"
#include "app/SettingsXML.h"
#include "document/adjustments/ColorPanels.h"
#include "document/adjustments/CurvesPanel.h"
#include "document/adjustments/GradientMapPanels.h"
#include "document/adjustments/HueSaturationPanel.h"
#include "document/adjustments/LevelsPanel.h"
#include "document/adjustments/SelectiveColorPanel.h"
#include "document/adjustments/TonalPanels.h"
#include "document/core/Presets.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace Pelor;
using namespace Pelor::Document;

void quietPresets(QtMsgType, const QMessageLogContext&, const QString&) {}

// Where the stores' user files go: a folder of the run's own.
const QString& presetsFuzzFolder()
{
    static QTemporaryDir folder;
    static const QString path = folder.path();
    return path;
}

// A store of the picked kind that reads no files of its own.
template <class KindPreset>
class FuzzStore : public Presets {
public:
    explicit FuzzStore(const char* name) : Presets(name) {}
    Preset::ptr_t CreatePreset() const override { return Preset::ptr_t(new KindPreset); }
};

std::unique_ptr<Presets> storeOfKind(int kind)
{
    switch (kind % 14) {
    case 0:
        return std::make_unique<FuzzStore<Adj_BrightnessContrastUI::sPreset>>("BrightnessContrast");
    case 1:
        return std::make_unique<FuzzStore<Adj_PosterizeUI::sPreset>>("Posterize");
    case 2:
        return std::make_unique<FuzzStore<Adj_VibranceSaturationUI::sPreset>>("VibranceSaturation");
    case 3:
        return std::make_unique<FuzzStore<ColorBalanceUI::sPreset>>("ColorBalance");
    case 4:
        return std::make_unique<FuzzStore<Adj_BlackAndWhiteUI::sPreset>>("BlackAndWhite");
    case 5:
        return std::make_unique<FuzzStore<PhotoFilterUI::sPreset>>("PhotoFilter");
    case 6:
        return std::make_unique<FuzzStore<Adj_ThresholdUI::sPreset>>("Threshold");
    case 7:
        return std::make_unique<FuzzStore<Adj_CurvesUI::sPreset>>("Curves");
    case 8:
        return std::make_unique<FuzzStore<Adj_HueSaturationUI::sPreset>>("HueSaturation");
    case 9:
        return std::make_unique<FuzzStore<SelectiveColorUI::sPreset>>("SelectiveColor");
    case 10:
        return std::make_unique<FuzzStore<GradientMapNoiseUI::sPreset>>("GradientMapNoise");
    case 11:
        return std::make_unique<FuzzStore<GradientMapSolidUI::sPreset>>("GradientMapSolid");
    case 12:
        return std::make_unique<FuzzStore<Adj_LevelsUI::sPreset>>("Levels");
    default:
        return std::make_unique<FuzzStore<ExposureUI::sPreset>>("Exposure");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(quietPresets);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    QByteArray file(reinterpret_cast<const char*>(data + 1), int(std::min<size_t>(size - 1, 1 << 16)));
    std::unique_ptr<Presets> store = storeOfKind(data[0]);
    store->SetFolders(presetsFuzzFolder(), presetsFuzzFolder());
    {
        SettingsXML source(&file, true);
        store->LoadFrom(source, true);
        store->LoadFrom(source, false);
        std::vector<QString> names;
        store->ReadNames(source, names);
        store->Import(source, names, false, false);
        store->Import(source, names, true, false);
        for (const QString& key : store->Keys()) {
            if (key.isEmpty() || !store->Find(key))
                std::abort();
            (void)store->GetPresetName(*store->Find(key));
        }
    }
    const QStringList user = store->UserKeys();
    std::vector<QString> names(user.begin(), user.end());
    QByteArray exported;
    {
        SettingsXML target(&exported, false);
        store->Export(target, names);
        target.sync();
    }
    std::unique_ptr<Presets> again = storeOfKind(data[0]);
    again->SetFolders(presetsFuzzFolder(), presetsFuzzFolder());
    SettingsXML source(&exported, true);
    again->Import(source, names, false, false);
    for (const QString& key : again->Keys()) {
        const Presets::Preset::ptr_t a = again->Find(key), b = store->Find(key);
        if (key.startsWith(QLatin1Char('.')) || !a || !b || !a->IsEqual(b.get()))
            std::abort();
    }
    // A store that changed is saved to the run's folder and loaded back by a
    // fresh store (an unchanged one writes nothing).
    const bool changed = store->IsDirty();
    if (store->Flush() && changed) {
        std::unique_ptr<Presets> loaded = storeOfKind(data[0]);
        loaded->SetFolders(presetsFuzzFolder(), presetsFuzzFolder());
        loaded->Load(false);
        if (loaded->Keys() != store->UserKeys())
            std::abort();
    }
    return 0;
}
