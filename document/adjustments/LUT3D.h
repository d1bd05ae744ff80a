#pragma once

// Colour lookup tables: three 1D curves followed by a 3D grid over RGB,
// each stage with its own input domain, and the 3D LUT adjustment (type 14)
// that recolours a layer through a table of the table library. A table in
// use is shared read-only through a shared pointer; an editor changes a
// copy and swaps the pointer.

#include "app/ClutGrid.h"
#include "document/adjustments/Adjustment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace Pelor::DataStorage {
class Region;
}

namespace Pelor::Document {

class cLUT_1D3_3D {
public:
    using ptr_t = std::shared_ptr<cLUT_1D3_3D>;

    // The file style: 1 ".3dl"; 2 ".cube" with TITLE/DOMAIN_MIN/DOMAIN_MAX;
    // 3 ".cube" with LUT_1D_INPUT_RANGE/LUT_3D_INPUT_RANGE.
    int Kind = 1;
    // Bit 0: the 1D stage is applied; bit 1: the 3D stage is applied.
    int UsedTables = 3;
    std::vector<float> Lut1D[3];
    int Size1D = 0;
    bool Valid1D = false;
    bool Domain1D = false;
    float Scale1D[3] = {1.0f, 1.0f, 1.0f};
    float Offset1D[3] = {0.0f, 0.0f, 0.0f};
    // Three axes, three values a point; red slowest, blue fastest.
    ClutTable Grid3D;
    bool Valid3D = false;
    bool Domain3D = false;
    float Scale3D[3] = {1.0f, 1.0f, 1.0f};
    float Offset3D[3] = {0.0f, 0.0f, 0.0f};
    // Why the last load of this table failed; empty otherwise.
    QString ErrorText;

    // The largest sizes a table takes (a 256^3 grid holds 50 M floats).
    static constexpr int kMax1D = 65536;
    static constexpr int kMax3D = 256;

    // Identity curves of size entries (none for size <= 0); clears Valid1D.
    void Resize1D(int size);
    // An identity grid of n points per axis (none for n = 0); clears
    // Valid3D. Sizes outside 0..kMax3D leave an empty grid.
    void Resize3D(int n);
    int Size3D() const { return Grid3D.grid.n; }
    // A table has data when it has curves or grid values.
    bool HasData() const { return !Lut1D[0].empty() || !Grid3D.data.empty(); }
    bool IsValid() const { return Valid1D || Valid3D; }

    // One colour through the applied stages; in and out may be one array.
    // NaN inputs count as 0; nothing clamps the result.
    void Evaluate(const float in[3], float out[3], bool trilinear) const;
};

// The 3D LUT adjustment: a table of the library chosen by name.
class Adjustment_LUT3D : public Adjustment {
    Q_OBJECT
    Q_CLASSINFO("AdjustmentName", "3D LUT")
    Q_CLASSINFO("AdjustmentIcon", "adjustment/LUT3D")
public:
    // A table with its name and descriptive texts: what table files are
    // read into and written from, what the library keeps, and what the
    // panel and the editor exchange. Copies share the table.
    struct sParams {
        // The library name: file name with extension, a leading "." for a
        // table of the shared folder; empty when no table is chosen.
        QString Name;
        QString Title;
        QString Copyright;
        QString CreatedBy;
        QStringList Comments;
        // The JSON text of the file's comment block, kept as bytes.
        QByteArray TextData;
        // 0 as loaded from the file; the editor adds 1 per stored edit.
        int Revision = 0;
        cLUT_1D3_3D::ptr_t Table;
        bool Trilinear = false;

        void swap(sParams& other);
    };

    Adjustment_LUT3D() = default;
    Adjustment_LUT3D(const Adjustment_LUT3D& other) : Adjustment(other), params(other.params) {}

    Adjustment_LUT3D* Clone() const override { return new Adjustment_LUT3D(*this); }
    // Only the name, under "LUT3D/Name".
    void WriteParams(SettingsGroupRW& group) const override;
    // The name (empty when absent) and Revision 0; the table stays.
    void ReadParams(const SettingsGroupRO& group) override;
    void ResetToDefaults() override {}
    int Type() const override { return 14; }
    // The options panel (Adj_LUT3D_UI) for the layer.
    BaseAutomationUI* CreateUI(Scriptable* owner) override;
    // Same name, revision and interpolation; tables are not compared.
    bool IsEqual(const Adjustment* other) const override;
    // Anything but RGB becomes RGB (alpha kept) without profile.
    void AdjustWorkingFormat(DataStorage::ChannelSet* channels, int* elementType,
                             CMM::cProfile::ptr_t* profile) const override;
    // Loads the table through the library on a local copy of the
    // parameters (Apply runs on render threads beside the GUI's edits),
    // then recolours red, green and blue; without a table the pixels pass
    // unchanged.
    void Apply(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst,
               const DataStorage::ChannelRegions& request, int level, DataStorage::ProgressData* progress,
               AdjustmentCache* cache) const override;

    sParams params;
};

// Applies a table to the red, green and blue channels of planes.
class LUT3DProcessing {
public:
    // dst's red, green and blue from src's over the region, for the element
    // type of dst (-1, -2, -3, -4; anything else does nothing); src may be
    // dst and must have the same type. Alpha is not touched.
    static void Dispatch(int elementType, const DataStorage::Region& region, DataStorage::ProgressData* progress,
                         const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst, const cLUT_1D3_3D& table,
                         bool trilinear);
    // The preview's form: a valid table is applied (src's alpha copied first
    // into a separate dst); without one src is copied into dst converted.
    // False only when the progress was cancelled.
    static bool ApplyToRects(const cLUT_1D3_3D::ptr_t& table, bool trilinear, const DataStorage::PixelPlane& src,
                             DataStorage::PixelPlane& dst, const DataStorage::Region& region,
                             DataStorage::ProgressData* progress);
};

} // namespace Pelor::Document
