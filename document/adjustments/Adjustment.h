#pragma once

// The base of the adjustment kinds: a parameter record with a pixel
// operation that an adjustment layer applies to the composite below it. The
// scene graph asks an adjustment whether it is available for the document's
// colour model and in which format it wants the pixels, and calls Apply on
// what must be rendered. Adjustments are shared copy-on-write: a writer
// detaches the layer and the adjustment first.
//
// The sixteen kinds are listed in AdjustmentsInfo by their type ids.

#include "cmm/profile/Profile.h"
#include "datastorage/core/ElementTypes.h"
#include "document/core/Scriptable.h"

#include <QMap>
#include <QString>

namespace Pelor::DataStorage {
class ChannelRegions;
class PixelPlane;
class ProgressData;
} // namespace Pelor::DataStorage

class QWidget;

namespace Pelor::Document {

// The store a scene-graph node keeps for its adjustment between renders
// (precomputed tables by a text key).
using AdjustmentCache = QMap<QString, SharedPtr<RefCounted<MultiThreadedLocks>>>;

class Adjustment : public Scriptable {
    Q_OBJECT
public:
    using ptr_t = SharedPtr<Adjustment, CloneViaClone>;

    Adjustment() = default;
    Adjustment(const Adjustment& other) : Scriptable(other) {}

    Adjustment* Clone() const override = 0;
    // Whether the kind applies to a document of the colour-model code (the
    // document's channels masked with 0x1ffe: 1 exactly grey, 2 RGB, 3 CMYK,
    // 4 Lab, 5 indexed, 0 anything else). The base: never for 0; for grey
    // not for the kinds of the mask 0x6638; always otherwise.
    virtual bool IsAvailable(int colorModel) const;
    virtual bool IsApplicable() const { return true; }
    // True only for the gradient maps, whose alpha takes part.
    virtual bool IsGradientMap() const { return false; }
    virtual void ResetToDefaults() = 0;
    // The kind's type id, 0 to 15.
    virtual int Type() const = 0;
    // The same parameters as another adjustment of the kind.
    virtual bool IsEqual(const Adjustment* other) const;
    // May change the channel set, element type and profile in which the kind
    // wants the pixels; the base changes nothing.
    virtual void AdjustWorkingFormat(DataStorage::ChannelSet* channels, int* elementType,
                                     CMM::cProfile::ptr_t* profile) const;
    // Applies the adjustment from src into dst (often the same plane) inside
    // the request's regions; element types other than -1, -2, -3 change
    // nothing.
    virtual void Apply(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst,
                       const DataStorage::ChannelRegions& request, int level, DataStorage::ProgressData* progress,
                       AdjustmentCache* cache) const = 0;

    // The colour-model code of a channel set, as IsAvailable takes it.
    static int ColorModelCode(DataStorage::ChannelSet channels);
};

// One row of the table of adjustment kinds.
struct sAdjustmentInfo {
    int type;
    // The source text of the kind's title (context "Adjustments").
    const char* name;
    bool hasPanel;
    const char* hintKey;
};

// The sixteen kinds, in type-id order.
extern const sAdjustmentInfo AdjustmentsInfo[16];

// Moves the panel's layout and widgets into a group box titled with the
// kind's name, with a "Defaults" button connected to the slot when one is
// given, and gives the panel a layout holding only the box. Returns the
// panel.
QWidget* InstallAdjustmentGroupBox(QWidget* panel, unsigned type, const char* defaultsSlot);

} // namespace Pelor::Document
