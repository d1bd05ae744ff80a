// The lossy tile codec: sample mapping, the blockwise 16-point DCT with its
// quantiser, the fixed coefficient order and the deflated byte stream.

#include "fileformat/codecs/PelorLossyCodec.h"

#include "fileformat/core/FileFormatError.h"
#include "fileformat/native/PelorConstantTables.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Pelor::Document::FileFormat::Codecs {

namespace {

constexpr int kTile = 64;
constexpr int kBlock = 16;

struct ScanOrder {
    std::array<int16_t, 4096> position{};
    ScanOrder()
    {
        int i = 0;
        // Low frequencies of every block, then high frequencies of every
        // block; each anti-diagonal from its lower-left end.
        for (int pass = 0; pass < 2; ++pass)
            for (int a = 0; a < 4; ++a)
                for (int b = 0; b < 4; ++b) {
                    const int first = pass == 0 ? 0 : 16;
                    const int last = pass == 0 ? 15 : 30;
                    for (int d = first; d <= last; ++d) {
                        const int vTop = d < 16 ? d : 15;
                        const int vBottom = d < 16 ? 0 : d - 15;
                        for (int v = vTop; v >= vBottom; --v) {
                            const int u = d - v;
                            position[size_t(i++)] = int16_t((kBlock * a + v) * kTile + kBlock * b + u);
                        }
                    }
                }
    }
};

const ScanOrder& scanOrder()
{
    static const ScanOrder order;
    return order;
}

struct QuantizerTable {
    std::array<std::array<float, 16>, 16> q{};
    QuantizerTable()
    {
        for (int v = 0; v < 16; ++v)
            for (int u = 0; u < 16; ++u)
                q[size_t(v)][size_t(u)] = float(PelorLossyCodec::Quantizer(v, u));
    }
};

const QuantizerTable& quantizers()
{
    static const QuantizerTable table;
    return table;
}

// Half away from zero, saturated to a signed byte; NaN gives 0.
int8_t coefficientByte(float c)
{
    if (!(c == c))
        return 0;
    const float rounded = c >= 0 ? std::trunc(c + 0.5f) : std::trunc(c - 0.5f);
    if (rounded >= 127.0f)
        return 127;
    if (rounded <= -128.0f)
        return -128;
    return int8_t(rounded);
}

float clampUnit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

} // namespace

uint32_t PelorLossyCodec::Quantizer(int v, int u)
{
    const int d = u + v;
    if (d <= 6)
        return uint32_t(16 + 4 * d);
    if (d < 18)
        return uint32_t(10 + 5 * d);
    return 100;
}

int PelorLossyCodec::StreamPosition(int i) { return scanOrder().position[size_t(i)]; }

// The rows of the bases and quantisers are taken as plain pointers once per
// row: the sums, in the same order, are the same, and the unoptimised
// sanitizer builds do not check every element's index.
void PelorLossyCodec::ForwardTransform()
{
    const DctMatrix16& f = DctBasis16T();
    const auto& q = quantizers().q;
    float* s = m_coefficientTile;
    float* w = m_workTile;
    for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 4; ++b) {
            for (int y = 0; y < kBlock; ++y) {
                const float* row = s + (kBlock * a + y) * kTile + kBlock * b;
                for (int u = 0; u < kBlock; ++u) {
                    const float* basis = f[size_t(u)].data();
                    float sum = 0.0f;
                    for (int j = 0; j < kBlock; ++j)
                        sum += basis[j] * row[j];
                    w[(kBlock * b + u) * kTile + kBlock * a + y] = sum;
                }
            }
            for (int v = 0; v < kBlock; ++v) {
                const float* basis = f[size_t(v)].data();
                const float* quantizer = q[size_t(v)].data();
                for (int u = 0; u < kBlock; ++u) {
                    const float* column = w + (kBlock * b + u) * kTile + kBlock * a;
                    float sum = 0.0f;
                    for (int k = 0; k < kBlock; ++k)
                        sum += basis[k] * column[k];
                    s[(kBlock * a + v) * kTile + kBlock * b + u] = sum / quantizer[u];
                }
            }
        }
    }
}

void PelorLossyCodec::InverseTransform()
{
    const DctMatrix16& g = DctBasis16();
    const auto& q = quantizers().q;
    float* c = m_coefficientTile;
    float* w = m_workTile;
    for (int row = 0; row < kTile; ++row) {
        const float* quantizer = q[size_t(row % kBlock)].data();
        for (int col = 0; col < kTile; ++col)
            c[row * kTile + col] *= quantizer[col % kBlock];
    }
    for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 4; ++b) {
            for (int v = 0; v < kBlock; ++v) {
                const float* coefficients = c + (kBlock * a + v) * kTile + kBlock * b;
                for (int x = 0; x < kBlock; ++x) {
                    const float* basis = g[size_t(x)].data();
                    float sum = 0.0f;
                    for (int u = 0; u < kBlock; ++u)
                        sum += basis[u] * coefficients[u];
                    w[(kBlock * b + x) * kTile + kBlock * a + v] = sum;
                }
            }
            for (int r = 0; r < kBlock; ++r) {
                const float* basis = g[size_t(r)].data();
                for (int x = 0; x < kBlock; ++x) {
                    const float* column = w + (kBlock * b + x) * kTile + kBlock * a;
                    float sum = 0.0f;
                    for (int v = 0; v < kBlock; ++v)
                        sum += basis[v] * column[v];
                    c[(kBlock * a + r) * kTile + kBlock * b + x] = sum;
                }
            }
        }
    }
}

int64_t PelorLossyCodec::encodeMapped()
{
    ForwardTransform();
    const auto& order = scanOrder().position;
    for (int i = 0; i < kTileElements; ++i)
        m_coefficients[i] = coefficientByte(m_coefficientTile[order[size_t(i)]]);
    return deflateBytes(m_coefficients, kTileElements);
}

void PelorLossyCodec::decodeToValues()
{
    const int64_t got = inflateBytes(m_coefficients, kTileElements);
    if (got < kTileElements)
        throwFormatError("Read error!",
                         QStringLiteral("the coefficients inflate to %1 of their %2")
                             .arg(countText(std::max<int64_t>(got, 0)), countOf(kTileElements, "byte", "bytes")));
    const auto& order = scanOrder().position;
    for (int i = 0; i < kTileElements; ++i)
        m_coefficientTile[order[size_t(i)]] = float(m_coefficients[i]);
    InverseTransform();
}

int64_t PelorLossyCodec::EncodeBytes(const void* buffer, int32_t count)
{
    if (count != kTileElements)
        return PelorZipCodec::EncodeBytes(buffer, count);
    const auto* x = static_cast<const uint8_t*>(buffer);
    for (int i = 0; i < kTileElements; ++i)
        m_coefficientTile[i] = float(x[i]) - 128.0f;
    return encodeMapped();
}

int64_t PelorLossyCodec::EncodeU16(const uint16_t* buffer, int32_t count)
{
    if (count != kTileElements)
        return PelorZipCodec::EncodeU16(buffer, count);
    for (int i = 0; i < kTileElements; ++i)
        m_coefficientTile[i] = float(buffer[i]) / 257.0f - 128.0f;
    return encodeMapped();
}

int64_t PelorLossyCodec::EncodeFloat(const float* buffer, int32_t count)
{
    if (count != kTileElements)
        return PelorZipCodec::EncodeFloat(buffer, count);
    for (int i = 0; i < kTileElements; ++i)
        m_coefficientTile[i] = buffer[i] * 255.0f - 128.0f;
    return encodeMapped();
}

int64_t PelorLossyCodec::EncodeDouble(const double* buffer, int32_t count)
{
    if (count != kTileElements)
        return PelorZipCodec::EncodeDouble(buffer, count);
    for (int i = 0; i < kTileElements; ++i)
        m_coefficientTile[i] = float(buffer[i] * 255.0 - 128.0);
    return encodeMapped();
}

int64_t PelorLossyCodec::DecodeBytes(void* buffer, int32_t count)
{
    if (count != kTileElements)
        return PelorZipCodec::DecodeBytes(buffer, count);
    decodeToValues();
    auto* out = static_cast<uint8_t*>(buffer);
    for (int i = 0; i < kTileElements; ++i) {
        const float v = m_coefficientTile[i] + 128.0f;
        out[i] = v <= 0.0f ? 0 : (v >= 255.0f ? 255 : uint8_t(v));
    }
    return endChecked(kTileElements);
}

int64_t PelorLossyCodec::DecodeU16(uint16_t* buffer, int32_t count)
{
    if (count != kTileElements)
        return PelorZipCodec::DecodeU16(buffer, count);
    decodeToValues();
    for (int i = 0; i < kTileElements; ++i) {
        const float v = (m_coefficientTile[i] + 128.0f) * 257.0f;
        buffer[i] = v <= 0.0f ? 0 : (v >= 65535.0f ? 65535 : uint16_t(v));
    }
    return endChecked(kTileElements);
}

int64_t PelorLossyCodec::DecodeFloat(float* buffer, int32_t count)
{
    if (count != kTileElements)
        return PelorZipCodec::DecodeFloat(buffer, count);
    decodeToValues();
    for (int i = 0; i < kTileElements; ++i)
        buffer[i] = clampUnit((m_coefficientTile[i] + 128.0f) / 255.0f);
    return endChecked(kTileElements);
}

int64_t PelorLossyCodec::DecodeDouble(double* buffer, int32_t count)
{
    if (count != kTileElements)
        return PelorZipCodec::DecodeDouble(buffer, count);
    decodeToValues();
    for (int i = 0; i < kTileElements; ++i)
        buffer[i] = double(clampUnit((m_coefficientTile[i] + 128.0f) / 255.0f));
    return endChecked(kTileElements);
}

} // namespace Pelor::Document::FileFormat::Codecs
