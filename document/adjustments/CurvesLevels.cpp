/*
 * Applies the curves and levels adjustments to pixel planes and stores their parameters in
 * settings groups. Both Apply methods follow one path: pick the sample type, find a record of
 * tables in the cache or make one, rebuild the tables if type or parameters differ, then pass the
 * channel tables to applyTables, which runs TableLookupProcessing over the requested regions. The
 * composite (id 0) is folded into the channel tables while they are built, so it is not applied as
 * a separate pass. Levels also depend on whether the source is an ink plane, which reverses the
 * scale used for building.
 */
#include "document/adjustments/CurvesLevels.h"

#include "datastorage/processing/TileDrivers.h"
#include "document/adjustments/AdjustmentSupport.h"

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

using namespace DataStorage;
using namespace AdjustmentDetail;

namespace {

// The colour model a channel id belongs to, as a bit of the codes 0..5.
uint32_t modelsOfChannel(int id)
{
    // The composite fits two models, so it does not by itself decide between codes 2 and 3; the
    // other channels in the map do.
    if (id == 0)
        return (1u << 2) | (1u << 3);
    if (id == 1)
        return 1u << 1;
    if (id >= 2 && id <= 4)
        return 1u << 2;
    if (id >= 5 && id <= 8)
        return 1u << 3;
    if (id >= 9 && id <= 11)
        return 1u << 4;
    if (id == 12)
        return 1u << 5;
    return 1u << 0;
}

// The channel id a stored group names; -1 when it names none of 0..12.
int storedChannelId(const QString& name)
{
    // The temporary byte array lives until the end of this statement, which keeps the pointer
    // valid during the call.
    const int id = channelIdFromName(name.toUtf8().constData());
    return id >= 0 && id <= 12 ? id : -1;
}

// Limits points and samples separately, whatever count the stored arrays report.
constexpr int kMaxStoredEntries = kMaxCurveEntries;

} // namespace

bool ChannelMapAvailable(const std::vector<int>& ids, int colorModel)
{
    if (colorModel < 0 || colorModel > 5)
        return false;
    // Every id has to fit: {0, 2} passes for model 2 but not for 3, and {2, 5} passes for none. An
    // empty list passes for all six models.
    for (int id : ids)
        if (!(modelsOfChannel(id) & (1u << colorModel)))
            return false;
    return true;
}

// ---- The table pipeline ----

namespace {

// Curve tables kept between calls. The sample type is stored beside them because CurvesLUTsMatch
// compares curves and knows nothing of the table type.
struct CurvesRecord : RefCounted<MultiThreadedLocks> {
    CurveTableSet tables;
    int type = 0;
};

// Levels tables need the inverted flag too: the same parameters give different entries for ink
// planes, and LevelsLUTsMatch does not look at it.
struct LevelsRecord : RefCounted<MultiThreadedLocks> {
    LevelsTableSet tables;
    int type = 0;
    bool inverted = false;
};

template <class Record>
Record* recordIn(AdjustmentCache* cache, const QString& key, SharedPtr<Record>& local)
{
    // Without a cache the caller's local pointer owns the record, so it has to outlive each use of
    // the returned raw pointer and of the tables inside.
    if (!cache) {
        local.reset(new Record);
        return local.get();
    }
    auto it = cache->find(key);
    if (it != cache->end())
        if (auto* r = dynamic_cast<Record*>(it->get()))
            return r;
    auto* r = new Record;
    cache->insert(key, SharedPtr<RefCounted<MultiThreadedLocks>>(r));
    return r;
}

// Runs the lookup of each channel's table over its region of the request,
// one driver run per rectangle; copies the other requested channels when
// src and dst differ.
template <class T>
void applyTables(const PixelPlane& src, PixelPlane& dst, const ChannelRegions& request,
                 const std::map<int, const std::vector<T>*>& tables, ProgressData* progress)
{
    const uint32_t requested = request.flags().bits();
    uint32_t processed = 0;
    // Leaves out id 0, which has no pass of its own, and ids of 32 or more, for which the shift
    // would be undefined.
    for (const auto& entry : tables)
        if (entry.first > 0 && entry.first < 32 && (requested & (1u << entry.first)))
            processed |= 1u << entry.first;
    // Requested channels without a table still have to reach dst, so they are handed over before
    // the lookups start.
    copyUnchanged(src, dst, requested & ~processed, request);
    // The processed channels share the progress equally. With two of them, a rectangle of 300
    // pixels in a region of 1200 counts 0.25 / 2 = 0.125.
    const int n = bitCount(processed);
    for (const auto& [id, table] : tables) {
        if (!(processed & (1u << id)) || !src.hasChannel(id) || !dst.hasChannel(id))
            continue;
        const BaseDataProcessing::ptr_t op(new TableLookupProcessing<T>(table));
        const Region& region = request.region(id);
        // Summed in 64 bits, since the areas of many rectangles can exceed a 32-bit integer.
        int64_t total = 0;
        for (const IRect& r : region.rects())
            total += r.isEmpty() ? 0 : r.area();
        DataChannel* out = dst.channelForWrite(id);
        // In place, input and output are the same channel object, the one obtained for writing.
        // This works because each output sample depends on the input sample at its own position
        // and on nothing around it.
        const DataChannel* in = &src == &dst ? out : src.channel(id);
        for (const IRect& r : region.rects()) {
            if (progress && !progress->simpleMode())
                progress->nextStage(total > 0 && !r.isEmpty() ? double(r.area()) / double(total) / n : 0.0);
            ProcessingTarget target;
            target.channel = out;
            target.region = Region(r);
            ProcessingSource source;
            source.channel = in;
            runDataProcessing1(op.get(), target, source, progress);
            // Cancelling leaves the remaining rectangles and channels without their lookup, so dst
            // is then partly processed.
            if (progress && progress->isCanceled())
                return;
        }
    }
}

} // namespace

template <class T>
int TableLookupProcessing<T>::argType(unsigned index) const
{
    // Arguments 0 and 1 both hold samples of T; other indices report 0.
    return index < 2 ? SampleTraits<T>::code : 0;
}

template <class T>
void TableLookupProcessing<T>::process(void* dst, const void* src, const int size[2], int)
{
    const auto* s = static_cast<const T*>(src);
    auto* d = static_cast<T*>(dst);
    // Built once per block, so the values that depend on the table length are not worked out for
    // each sample. The table must not be empty: the 16-bit lookup divides by its length.
    const CurveLookup<T> lookup(*table_);
    if constexpr (std::is_same_v<T, uint8_t>) {
        // With 256 entries each byte is itself an index, so the loop can skip the length test that
        // the general lookup makes for every sample.
        if (lookup.direct()) {
            const uint8_t* t = lookup.data();
            for (int y = 0; y < size[1]; ++y, s += 64, d += 64)
                for (int x = 0; x < size[0]; ++x)
                    d[x] = t[s[x]];
            return;
        }
    }
    // Rows lie 64 samples apart whatever the block width, so a narrower block steps over the rest
    // of each row.
    for (int y = 0; y < size[1]; ++y, s += 64, d += 64)
        for (int x = 0; x < size[0]; ++x)
            d[x] = lookup(s[x]);
}

template class TableLookupProcessing<uint8_t>;
template class TableLookupProcessing<uint16_t>;
template class TableLookupProcessing<float>;

// ---- Curves ----

bool Adjustment_Curves::IsAvailable(int colorModel) const
{
    std::vector<int> ids;
    // Identity curves count as well: their ids restrict the models although they change no pixels.
    for (const auto& entry : curves)
        ids.push_back(entry.first);
    return ChannelMapAvailable(ids, colorModel);
}

bool Adjustment_Curves::IsEqual(const Adjustment* other) const
{
    const auto* o = dynamic_cast<const Adjustment_Curves*>(other);
    // A null pointer or another adjustment class gives a null cast and so compares unequal.
    return o && ChannelCurvesEqual(curves, o->curves);
}

void Adjustment_Curves::WriteParams(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, "Curves");
    WriteChannels(curves, own);
}

void Adjustment_Curves::ReadParams(const SettingsGroupRO& group)
{
    ReadChannels(curves, SettingsGroupRO(group, "Curves"));
}

void Adjustment_Curves::WriteChannels(const ChannelCurves& curves, SettingsGroupRW& group)
{
    SettingsGroupRW channels(group, "Channels");
    for (const auto& [id, curve] : curves) {
        // Identity channels leave no group behind, so reading the settings back gives a map
        // without them.
        if (curve.IsIdentity())
            continue;
        SettingsGroupRW ch(channels, QString::fromLatin1(channelIdName(unsigned(id))));
        ch.setValue("SplineMode", curve.SplineMode);
        // Points and samples are both written whatever the mode, so the list that is not in use
        // survives saving and loading.
        if (!curve.Points.empty()) {
            SettingsArrayRW points(ch, "Points", int(curve.Points.size()));
            for (size_t i = 0; i < curve.Points.size(); ++i) {
                points.setArrayIndex(int(i));
                points.setValue("X", double(curve.Points[i].X));
                points.setValue("Y", double(curve.Points[i].Y));
            }
        }
        if (!curve.Samples.empty()) {
            SettingsArrayRW samples(ch, "Curves", int(curve.Samples.size()));
            for (size_t i = 0; i < curve.Samples.size(); ++i) {
                samples.setArrayIndex(int(i));
                samples.setValue("M", double(curve.Samples[i]));
            }
        }
    }
}

namespace {

// A stored value in 0..1, or NaN for anything else (missing reads as 0).
float unitValue(const SettingsGroupRO& group, const QString& key)
{
    bool ok = false;
    const double v = group.value(key, 0.0).toDouble(&ok);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (!ok || !(v >= 0.0 && v <= 1.0))
        return NAN;
    return float(v);
}

} // namespace

// Adds to the map it is given: a stored channel replaces the entry with its id, and entries for
// other ids stay as they were.
void Adjustment_Curves::ReadChannels(ChannelCurves& curves, const SettingsGroupRO& group)
{
    const SettingsGroupRO channels(group, "Channels");
    for (const QString& name : channels.childGroups()) {
        const int id = storedChannelId(name);
        if (id < 0)
            continue;
        const SettingsGroupRO ch(channels, name);
        CurveSpline curve;
        curve.SplineMode = ch.value("SplineMode", true).toBool();
        SettingsArrayRO points(ch, "Points");
        const int pointCount = std::min(points.size(), kMaxStoredEntries);
        for (int i = 0; i < pointCount; ++i) {
            points.setArrayIndex(i);
            const float x = unitValue(points, "X");
            const float y = unitValue(points, "Y");
            // The first bad or non-increasing point ends the list but keeps those before it: X of
            // 0, 0.5, 0.4, 0.9 yields two points. SanitizedCurvePoints differs, as it skips such a
            // point and goes on.
            if (std::isnan(x) || std::isnan(y) || (!curve.Points.empty() && !(x > curve.Points.back().X)))
                break;
            curve.Points.push_back({x, y});
        }
        SettingsArrayRO samples(ch, "Curves");
        const int sampleCount = std::min(samples.size(), kMaxStoredEntries);
        for (int i = 0; i < sampleCount; ++i) {
            samples.setArrayIndex(i);
            const float m = unitValue(samples, "M");
            if (std::isnan(m))
                break;
            curve.Samples.push_back(m);
        }
        // Tested after both lists are read, since the mode decides which one makes the curve an
        // identity.
        if (!curve.IsIdentity())
            curves[id] = std::move(curve);
    }
}

void Adjustment_Curves::Apply(const PixelPlane& src, PixelPlane& dst, const ChannelRegions& request, int,
                              ProgressData* progress, AdjustmentCache* cache) const
{
    ProgressStage stage(progress);
    dispatchSampleType(dst.channelType(0), [&](auto sample) {
        using T = decltype(sample);
        // Declared outside recordIn so that an uncached record lives until applyTables has
        // returned.
        SharedPtr<CurvesRecord> local;
        CurvesRecord* record = recordIn(cache, QStringLiteral("Curves"), local);
        if (record->type != SampleTraits<T>::code || !CurvesLUTsMatch(record->tables, curves)) {
            // Size 0 selects the default spline length, 256 entries for 8 bits and 4096 otherwise,
            // and keeps a free-hand curve's own samples.
            BuildCurvesLUTs<T>(record->tables, curves, 0);
            record->type = SampleTraits<T>::code;
        }
        // Borrowed pointers into the record's tables; a rebuild would leave them dangling, so they
        // are collected after it.
        std::map<int, const std::vector<T>*> tables;
        for (const auto& [id, base] : record->tables) {
            const auto* lut = dynamic_cast<const CurvesLUT<T>*>(base.get());
            // An identity channel under a composite passes this test, because its entry is the
            // composite's table and curve() returns the composite's curve.
            if (id != 0 && lut && !lut->curve().IsIdentity() && !lut->isEmpty())
                tables[id] = &lut->table();
        }
        applyTables<T>(src, dst, request, tables, progress);
    });
}

// ---- Levels ----

bool Adjustment_Levels::sChannelParams::IsIdentity() const
{
    return std::fabs(SrcDark) <= 1e-6f && std::fabs(SrcLight - 1.0f) <= 1e-6f && std::fabs(Gamma - 1.0f) <= 1e-6f &&
           std::fabs(DstDark) <= 1e-6f && std::fabs(DstLight - 1.0f) <= 1e-6f;
}

bool Adjustment_Levels::sChannelParams::IsNear(const sChannelParams& o) const
{
    return std::fabs(SrcDark - o.SrcDark) <= 1e-6f && std::fabs(SrcLight - o.SrcLight) <= 1e-6f &&
           std::fabs(Gamma - o.Gamma) <= 1e-6f && std::fabs(DstDark - o.DstDark) <= 1e-6f &&
           std::fabs(DstLight - o.DstLight) <= 1e-6f;
}

bool Adjustment_Levels::IsAvailable(int colorModel) const
{
    std::vector<int> ids;
    for (const auto& entry : levels)
        ids.push_back(entry.first);
    return ChannelMapAvailable(ids, colorModel);
}

bool Adjustment_Levels::IsEqual(const Adjustment* other) const
{
    const auto* o = dynamic_cast<const Adjustment_Levels*>(other);
    // Equal sizes are checked first because the loop below tests just one iterator for the end.
    if (!o || o->levels.size() != levels.size())
        return false;
    for (auto a = levels.begin(), b = o->levels.begin(); a != levels.end(); ++a, ++b)
        if (a->first != b->first || !a->second.IsNear(b->second))
            return false;
    return true;
}

void Adjustment_Levels::WriteParams(SettingsGroupRW& group) const
{
    SettingsGroupRW own(group, "Levels");
    WriteChannels(levels, own);
}

void Adjustment_Levels::ReadParams(const SettingsGroupRO& group)
{
    ReadChannels(levels, SettingsGroupRO(group, "Levels"));
}

void Adjustment_Levels::WriteChannels(const ChannelLevels& levels, SettingsGroupRW& group)
{
    if (levels.empty())
        return;
    SettingsGroupRW channels(group, "Channels");
    for (const auto& [id, p] : levels) {
        if (p.IsIdentity())
            continue;
        SettingsGroupRW ch(channels, QString::fromLatin1(channelIdName(unsigned(id))));
        // All five values are written, even those at their defaults, because the reader takes a
        // missing one as 0; without Gamma it would drop the channel.
        ch.setValue("SrcDark", double(p.SrcDark));
        ch.setValue("SrcLight", double(p.SrcLight));
        ch.setValue("DstDark", double(p.DstDark));
        ch.setValue("DstLight", double(p.DstLight));
        ch.setValue("Gamma", double(p.Gamma));
    }
}

void Adjustment_Levels::ReadChannels(ChannelLevels& levels, const SettingsGroupRO& group)
{
    const SettingsGroupRO channels(group, "Channels");
    for (const QString& name : channels.childGroups()) {
        const int id = storedChannelId(name);
        if (id < 0)
            continue;
        const SettingsGroupRO ch(channels, name);
        bool valid = true;
        // One unreadable or non-finite value marks the whole channel invalid, and this and later
        // reads return 0, so the clamps below are not handed NaN.
        const auto read = [&](const char* key) {
            bool ok = false;
            const double v = ch.value(key, 0.0).toDouble(&ok);
            if (!ok || !std::isfinite(v))
                valid = false;
            return valid ? v : 0.0;
        };
        sChannelParams p;
        p.SrcDark = float(std::clamp(read("SrcDark"), 0.0, 1.0));
        p.SrcLight = float(std::clamp(read("SrcLight"), 0.0, 1.0));
        p.DstDark = float(std::clamp(read("DstDark"), 0.0, 1.0));
        p.DstLight = float(std::clamp(read("DstLight"), 0.0, 1.0));
        const double gamma = read("Gamma");
        // Gamma is a divisor in LevelsLUT::Build, so zero and negative values discard the channel
        // instead of being clamped.
        if (!valid || !(gamma > 0.0))
            continue;
        p.Gamma = std::min(float(gamma), kMaxGamma);
        if (!p.IsIdentity())
            levels[id] = p;
    }
}

} // namespace Pelor::Document

namespace Pelor::DataStorage {

template <class T>
void LevelsLUT<T>::Build()
{
    constexpr int n = std::is_same_v<T, uint8_t> ? 256 : 65536;
    // An identity keeps this table of zeros, unlike a curve table, which stays empty. Users must
    // therefore test IsIdentity() and not isEmpty() before a lookup.
    table_.assign(size_t(n), T(0));
    const Document::Adjustment_Levels::sChannelParams& p = params_;
    if (p.IsIdentity())
        return;
    const float m = float(n - 1);
    for (int i = 0; i < n; ++i) {
        // Ink samples are turned round before the levels act and back afterwards. In 8 bits, with
        // DstDark 0.2 and the rest at identity, inverted entry 255 has x = 0, y = 0.2, then 0.8,
        // and stores 204.
        const float x = inverted_ ? float(i) / -m + 1.0f : float(i) / m;
        float y;
        // Testing the ends first means the division below runs just for SrcDark < x < SrcLight,
        // with a positive divisor. If SrcLight is not above SrcDark, the result is a step at
        // SrcDark.
        if (x <= p.SrcDark) {
            y = p.DstDark;
        } else if (x >= p.SrcLight) {
            y = p.DstLight;
        } else {
            float t = (x - p.SrcDark) / (p.SrcLight - p.SrcDark);
            // Gamma above 1 lifts the middle: with Gamma 2, t = 0.25 becomes 0.5. Near 1 the power
            // is left out, which keeps the ramp linear.
            if (std::fabs(p.Gamma - 1.0f) > 1e-6f)
                t = std::pow(t, 1.0f / p.Gamma);
            // DstDark may exceed DstLight; the ramp then falls.
            y = Document::AdjustmentDetail::clampUnit(p.DstDark + (p.DstLight - p.DstDark) * t);
        }
        if (inverted_)
            y = 1.0f - y;
        if constexpr (std::is_same_v<T, float>)
            table_[size_t(i)] = y;
        else
            table_[size_t(i)] = T(int(Document::AdjustmentDetail::clampUnit(y) *
                                          Document::AdjustmentDetail::SampleTraits<T>::max +
                                      0.5f));
    }
}

template class LevelsLUT<uint8_t>;
template class LevelsLUT<uint16_t>;
template class LevelsLUT<float>;

} // namespace Pelor::DataStorage

namespace Pelor::Document {

template <class T>
void BuildLevelsLUTs(LevelsTableSet& tables, const Adjustment_Levels::ChannelLevels& levels, bool inverted)
{
    tables.clear();
    LevelsLUT_Base::ptr_t composite;
    const LevelsLUT<T>* compositeTable = nullptr;
    for (const auto& [id, p] : levels) {
        if (p.IsIdentity()) {
            // Map order puts id 0 first, so a composite is known by the time the colour channels
            // are reached.
            if (id != 0 && composite)
                tables[id] = composite;
            continue;
        }
        auto* lut = new LevelsLUT<T>(p, inverted);
        LevelsLUT_Base::ptr_t held(lut);
        lut->Build();
        if (id == 0) {
            composite = held;
            compositeTable = lut;
        } else if (compositeTable) {
            // Both tables were built with the same inverted flag and hold values on the plane's
            // own scale, so the output of one can index the other directly. For integer types the
            // table covers every sample value, so nothing is interpolated.
            for (T& e : lut->tableForWrite())
                e = LookupCurve(compositeTable->table(), e);
        }
        tables[id] = held;
    }
}

bool LevelsLUTsMatch(const LevelsTableSet& tables, const Adjustment_Levels::ChannelLevels& levels)
{
    if (tables.size() != levels.size())
        return false;
    const LevelsLUT_Base* composite = nullptr;
    for (const auto& [id, p] : levels) {
        const auto it = tables.find(id);
        if (it == tables.end() || !it->second)
            return false;
        if (id == 0)
            composite = it->second.get();
        // A shared table reports the composite's parameters, not the identity, so the pointer is
        // compared instead.
        if (id != 0 && p.IsIdentity() && it->second.get() == composite)
            continue;
        if (!it->second->params().IsNear(p))
            return false;
    }
    return true;
}

template void BuildLevelsLUTs<uint8_t>(LevelsTableSet&, const Adjustment_Levels::ChannelLevels&, bool);
template void BuildLevelsLUTs<uint16_t>(LevelsTableSet&, const Adjustment_Levels::ChannelLevels&, bool);
template void BuildLevelsLUTs<float>(LevelsTableSet&, const Adjustment_Levels::ChannelLevels&, bool);

namespace {

// CMYK for levels: some ink channel and no channel of another colour model.
bool isInkPlane(const PixelPlane& plane)
{
    // Channels that belong to no colour model do not affect the answer; one colour channel outside
    // the CMYK set makes it false.
    const uint32_t ids = plane.presentChannels(ChannelSet(0x7ffffffeu)).bits();
    return (ids & kCmykIds) && !(ids & (kColorIds & ~kCmykIds));
}

} // namespace

void Adjustment_Levels::Apply(const PixelPlane& src, PixelPlane& dst, const ChannelRegions& request, int,
                              ProgressData* progress, AdjustmentCache* cache) const
{
    ProgressStage stage(progress);
    // Taken from the source plane, whose samples the tables will read.
    const bool inverted = isInkPlane(src);
    dispatchSampleType(dst.channelType(0), [&](auto sample) {
        using T = decltype(sample);
        SharedPtr<LevelsRecord> local;
        LevelsRecord* record = recordIn(cache, QStringLiteral("Levels"), local);
        // Type and direction are compared here because LevelsLUTsMatch covers the parameters
        // alone; both are stored again after a rebuild so the next call can reuse the record.
        if (record->type != SampleTraits<T>::code || record->inverted != inverted ||
            !LevelsLUTsMatch(record->tables, levels)) {
            BuildLevelsLUTs<T>(record->tables, levels, inverted);
            record->type = SampleTraits<T>::code;
            record->inverted = inverted;
        }
        std::map<int, const std::vector<T>*> tables;
        for (const auto& [id, base] : record->tables) {
            const auto* lut = dynamic_cast<const LevelsLUT<T>*>(base.get());
            // No test for an empty table is needed, since LevelsLUT::Build gives each one its full
            // length. The composite is left out because the channel tables already contain it.
            if (id != 0 && lut && !lut->params().IsIdentity())
                tables[id] = &lut->table();
        }
        applyTables<T>(src, dst, request, tables, progress);
    });
}

} // namespace Pelor::Document
