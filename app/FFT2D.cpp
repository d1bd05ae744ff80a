#include "app/FFT2D.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

// The table: w[m] = cos(2 pi m / N) for m = 0 .. N / 4, N = 2 * ip[0], from
// which every twiddle factor of a transform of length up to N follows by
// symmetry.
struct Twiddles {
    const double* w;
    int tableLength; // N

    // exp(sign * 2 pi i k / n) for 0 <= k < n / 2, n a power of two <= N.
    void at(int k, int n, int sign, double& re, double& im) const
    {
        if (n <= 4) {
            // k is 0 or 1 of n = 4 (or 0 of n = 2).
            if (k == 0) {
                re = 1, im = 0;
            } else {
                re = 0, im = sign >= 0 ? 1 : -1;
            }
            return;
        }
        const int step = tableLength / n;
        const int quarter = n / 4;
        double c, s;
        if (k <= quarter) {
            c = w[k * step];
            s = w[(quarter - k) * step];
        } else {
            const int k2 = n / 2 - k;
            c = -w[k2 * step];
            s = w[(quarter - k2) * step];
        }
        re = c;
        im = sign >= 0 ? s : -s;
    }
};

void buildTable(int nw, int* ip, double* w)
{
    ip[0] = nw;
    ip[1] = 1;
    if (nw < 1)
        return; // transforms of length 1 need no table
    const int n = 2 * nw;
    const double delta = 2 * M_PI / n;
    for (int m = 0; m <= n / 4; ++m)
        w[m] = std::cos(delta * m);
    if (n >= 4)
        w[n / 4] = 0.0; // exactly
}

int bitReverse(int i, int bits)
{
    int r = 0;
    for (int b = 0; b < bits; ++b, i >>= 1)
        r = (r << 1) | (i & 1);
    return r;
}

int log2Exact(int n)
{
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    return bits;
}

// In-place transform of n contiguous complex values.
void transformRow(double* x, int n, int sign, const Twiddles& t)
{
    if (n < 2)
        return;
    const int bits = log2Exact(n);
    for (int i = 0; i < n; ++i) {
        const int j = bitReverse(i, bits);
        if (j > i) {
            std::swap(x[2 * i], x[2 * j]);
            std::swap(x[2 * i + 1], x[2 * j + 1]);
        }
    }
    for (int len = 2; len <= n; len <<= 1) {
        const int half = len / 2;
        for (int k = 0; k < half; ++k) {
            double wr, wi;
            t.at(k, len, sign, wr, wi);
            for (int start = 0; start < n; start += len) {
                double* p = x + 2 * (start + k);
                double* q = p + 2 * half;
                const double tr = q[0] * wr - q[1] * wi;
                const double ti = q[0] * wi + q[1] * wr;
                q[0] = p[0] - tr;
                q[1] = p[1] - ti;
                p[0] += tr;
                p[1] += ti;
            }
        }
    }
}

// Transform across the rows, for all columns at once: butterflies combine
// whole rows.
void transformColumns(double** a, int rows, int rowLength, int sign, const Twiddles& t)
{
    if (rows < 2)
        return;
    const int bits = log2Exact(rows);
    for (int i = 0; i < rows; ++i) {
        const int j = bitReverse(i, bits);
        if (j > i)
            for (int e = 0; e < rowLength; ++e)
                std::swap(a[i][e], a[j][e]);
    }
    for (int len = 2; len <= rows; len <<= 1) {
        const int half = len / 2;
        for (int k = 0; k < half; ++k) {
            double wr, wi;
            t.at(k, len, sign, wr, wi);
            for (int start = 0; start < rows; start += len) {
                double* p = a[start + k];
                double* q = a[start + k + half];
                for (int e = 0; e < rowLength; e += 2) {
                    const double tr = q[e] * wr - q[e + 1] * wi;
                    const double ti = q[e] * wi + q[e + 1] * wr;
                    q[e] = p[e] - tr;
                    q[e + 1] = p[e + 1] - ti;
                    p[e] += tr;
                    p[e + 1] += ti;
                }
            }
        }
    }
}

bool powerOfTwo(int n)
{
    return n >= 1 && (n & (n - 1)) == 0;
}

} // namespace

void fft2d(int rows, int rowLength, int sign, double** a, int* ip, double* w)
{
    const int columns = rowLength / 2;
    if (!powerOfTwo(rows) || rowLength % 2 != 0 || !powerOfTwo(columns))
        throw std::invalid_argument("fft2d(): rows and columns must be powers of two");
    const int n = std::max(rowLength, 2 * rows);
    if (4 * ip[0] < n)
        buildTable(n / 4, ip, w);
    const Twiddles t{w, 2 * ip[0]};
    for (int r = 0; r < rows; ++r)
        transformRow(a[r], columns, sign, t);
    transformColumns(a, rows, rowLength, sign, t);
}
