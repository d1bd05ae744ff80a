#include "fileformat/raw/RawCurves.h"

#include "cmm/core/RawColorMath.h"
#include "cmm/core/Signature.h"
#include "cmm/profile/BuiltinProfiles.h"

#include <QBuffer>

#include <cmath>
#include <stdexcept>

namespace Pelor::DataStorage {

namespace {

double lookup(const float* table, double x)
{
    const float y = float(x) * 1024.0f;
    int i = y >= 0.0f ? (y < 1023.0f ? int(y) : 1023) : 0;
    if (!(y == y))
        i = 0;
    const float f = y - float(i);
    return double((1.0f - f) * table[i] + f * table[i + 1]);
}

QByteArray profileBytes(const CMM::cProfile::ptr_t& profile)
{
    QByteArray bytes;
    if (!profile)
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!profile->SaveToDevice(&buffer))
        bytes.clear();
    return bytes;
}

bool profileOut(const QByteArray& bytes, uint32_t& size, const uint8_t*& data)
{
    if (bytes.isEmpty()) {
        size = 0;
        data = nullptr;
        return false;
    }
    size = uint32_t(bytes.size());
    data = reinterpret_cast<const uint8_t*>(bytes.constData());
    return true;
}

MatrixD rows(const double (&m)[3][3])
{
    MatrixD out(3, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out(r, c) = m[r][c];
    return out;
}

} // namespace

raw_1d_function::~raw_1d_function() = default;

bool raw_1d_function::IsPassThrough() const
{
    return false;
}

const raw_tone_curve_acr3_default& raw_tone_curve_acr3_default::Get()
{
    static const raw_tone_curve_acr3_default instance;
    return instance;
}

double raw_tone_curve_acr3_default::Apply(double x) const
{
    return lookup(kDefaultToneCurve, x);
}

double raw_tone_curve_acr3_default::ApplyInverse(double y) const
{
    return lookup(kDefaultToneCurveInverse, y);
}

const raw_function_GammaEncode_sRGB& raw_function_GammaEncode_sRGB::Get()
{
    static const raw_function_GammaEncode_sRGB instance;
    return instance;
}

double raw_function_GammaEncode_sRGB::Apply(double x) const
{
    if (x <= 0.0031308)
        return 12.92 * x;
    return 1.055 * std::pow(x, 0.4166666666666667) - 0.055;
}

double raw_function_GammaEncode_sRGB::ApplyInverse(double y) const
{
    if (y <= 0.040449936)
        return y * 0.07739938080495357;
    return std::pow((y + 0.055) * 0.9478672985781991, 2.4);
}

const raw_function_GammaEncode_1_8& raw_function_GammaEncode_1_8::Get()
{
    static const raw_function_GammaEncode_1_8 instance;
    return instance;
}

namespace {
constexpr double kSplineEndX = 0.00082118790552;
constexpr double kSplineEndY = 0.019310851;
} // namespace

double raw_function_GammaEncode_1_8::Apply(double x) const
{
    if (x <= kSplineEndX) {
        // Cubic Hermite from (0, 0) with slope 32 to the spline end with
        // slope 13.064306598 (the products are slope x kSplineEndX).
        const double p = x / kSplineEndX;
        const double q = (kSplineEndX - x) / kSplineEndX;
        return q * q * (0.0 * (2.0 - q + p) + 0.02627801297664 * p) +
               p * p * (kSplineEndY * (2.0 - p + q) - 0.010728250572282737 * q);
    }
    return std::pow(x, 0.5555555555555556);
}

double raw_function_GammaEncode_1_8::ApplyInverse(double y) const
{
    if (y > 0.0 && y < kSplineEndY) {
        double xa = 0.0, ya = Apply(0.0), xb = 1.0, yb = Apply(1.0);
        for (int i = 0; i < 30; ++i) {
            if (std::fabs(yb - ya) < 1e-10)
                break;
            double xc = xb + (y - yb) * (xb - xa) / (yb - ya);
            xc = xc < 0.0 ? 0.0 : (xc > 1.0 ? 1.0 : xc);
            const double yc = Apply(xc);
            xa = xb;
            ya = yb;
            xb = xc;
            yb = yc;
        }
        return xb;
    }
    return std::pow(y, 1.8);
}

raw_1d_table::raw_1d_table(uint32_t count) : samples_(size_t(count) + 2, 0.0f), count_(count) {}

raw_1d_table::~raw_1d_table() = default;

void raw_1d_table::Fill(const raw_1d_function& f)
{
    const double step = 1.0 / double(count_);
    for (uint32_t i = 0; i <= count_; ++i)
        samples_[i] = float(f.Apply(step * double(i)));
    samples_[size_t(count_) + 1] = samples_[count_];
}

float raw_1d_table::Interpolate(float x) const
{
    const float y = float(count_) * x;
    // Scaled indexes from just above -1 up to just below count + 1 truncate
    // into 0..count; NaN fails both comparisons.
    if (!(y > -1.0f) || !(y < float(count_) + 1.0f))
        throw std::runtime_error("raw_1d_table::Interpolate parameter out of range");
    const int i = int(y);
    const float f = y - float(i);
    return (1.0f - f) * samples_[size_t(i)] + f * samples_[size_t(i) + 1];
}

RawColorSpace::~RawColorSpace() = default;

bool RawColorSpace::ICCProfile(uint32_t& size, const uint8_t*& data) const
{
    size = 0;
    data = nullptr;
    return false;
}

void RawColorSpace::InitMatrices(const MatrixD& nominal)
{
    const std::vector<double> w1 = nominal * std::vector<double>{1.0, 1.0, 1.0};
    const std::vector<double> w2 = CMM::Raw::D50XYZ();
    MatrixD scale(3, 3);
    for (int k = 0; k < 3; ++k)
        scale(k, k) = w2[size_t(k)] / w1[size_t(k)];
    toXYZ_ = scale * nominal;
    fromXYZ_ = Invert(toXYZ_);
}

ColorSpace_sRGB::ColorSpace_sRGB()
{
    const double nominal[3][3] = {
        {0.4361, 0.3851, 0.1431}, {0.2225, 0.7169, 0.0606}, {0.0139, 0.0971, 0.7141}};
    InitMatrices(rows(nominal));
    profile_ = profileBytes(CMM::CreateSRGBProfile());
}

const ColorSpace_sRGB& ColorSpace_sRGB::Get()
{
    static const ColorSpace_sRGB instance;
    return instance;
}

const raw_1d_function& ColorSpace_sRGB::GammaEncode() const
{
    return raw_function_GammaEncode_sRGB::Get();
}

bool ColorSpace_sRGB::ICCProfile(uint32_t& size, const uint8_t*& data) const
{
    return profileOut(profile_, size, data);
}

ColorSpace_ProPhoto::ColorSpace_ProPhoto()
{
    const double nominal[3][3] = {{0.7977, 0.1352, 0.0313}, {0.2880, 0.7119, 0.0001}, {0.0, 0.0, 0.8249}};
    InitMatrices(rows(nominal));

    // ROMM primaries under D50 with the gamma 461/256 of the published profile.
    const CMM::sCIExyY white{0.3457f, 0.3585f, 1.0f};
    const CMM::sCIExyY primaries[3] = {{0.7347f, 0.2653f, 1.0f}, {0.1596f, 0.8404f, 1.0f}, {0.0366f, 0.0001f, 1.0f}};
    const float gamma = 461.0f / 256.0f;
    CMM::cToneCurve curve;
    CMM::BuildParametricCurve(curve, 1024, 1, &gamma);
    const CMM::cToneCurve curves[3] = {curve, curve, curve};
    CMM::cProfile::ptr_t profile = CMM::CreateVirtualRGBProfile(&white, primaries, curves);
    if (profile) {
        profile->SetText(CMM::Sig("desc"), QStringLiteral("ProPhoto RGB"));
        profile->SetText(CMM::Sig("dmdd"), QStringLiteral("ProPhoto RGB built-in"));
    }
    profile_ = profileBytes(profile);
}

const ColorSpace_ProPhoto& ColorSpace_ProPhoto::Get()
{
    static const ColorSpace_ProPhoto instance;
    return instance;
}

const raw_1d_function& ColorSpace_ProPhoto::GammaEncode() const
{
    return raw_function_GammaEncode_1_8::Get();
}

bool ColorSpace_ProPhoto::ICCProfile(uint32_t& size, const uint8_t*& data) const
{
    return profileOut(profile_, size, data);
}

} // namespace Pelor::DataStorage
