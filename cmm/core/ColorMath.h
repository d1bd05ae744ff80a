#pragma once
// CIE value types and the colour arithmetic under every stage of the engine:
// XYZ, xyY and CIELAB relative to the D50 reference white, the 16-bit XYZ
// (1.15 fixed point) and Lab (ICC version 2) encodings, the CIE 1976 colour
// difference, white points on the daylight locus, 3x3 matrix inversion and
// the small tables keyed by ICC colour-space signature.

#include <cstdint>

namespace Pelor::CMM {

struct sCIEXYZ {
    float X = 0, Y = 0, Z = 0;
};

struct sCIExyY {
    float x = 0, y = 0, Y = 0;
};

struct sCIELab {
    float L = 0, a = 0, b = 0;
};

// 3x3 matrix of float32, row-major.
struct sMat3 {
    float m[3][3] = {};

    float* operator[](int row) { return m[row]; }
    const float* operator[](int row) const { return m[row]; }

    static sMat3 Identity();
    static sMat3 Diagonal(float a, float b, float c);
};

sMat3 operator*(const sMat3& a, const sMat3& b);
sCIEXYZ operator*(const sMat3& m, const sCIEXYZ& v);

// The D50 reference white of every Lab conversion.
inline constexpr sCIEXYZ D50XYZ{0.9642f, 1.0f, 0.8249f};

void LabToXYZ(const sCIELab& lab, sCIEXYZ& out);
void XYZToLab(const sCIEXYZ& xyz, sCIELab& out);
void xyYToXYZ(const sCIExyY& xyY, sCIEXYZ& out);
void XYZToxyY(const sCIEXYZ& xyz, sCIExyY& out);

void DecodeXYZ16(const uint16_t in[3], sCIEXYZ& out);
void EncodeXYZ16(const sCIEXYZ& xyz, uint16_t out[3]);
void DecodeLab16(const uint16_t in[3], sCIELab& out);
void EncodeLab16(const sCIELab& lab, uint16_t out[3]);

// CIE 1976 difference; 65536 when either colour is out of range.
float DeltaE(const sCIELab& a, const sCIELab& b);

// The white point on the CIE daylight locus for 4000..25000 K.
bool WhitePointFromTemp(int32_t kelvin, sCIExyY& out);

// Gauss-Jordan inverse; false on a pivot of magnitude at most 1e-6.
bool InvertMatrix(const sMat3& a, sMat3& out);

// Channel count and the 16-bit white and black end points of GRAY, RGB, CMYK,
// CMY and Lab; 0 (pointers untouched) for every other space.
int EndPointsBySpace(uint32_t space, const uint16_t** white, const uint16_t** black);

// Channel count of an ICC colour space (3 for unknown ones).
int ChannelsOfSpace(uint32_t space);

// Colour-model code of the format word for an ICC colour space; 0 if none.
int ColorModelFromSpace(uint32_t space);

// True for finite chromaticities with y > 0, the ones xyY conversions accept.
bool IsValidChromaticity(const sCIExyY& xyY);

} // namespace Pelor::CMM
