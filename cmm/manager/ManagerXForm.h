#pragma once
// The cache of colour transforms: a second request for the same profiles,
// pixel formats and options gets the same transform. It holds the default
// transform options of the settings and rebuilds the transforms that use a
// profile when the profile manager replaces it.

#include "cmm/profile/Profile.h"
#include "cmm/transform/XForm.h"

#include <QElapsedTimer>
#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

namespace Pelor {
class SettingsGroupRO;
}

namespace Pelor::DataStorage {

// Transform options of a request; -1 or an empty profile take the manager's
// default.
struct sXFormOptions {
    int32_t intent = -1;
    int32_t flags = -1;
    CMM::cProfile::ptr_t proofProfile;
    int32_t proofIntent = -1;
};

class cManagerCMM_XForm : public QObject {
    Q_OBJECT
public:
    // The number of entries from which Cleanup removes idle ones, and the
    // idle time after which it does.
    static constexpr int CleanupThreshold = 26;
    static constexpr qint64 IdleMilliseconds = 600000;

    struct Entry {
        CMM::cXForm::ptr_t transform;
        std::vector<CMM::cProfile::ptr_t> profiles;
        uint32_t inputFormat = 0;
        uint32_t outputFormat = 0;
        int32_t intent = 0;
        int32_t flags = 0;
        CMM::cProfile::ptr_t proofProfile;
        int32_t proofIntent = 0;
        int defaulted = 0;
        qint64 lastUse = 0; // the manager's clock
    };

    cManagerCMM_XForm();
    ~cManagerCMM_XForm() override;

    CMM::cXForm::ptr_t GetXForm(const CMM::cProfile::ptr_t& source, uint32_t inputFormat,
        const CMM::cProfile::ptr_t& destination, uint32_t outputFormat, const sXFormOptions& options);

    // Reads "Profiles/XFrom" of the application's settings (nothing without
    // an application object), or of the given group.
    void LoadSettings();
    void LoadSettings(const Pelor::SettingsGroupRO& profiles);

    int defaultIntent() const { return defaultIntent_; }
    int defaultFlags() const { return defaultFlags_; }
    int defaultProofIntent() const { return defaultProofIntent_; }
    size_t CacheSize() const;
    // Milliseconds of a monotonic clock; tests replace it.
    void SetClock(std::function<qint64()> clock);

public slots:
    void Cleanup();
    void ProfileChanged(Pelor::CMM::cProfile::ptr_t rNewProfile, Pelor::CMM::cProfile::ptr_t rOldProfile);

signals:
    void XFormChanged(Pelor::CMM::cXForm::ptr_t rNewXForm, Pelor::CMM::cXForm::ptr_t rOldXForm);

private:
    qint64 now() const;
    void cleanupLocked();

    std::vector<Entry> cache_;
    int32_t defaultIntent_ = 0;
    int32_t defaultFlags_ = CMM::BlackPointCompensation;
    CMM::cProfile::ptr_t defaultProofProfile_;
    int32_t defaultProofIntent_ = CMM::IntentAbsoluteColorimetric;
    QElapsedTimer clock_;
    std::function<qint64()> testClock_;
};

} // namespace Pelor::DataStorage

Q_DECLARE_METATYPE(Pelor::CMM::cProfile::ptr_t)
Q_DECLARE_METATYPE(Pelor::CMM::cXForm::ptr_t)
