/*
 * Runs the grid interpolation kernels on small and random tables and compares them with slow
 * double-precision versions. Grid joins the parameters to the node values and calls whichever
 * kernel SelectRoutine picks. The reference functions share position for the cell and fraction and
 * node for the table lookup, so they walk the same cells as the kernels and differ in arithmetic.
 * Other tests pin down exact results at nodes, at the ends of the range and for degenerate grids,
 * along with the kernel choice, the strides and NodeIndex.
 */
#include "cmm/core/Interpolation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace InterpKernelsTestFile {

using namespace Pelor::CMM;

namespace {

// The first input varies slowest in values, and the outputs of one node lie side by side.
struct Grid {
    sInterpParams p;
    std::vector<uint16_t> values;

    Grid(int points, int inputs, int outputs, bool tetra)
    {
        // The size is outputs times points to the power of inputs: 4 points, 3 inputs and 4
        // outputs make 256 words.
        p.Compute(points, inputs, outputs, tetra);
        size_t n = size_t(outputs);
        for (int i = 0; i < inputs; ++i)
            n *= size_t(points);
        values.resize(n);
    }
    // The kernel is looked up at each call, so changing p.tetrahedral on an existing grid switches
    // it. The input count must have a kernel, as the pointer is called unchecked.
    void eval(const uint16_t* in, uint16_t* out) const { (p.*p.SelectRoutine())(in, out, values.data()); }
};

Grid randomGrid(int points, int inputs, int outputs, bool tetra, unsigned seed)
{
    Grid g(points, inputs, outputs, tetra);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> u(0, 65535);
    for (auto& v : g.values)
        v = uint16_t(u(rng));
    return g;
}

// Axis position in double precision, the same cells as the kernels.
void position(uint16_t v, int last, int& cell, double& f)
{
    const double pos = double(v) * last / 65535.0;
    // Full input belongs to the last cell with fraction 1, not to a cell past the end: 65535 with
    // last = 8 gives position 8, cell 7, f = 1. The inner max keeps a single-point grid at cell 0.
    cell = std::min(int(pos), std::max(last - 1, 0));
    f = pos - cell;
}

double node(const Grid& g, const int* idx, int n, int k)
{
    size_t off = 0;
    // Strides are stored from the last input backwards, so input 0 takes the highest one. With 3
    // inputs, input 0 uses stride[2].
    for (int i = 0; i < n; ++i)
        off += size_t(idx[i]) * size_t(g.p.stride[n - 1 - i]);
    return g.values[off + size_t(k)];
}

double refTrilinear(const Grid& g, const uint16_t* in, int k)
{
    int c[3];
    double f[3];
    for (int i = 0; i < 3; ++i)
        position(in[i], g.p.lastIndex, c[i], f[i]);
    double sum = 0;
    for (int corner = 0; corner < 8; ++corner) {
        int idx[3];
        double w = 1;
        for (int i = 0; i < 3; ++i) {
            // Bit 2 - i says whether input i takes its upper node. Corner 5, binary 101, has
            // inputs 0 and 2 up and 1 down, with weight f0 * (1 - f1) * f2.
            const int up = (corner >> (2 - i)) & 1;
            idx[i] = c[i] + up;
            w *= up ? f[i] : 1 - f[i];
        }
        if (w != 0)
            sum += w * node(g, idx, 3, k);
    }
    return sum;
}

// The optional prefix fixes the leading indices, so the same walk works on a three-input slice of
// a larger grid; in holds just the three remaining inputs.
double refTetrahedral(const Grid& g, const uint16_t* in, int k, const int* prefix = nullptr, int prefixLen = 0)
{
    int c[3];
    double f[3];
    for (int i = 0; i < 3; ++i)
        position(in[i], g.p.lastIndex, c[i], f[i]);
    // Walk the corners from the largest fraction to the smallest.
    int order[3] = {0, 1, 2};
    // Fractions 0.5, 0.2 and 0.7 give the order 2, 0, 1: the walk adds 0.7 of the step along input
    // 2, then 0.5 along input 0, then 0.2 along input 1. Equal fractions may go in either order,
    // as the steps between them sum to the same value.
    std::stable_sort(order, order + 3, [&](int a, int b) { return f[a] > f[b]; });
    auto at = [&](const int* d) {
        int idx[8];
        for (int i = 0; i < prefixLen; ++i)
            idx[i] = prefix[i];
        for (int i = 0; i < 3; ++i)
            idx[prefixLen + i] = c[i] + d[i];
        return node(g, idx, prefixLen + 3, k);
    };
    int d[3] = {0, 0, 0};
    double value = at(d), prev = value;
    for (int s = 0; s < 3; ++s) {
        d[order[s]] = 1;
        // A zero fraction adds nothing, so its upper node is not read.
        const double next = f[order[s]] > 0 ? at(d) : prev;
        value += f[order[s]] * (next - prev);
        prev = next;
    }
    return value;
}

} // namespace

TEST(InterpKernels, SelectRoutineByInputCount)
{
    sInterpParams p;
    p.Compute(2, 3, 3, true);
    EXPECT_EQ(p.SelectRoutine(), &sInterpParams::EvalTetrahedral);
    p.Compute(2, 3, 3, false);
    EXPECT_EQ(p.SelectRoutine(), &sInterpParams::EvalTrilinear);
    p.Compute(2, 1, 3, false);
    EXPECT_EQ(p.SelectRoutine(), &sInterpParams::Eval1);
    p.Compute(2, 8, 3, false);
    EXPECT_EQ(p.SelectRoutine(), &sInterpParams::Eval8);
    // These counts have no kernel, so a caller must test for null before calling.
    for (int inputs : {0, 2, 9, 15}) {
        p.Compute(2, inputs, 3, false);
        EXPECT_EQ(p.SelectRoutine(), nullptr) << inputs;
    }
}

TEST(InterpKernels, StridesWrapIn32Bits)
{
    sInterpParams p;
    p.Compute(17, 4, 3, false);
    EXPECT_EQ(p.lastIndex, 16);
    EXPECT_EQ(p.stride[0], 3);
    EXPECT_EQ(p.stride[1], 51);
    EXPECT_EQ(p.stride[3], 3 * 17 * 17 * 17);
    // No points must give a last index of 0, not -1.
    p.Compute(0, 3, 3, false);
    EXPECT_EQ(p.lastIndex, 0);
}

TEST(InterpKernels, TwoPointIdentityGrid)
{
    Grid one(2, 1, 1, false);
    one.values = {0, 65535};
    Grid tri(2, 3, 3, false), tet(2, 3, 3, true);
    for (int n = 0; n < 8; ++n)
        for (int k = 0; k < 3; ++k) {
            // Each corner holds its own coordinates: n = 5 stores 65535, 0, 65535. Interpolation
            // should therefore return its input.
            const uint16_t v = ((n >> (2 - k)) & 1) ? 65535 : 0;
            tri.values[size_t(n * 3 + k)] = v;
            tet.values[size_t(n * 3 + k)] = v;
        }
    for (uint32_t v = 0; v <= 0xFFFF; ++v) {
        const uint16_t in1[1] = {uint16_t(v)};
        uint16_t out[3];
        one.eval(in1, out);
        ASSERT_EQ(out[0], v);
        const uint16_t in3[3] = {uint16_t(v), uint16_t(65535 - v), uint16_t(v / 2)};
        tri.eval(in3, out);
        ASSERT_EQ(out[0], in3[0]);
        ASSERT_EQ(out[1], in3[1]);
        ASSERT_EQ(out[2], in3[2]);
        tet.eval(in3, out);
        for (int k = 0; k < 3; ++k) {
            const uint32_t w = in3[k];
            // The tetrahedral kernel comes out one higher from 32768 to 65534: 40000 gives 40001,
            // while 32767 and 65535 return unchanged. The test holds it to that exact result.
            ASSERT_EQ(out[k], (w >= 32768 && w <= 65534) ? w + 1 : w) << w;
        }
    }
}

TEST(InterpKernels, NodesAndCornersReturnNodeValues)
{
    for (bool tetra : {false, true}) {
        // 4 points: nodes at multiples of 21845.
        const Grid g = randomGrid(4, 3, 4, tetra, 11);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int l = 0; l < 4; ++l) {
                    const uint16_t in[3] = {uint16_t(i * 21845), uint16_t(j * 21845), uint16_t(l * 21845)};
                    uint16_t out[4];
                    g.eval(in, out);
                    const int idx[3] = {i, j, l};
                    for (int k = 0; k < 4; ++k)
                        ASSERT_EQ(out[k], node(g, idx, 3, k));
                }
    }
}

TEST(InterpKernels, ThreeInputKernelsMatchDoubleReference)
{
    const Grid tri = randomGrid(9, 3, 3, false, 1);
    // Copying the grid and flipping the flag gives both kernels the same node values.
    Grid tet = tri;
    tet.p.tetrahedral = true;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> u(0, 65535);
    for (int n = 0; n < 20000; ++n) {
        const uint16_t in[3] = {uint16_t(u(rng)), uint16_t(u(rng)), uint16_t(u(rng))};
        uint16_t a[3], b[3];
        tri.eval(in, a);
        tet.eval(in, b);
        for (int k = 0; k < 3; ++k) {
            ASSERT_NEAR(a[k], refTrilinear(tri, in, k), 3.0);
            ASSERT_NEAR(b[k], refTetrahedral(tet, in, k), 3.0);
        }
    }
}

TEST(InterpKernels, HigherInputKernelsBlendTetrahedralResults)
{
    for (int inputs = 4; inputs <= 8; ++inputs) {
        // Fewer points keep the tables small: 8 inputs at 3 points take 32805 words, against
        // nearly two million at 5.
        const int points = inputs <= 5 ? 5 : 3;
        const Grid g = randomGrid(points, inputs, 5, false, unsigned(inputs));
        Grid t = g;
        t.p.tetrahedral = true;
        std::mt19937 rng{unsigned(inputs)};
        std::uniform_int_distribution<int> u(0, 65535);
        for (int n = 0; n < 500; ++n) {
            uint16_t in[8];
            for (int i = 0; i < inputs; ++i)
                in[i] = uint16_t(u(rng));
            uint16_t a[5], b[5];
            g.eval(in, a);
            t.eval(in, b);
            // Multilinear blend of tetrahedral results over the leading inputs.
            int c[8];
            double f[8];
            for (int i = 0; i < inputs; ++i)
                position(in[i], g.p.lastIndex, c[i], f[i]);
            // The last three inputs go through the tetrahedral walk and the rest are blended
            // linearly, so 8 inputs mean 32 walks for each output.
            const int lead = inputs - 3;
            for (int k = 0; k < 5; ++k) {
                double ref = 0;
                for (int corner = 0; corner < (1 << lead); ++corner) {
                    int prefix[8];
                    double w = 1;
                    for (int i = 0; i < lead; ++i) {
                        const int up = (corner >> (lead - 1 - i)) & 1;
                        prefix[i] = c[i] + up;
                        w *= up ? f[i] : 1 - f[i];
                    }
                    if (w != 0)
                        ref += w * refTetrahedral(g, in + lead, k, prefix, lead);
                }
                // The allowance grows with the blended inputs, from 3 at four inputs to 7 at
                // eight.
                ASSERT_NEAR(a[k], ref, double(lead) + 2.0) << inputs;
                // From four inputs up the tetrahedral flag must make no difference, so this
                // comparison is exact.
                ASSERT_EQ(a[k], b[k]);
            }
        }
    }
}

TEST(InterpKernels, LastNodeAtFullInputReadsNothingBeyond)
{
    // Grid values live at the very end of an allocation, so ASan reports any
    // read past the last node.
    for (int inputs : {1, 3, 4, 6}) {
        const Grid g = randomGrid(3, inputs, 2, true, 2);
        uint16_t in[8];
        std::fill(in, in + 8, 0xFFFF);
        uint16_t out[2];
        g.eval(in, out);
        EXPECT_EQ(out[0], g.values[g.values.size() - 2]);
        EXPECT_EQ(out[1], g.values.back());
        std::fill(in, in + 8, 0);
        g.eval(in, out);
        EXPECT_EQ(out[0], g.values[0]);
    }
}

TEST(InterpKernels, SinglePointGridReturnsItsNode)
{
    for (int inputs : {1, 3, 5}) {
        // One node has no upper neighbour, so the kernels must stay on it for any input. The table
        // is two words whatever the input count.
        Grid g(1, inputs, 2, true);
        g.values = {111, 222};
        for (uint16_t v : {uint16_t(0), uint16_t(1000), uint16_t(65535)}) {
            uint16_t in[8];
            std::fill(in, in + 8, v);
            uint16_t out[2];
            g.eval(in, out);
            EXPECT_EQ(out[0], 111);
            EXPECT_EQ(out[1], 222);
        }
    }
}

TEST(InterpKernels, NodeIndex)
{
    sInterpParams p;
    p.Compute(33, 3, 3, true);
    // 32768 looks like the middle node but lies at position 16.0002 of 32, so it is not on a node.
    const uint16_t mid[3] = {32768, 0, 0};
    EXPECT_EQ(p.NodeIndex(mid, 3), -1);
    const uint16_t last[4] = {65535, 65535, 65535, 65535};
    EXPECT_EQ(p.NodeIndex(last, 3), p.lastIndex * (p.stride[2] + p.stride[1] + p.stride[0]));
    const uint16_t zero[3] = {0, 0, 0};
    EXPECT_EQ(p.NodeIndex(zero, 3), 0);

    p.Compute(16, 4, 4, false);
    // With 16 points the nodes are 4369 apart, which puts these inputs at 1, 2, 0 and 15.
    const uint16_t onNodes[4] = {4369, 8738, 0, 65535};
    EXPECT_EQ(p.NodeIndex(onNodes, 4), 1 * p.stride[3] + 2 * p.stride[2] + 0 + 15 * p.stride[0]);
    const uint16_t offNode[1] = {4370};
    EXPECT_EQ(p.NodeIndex(offNode, 1), -1);
    // Both values are on nodes; the refusal comes from the count, which differs from the 4 given
    // to Compute.
    EXPECT_EQ(p.NodeIndex(onNodes, 2), -1);
}

} // namespace InterpKernelsTestFile
