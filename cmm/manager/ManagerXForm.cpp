/*
 * Hands out colour transforms from a cache keyed by profiles, pixel formats, intent, flags and
 * proofing, and builds one when no entry matches. GetXForm first replaces unset options by the
 * defaults that LoadSettings reads. ProfileChanged rebuilds or empties the entries that use a
 * replaced profile and announces each with XFormChanged. Idle entries are dropped once the cache
 * reaches its threshold. The cache is touched only under the manager lock.
 */
#include "cmm/manager/ManagerXForm.h"

#include "app/PelorApplication.h"
#include "app/SettingsGroup.h"
#include "cmm/core/Log.h"
#include "cmm/manager/ManagerLock.h"

#include <QCoreApplication>

#include <algorithm>

namespace Pelor::DataStorage {

using CMM::cProfile;
using CMM::cXForm;

namespace {

// A rebuild keeps the entry's pixel formats, so the new profile must have the same class and
// colour space as the old one. A null handle on either side is never compatible.
bool compatible(const cProfile::ptr_t& a, const cProfile::ptr_t& b)
{
    return a && b && a->deviceClass == b->deviceClass && a->colorSpace == b->colorSpace;
}

// A new transform for an entry, or an empty handle when it is not usable.
cXForm::ptr_t build(const cManagerCMM_XForm::Entry& e)
{
    cXForm::ptr_t x(new cXForm);
    // Only the two-profile call takes the proof profile and proof intent; for longer chains they
    // are not used.
    if (e.profiles.size() == 2)
        x->CreateTransform(e.profiles[0].get(), e.inputFormat, e.profiles[1].get(), e.outputFormat, e.intent, e.flags,
            e.proofProfile.get(), e.proofIntent);
    else
        x->CreateMultiprofileTransform(e.profiles, e.inputFormat, e.outputFormat, e.intent, e.flags);
    return x->IsUsable() ? x : cXForm::ptr_t();
}

} // namespace

cManagerCMM_XForm::cManagerCMM_XForm()
{
    clock_.start();
}

cManagerCMM_XForm::~cManagerCMM_XForm() = default;

// The unit must be that of IdleMilliseconds, since cleanup compares differences of these values
// with it.
qint64 cManagerCMM_XForm::now() const
{
    return testClock_ ? testClock_() : clock_.elapsed();
}

// An empty function brings the built-in clock back.
void cManagerCMM_XForm::SetClock(std::function<qint64()> clock)
{
    QMutexLocker lock(&ManagerLock());
    testClock_ = std::move(clock);
}

size_t cManagerCMM_XForm::CacheSize() const
{
    QMutexLocker lock(&ManagerLock());
    return cache_.size();
}

// The result may be empty, so callers must check it. Failed builds are cached too, and an equal
// request gets the empty handle without another attempt. Intents must lie in 0..3; the cast to
// uint32_t turns negative ones into large numbers, so one comparison refuses both.
cXForm::ptr_t cManagerCMM_XForm::GetXForm(const cProfile::ptr_t& source, uint32_t inputFormat,
    const cProfile::ptr_t& destination, uint32_t outputFormat, const sXFormOptions& options)
{
    QMutexLocker lock(&ManagerLock());
    Entry key;
    key.profiles = {source, destination};
    key.inputFormat = inputFormat;
    key.outputFormat = outputFormat;
    key.intent = options.intent;
    // The bits record which options came from the defaults: 1 intent, 2 flags, 4 proof profile, 8
    // proof intent, so 15 when none was given. They are part of the key, so an explicit request
    // with the same values gets an entry of its own.
    if (options.intent == -1)
        key.intent = defaultIntent_, key.defaulted |= 1;
    key.flags = options.flags;
    if (options.flags == -1)
        key.flags = defaultFlags_, key.defaulted |= 2;
    key.proofProfile = options.proofProfile;
    if (!options.proofProfile)
        key.proofProfile = defaultProofProfile_, key.defaulted |= 4;
    key.proofIntent = options.proofIntent;
    if (options.proofIntent == -1)
        key.proofIntent = defaultProofIntent_, key.defaulted |= 8;

    for (Entry& e : cache_)
        if (e.inputFormat == key.inputFormat && e.outputFormat == key.outputFormat && e.intent == key.intent
            && e.flags == key.flags && e.proofProfile == key.proofProfile && e.proofIntent == key.proofIntent
            && e.defaulted == key.defaulted && e.profiles == key.profiles) {
            e.lastUse = now();
            return e.transform;
        }

    // An intent out of range or a missing profile is refused here: the
    // transform itself treats them as caller errors.
    if (!source || !destination)
        CMM::LogCritical("Transform requested without a profile");
    else if (uint32_t(key.intent) >= 4 || uint32_t(key.proofIntent) >= 4)
        CMM::LogCritical("Invalid rendering intent %d (proof intent %d)", key.intent, key.proofIntent);
    else
        key.transform = build(key);
    // Runs before the new entry is added. Only idle entries go, so the threshold starts a cleanup
    // but does not limit the size.
    if (int(cache_.size()) >= CleanupThreshold)
        cleanupLocked();
    key.lastUse = now();
    cache_.push_back(key);
    return key.transform;
}

void cManagerCMM_XForm::Cleanup()
{
    QMutexLocker lock(&ManagerLock());
    cleanupLocked();
}

// The caller must hold the manager lock.
void cManagerCMM_XForm::cleanupLocked()
{
    if (int(cache_.size()) < CleanupThreshold)
        return;
    const qint64 t = now();
    // Idle entries go, failed ones included (they would otherwise keep their
    // profiles alive for the whole process); a transform that someone else
    // still holds stays.
    cache_.erase(std::remove_if(cache_.begin(), cache_.end(),
                     [&](const Entry& e) {
                         // A use count of 1 is the cache's own handle; 2 or more means that
                         // someone outside still holds the transform.
                         return t - e.lastUse > IdleMilliseconds && (!e.transform || e.transform.useCount() < 2);
                     }),
        cache_.end());
}

// A null newProfile touches every entry and rebuilds none, so the whole cache is emptied of
// transforms.
void cManagerCMM_XForm::ProfileChanged(cProfile::ptr_t newProfile, cProfile::ptr_t oldProfile)
{
    QMutexLocker lock(&ManagerLock());
    for (Entry& e : cache_) {
        bool rebuild = bool(newProfile);
        bool touched = !newProfile;
        // Replacements are made in a copy, and the entry's own profiles change only if the rebuild
        // goes ahead.
        std::vector<cProfile::ptr_t> profiles = e.profiles;
        for (cProfile::ptr_t& p : profiles)
            if (p == oldProfile) {
                touched = true;
                if (compatible(oldProfile, newProfile))
                    p = newProfile;
                else
                    p.reset(), rebuild = false;
            }
        cProfile::ptr_t proof = e.proofProfile;
        // A missing proof profile must not match a null oldProfile.
        if (proof && proof == oldProfile) {
            touched = true;
            if (compatible(oldProfile, newProfile))
                proof = newProfile;
            else
                proof.reset(), rebuild = false;
        }
        if (!touched)
            continue;
        // Keeps the old transform alive until the signal that carries it has been emitted.
        const cXForm::ptr_t previous = e.transform;
        if (!rebuild) {
            e.transform.reset();
            emit XFormChanged(cXForm::ptr_t(), previous);
            continue;
        }
        // The new profiles become part of the key, so requests naming them find this entry.
        e.profiles = profiles;
        e.proofProfile = proof;
        // A new transform object: threads converting through the previous one
        // go on undisturbed, and new requests get the rebuilt one.
        e.transform = build(e);
        emit XFormChanged(e.transform, previous);
    }
    // Done after the loop, because erasing entries inside it would invalidate the iteration.
    cleanupLocked();
}

void cManagerCMM_XForm::LoadSettings()
{
    auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    LoadSettings(app->settingsGroup(QStringLiteral("Profiles")));
}

// New defaults affect later requests only; cached entries keep the values they were built with. A
// missing setting leaves its default unchanged.
void cManagerCMM_XForm::LoadSettings(const Pelor::SettingsGroupRO& profiles)
{
    const Pelor::SettingsGroupRO group(profiles, QStringLiteral("XFrom"));
    QMutexLocker lock(&ManagerLock());
    const QVariant intent = group.value(QStringLiteral("Intent"));
    if (intent.isValid()) {
        // The position in the list is the intent's number, so "icSaturation" gives 2. Any other
        // text keeps the current default.
        static const char* const names[4] = {
            "icPerceptual", "icRelativeColorimetric", "icSaturation", "icAbsoluteColorimetric"};
        for (int i = 0; i < 4; ++i)
            if (intent.toString() == QLatin1String(names[i]))
                defaultIntent_ = i;
    }
    const QVariant bpc = group.value(QStringLiteral("UseBBC"));
    if (bpc.isValid()) {
        if (bpc.toBool())
            defaultFlags_ |= CMM::BlackPointCompensation;
        else
            defaultFlags_ &= ~CMM::BlackPointCompensation;
    }
    const QVariant black = group.value(QStringLiteral("PreserveBlack"));
    if (black.isValid()) {
        // Both bits are cleared first, so a number that equals neither option exactly switches
        // both off.
        defaultFlags_ &= ~(CMM::KeepPureBlack | CMM::KeepBlackInk);
        const uint v = black.toUInt();
        if (v == CMM::KeepPureBlack || v == CMM::KeepBlackInk)
            defaultFlags_ |= int32_t(v);
    }
    const QVariant precalc = group.value(QStringLiteral("Precalc"));
    if (precalc.isValid()) {
        // The same rule as for black: at most one of the two bits ends up set.
        defaultFlags_ &= ~(CMM::NoPrecalc | CMM::FinePrecalc);
        const uint v = precalc.toUInt();
        if (v == CMM::NoPrecalc || v == CMM::FinePrecalc)
            defaultFlags_ |= int32_t(v);
    }
}

} // namespace Pelor::DataStorage
