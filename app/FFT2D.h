#pragma once

// Two-dimensional discrete Fourier transform of a complex array, in place.
// The data are `rows` row pointers, each to rowLength doubles holding
// rowLength / 2 complex values as (real, imaginary) pairs; rows and
// rowLength / 2 are powers of two. With sign >= 0:
//   X[k1][k2] = sum over j1, j2 of x[j1][j2] exp(+2 pi i j1 k1 / rows) exp(+2 pi i j2 k2 / columns),
// with sign < 0 the same with exp(-...). Neither direction scales, so one sign
// and then the other multiply the data by rows x columns.
//
// The caller owns two work areas reused between calls: ip (ip[0] is the size
// of the table w in doubles, ip[1] is set to 1 when it is built; at least
// 2 + sqrt(max(rows, columns)) entries) and w (at least max(rows, columns) / 2
// doubles). Set ip[0] to 1 before the first call; the table is rebuilt only
// when a transform needs a larger one.
void fft2d(int rows, int rowLength, int sign, double** a, int* ip, double* w);
