#pragma once
// A colour transform: the colour channels of one pixel, as 16-bit working
// values, from the colour space of an input profile to that of an output
// profile (optionally simulating a proof profile), or through a device link.
// Built once by CreateTransform, then only read: any number of threads may
// run one transform at once.

#include "cmm/pipeline/LUT.h"
#include "cmm/pipeline/PCSStage.h"
#include "cmm/pipeline/ShaperMatrix.h"
#include "cmm/profile/Profile.h"
#include "datastorage/core/RefCounted.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pelor::CMM {

namespace Detail {
struct sFastPath;
}

// Transform flags.
enum eXFormFlags : int32_t {
    GamutCheck = 0x1,
    SoftProof = 0x2,
    BlackPointCompensation = 0x4,
    KeepPureBlack = 0x8,
    KeepBlackInk = 0x10,
    ForceMatrixInput = 0x20,
    ForceMatrixOutput = 0x40,
    NoPrecalc = 0x80,
    FinePrecalc = 0x100,
    CoarsePrecalc = 0x200,
    NoWhiteFix = 0x400,
    NoPrelinearization = 0x800,
    // Black-point compensation takes the output profile's black as its
    // input side gives it (DetectBlackPoint: the darkest colorant), not the
    // black its PCS-to-device side reaches (DetectDestinationBlackPoint):
    // a conversion back into the profile a picture was read from then undoes
    // the compensation of the reading, where the two blacks of a table
    // profile differ.
    ReturnBlack = 0x1000,
    // Perceptual and saturation through a version 4 profile do not
    // compensate black of their own accord: the K ramps of black
    // preservation compare the lightness each profile's table gives pure K.
    NoAutomaticCompensation = 0x2000,
};

// Rendering intents.
enum : int32_t {
    IntentPerceptual = 0,
    IntentRelativeColorimetric = 1,
    IntentSaturation = 2,
    IntentAbsoluteColorimetric = 3,
};

// Tag directions of SupportsIntent.
enum : int { DirectionInput = 0, DirectionOutput = 1, DirectionProof = 2 };

class cXForm : public Pelor::RefCounted<Pelor::MultiThreadedLocks> {
public:
    using ptr_t = Pelor::SharedPtr<cXForm>;
    using Routine = void (cXForm::*)(const uint16_t* in, uint16_t* out) const;

    // The alarm colour of the gamut check.
    static constexpr uint16_t AlarmColor[4] = {0x8FFF, 0x8FFF, 0x8FFF, 0};

    int32_t flags = 0;
    uint32_t inputFormat = 0;
    uint32_t outputFormat = 0;
    bool inputIsV4 = false;
    bool outputIsV4 = false;
    int32_t intent = -1;
    int32_t proofIntent = -1;
    // The output colour space's white end point, padded with zeros (all zero
    // for spaces without end points).
    uint16_t outputWhite[4] = {0, 0, 0, 0};
    uint32_t inputSpace = 0xFFFFFFFF;
    uint32_t outputSpace = 0xFFFFFFFF;
    Routine pixelTransform = nullptr;
    Routine deviceToPCS = nullptr;
    sPCSStage firstConversion;
    sPCSStage secondConversion;
    Routine pcsToDevice = nullptr;
    cLUT inputLUT;
    cLUT outputLUT;
    cLUT gamutLUT;
    cLUT previewLUT;
    cLUT deviceLinkLUT;
    cLUT deviceGamutLUT;
    cShaperMatrix inputShaper;
    cShaperMatrix outputShaper;
    cShaperMatrix smeltedShaper;
    int32_t inputPCS = PCS_None;
    int32_t proofPCS = PCS_None;
    int32_t outputPCS = PCS_None;
    float adaptationState = 0;
    // An accelerated run loop for the transform's formats (8-bit pixels
    // through a tetrahedral link or a smelted shaper), or null.
    std::shared_ptr<const Detail::sFastPath> fastPath;

    cXForm() = default;
    cXForm(const cXForm& other) = default;
    cXForm& operator=(const cXForm&) = delete;
    ~cXForm() override;
    void Swap(cXForm& other) noexcept;

    // Initialises this object as a transform. An intent or proof intent
    // outside 0..3 or a missing profile is a caller error (std::logic_error);
    // every other failure leaves the transform unusable after a message.
    void CreateTransform(const cProfile* input, uint32_t inputFormat, const cProfile* output, uint32_t outputFormat,
        int32_t intent, int32_t flags, const cProfile* proof, int32_t proofIntent);
    // Through a list of profiles (two: CreateTransform; more: sampled hop by
    // hop into one device link).
    void CreateMultiprofileTransform(const std::vector<cProfile::ptr_t>& profiles, uint32_t inputFormat,
        uint32_t outputFormat, int32_t intent, int32_t flags);

    bool IsUsable() const { return pixelTransform != nullptr; }
    // One pixel: the input colour channels to the output colour channels.
    void Transform(const uint16_t* in, uint16_t* out) const { (this->*pixelTransform)(in, out); }

    // --- Parts of creation, also used by the builders of other transforms.
    bool BuildDeviceStages(const cProfile& input, uint32_t inputTag, const cProfile& output, uint32_t outputTag,
        const cProfile* proof);
    void BuildConversions(const cProfile& input, const cProfile& output, const cProfile* proof,
        const cProfile& labProfile, bool compensation);
    void Precalculate(cLUT& scratch);
    void FixWhite(const cProfile* proof);
    void ChooseLinkWorker();
    void BuildBlackPreservingLink(cLUT& target, const cProfile& input, const cProfile& output,
        const cProfile& labProfile, int32_t flags);

    // --- Pixel routines and stages.
    void ChainWorker(const uint16_t* in, uint16_t* out) const;
    void SmeltedShaperWorker(const uint16_t* in, uint16_t* out) const;
    void GamutLinkWorker(const uint16_t* in, uint16_t* out) const;
    void TrilinearLinkWorker(const uint16_t* in, uint16_t* out) const;
    void TetrahedralLinkWorker(const uint16_t* in, uint16_t* out) const;
    void LinkWorker(const uint16_t* in, uint16_t* out) const;
    void InputLUTStage(const uint16_t* in, uint16_t* out) const;
    void InputShaperStage(const uint16_t* in, uint16_t* out) const;
    void OutputLUTStage(const uint16_t* in, uint16_t* out) const;
    void OutputShaperStage(const uint16_t* in, uint16_t* out) const;

private:
    void create(const cProfile* input, uint32_t inputFormat, const cProfile* output, uint32_t outputFormat,
        int32_t intent, int32_t flags, const cProfile* proof, int32_t proofIntent);
    void createMultiprofile(const std::vector<cProfile::ptr_t>& profiles, uint32_t inputFormat, uint32_t outputFormat,
        int32_t intent, int32_t flags);
    void initialise(uint32_t inputFormat, uint32_t outputFormat, int32_t intent, int32_t flags, int32_t proofIntent);
    // The steps of create. The input and output profiles' spaces, output
    // white, versions and PCS taken; false after a message for a named-colour
    // profile or one of another space than its pixel format's (a missing
    // output profile is a caller error).
    bool takeProfiles(const cProfile& input, const cProfile* output);
    // The tags of the device stages for the intent (0: the matrix-shaper),
    // proofing set up on the way (it may drop the proof or move the output
    // tag).
    void chooseStageTags(const cProfile& input, const cProfile& output, const cProfile*& proof,
        const cProfile& labProfile, uint32_t& inputTag, uint32_t& outputTag);
    // A chain's first and last profiles (or the input and output ones): their
    // spaces, the output white and the versions taken; false after a message
    // for a space other than its pixel format's.
    bool takeChainEnds(const cProfile& first, const cProfile& last);
    // A smelted shaper split into its two shapers where a conversion stage
    // was set up between them; false after a message when they cannot be
    // built.
    bool separateSmeltedShapers(const cProfile& input, const cProfile& output);
    // Whether the stages are matrix-shapers alone.
    bool shapersOnly() const;
    bool labIntoShaper() const;
    // Whether the transform is CMYK to CMYK with a black-preserving flag.
    bool keepsBlack() const;
    // The stages sampled into one device link (black-preserving for CMYK to
    // CMYK when asked), with the gamut check's table; unusable after a
    // message when no link can be sampled.
    void precalculateLink(const cProfile& input, const cProfile& output, const cProfile* proof,
        const cProfile& labProfile);
};

// 0 for an XYZ PCS, 1 for Lab; anything else logs "Invalid PCS" and gives 0.
int PCSCodeOf(const cProfile& profile);
bool HasMatrixShaperTags(const cProfile& profile);
// Whether the profile's directory lists the tag: read, or listed with data
// that did not read (cProfile::IsTagUnread). A conversion that picks such a
// tag fails where it would read it, as Little CMS's does, instead of
// falling back to another tag.
bool ListsTag(const cProfile& profile, uint32_t signature);
bool SupportsIntent(const cProfile& profile, int32_t intent, int direction);
int GridPointsFor(uint32_t colorSpace, int32_t flags);
// The tag of an intent for a direction ('A2Bn', 'B2An', 'pren'); 0 for an
// intent outside 0..3.
uint32_t IntentTag(int32_t intent, int direction);

// Black-point detection for black-point compensation (BlackPoint.cpp): the
// profile's black as XYZ for an intent. out is in/out: it keeps its
// value when no adaptation to the media white can be made.
bool DetectBlackPoint(sCIEXYZ& out, const cProfile& profile, int32_t intent, const cProfile& labProfile);
bool DarkestColorantBlackPoint(sCIEXYZ& out, const cProfile& profile, int32_t intent, const cProfile& labProfile);
// The black of the profile as the output of a conversion: where its
// PCS-to-device side for the intent is a table of a grey, RGB or CMYK
// device (but for version 4 perceptual and saturation, whose black is
// fixed), the black that the device reaches, found from the round trip of
// a ramp of L* (into the device by the intent, back by relative
// colorimetric) as Adobe's black-point compensation finds it: the root of a
// parabola fitted to the shadows of the round trip, or, for relative
// colorimetric with a straight mid range, the input side's black. A CMYK
// press profile prints its darkest colours well above the black of all
// inks at 100 %, which DetectBlackPoint gives. Other profiles: as
// DetectBlackPoint. Device links, abstract and named colour profiles, and
// the absolute intent give 0.
bool DetectDestinationBlackPoint(sCIEXYZ& out, const cProfile& profile, int32_t intent,
    const cProfile& labProfile);

} // namespace Pelor::CMM
