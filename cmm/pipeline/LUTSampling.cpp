// Whole-table operations of cLUT: walking every grid node through a sampler,
// and the search for the inputs whose Lab output comes closest to a target.

#include "cmm/pipeline/LUT.h"

#include "cmm/core/ColorMath.h"
#include "cmm/core/Log.h"

#include <cmath>

namespace Pelor::CMM {

// Visits the nodes in storage order. The sampler gets the node's position and its present values,
// so it may change just some outputs. Returns false only when the sampler stops the walk; a table
// with nothing to walk gives true.
bool cLUT::Sample(Sampler sampler, void* cargo, uint32_t f)
{
    const int32_t n = interpParams.gridPoints;
    const int32_t inputs = inputCount, outputs = outputCount;
    uint32_t total = 1;
    uint32_t place[MaxChannels];
    // The last input varies fastest. With 33 points and 3 inputs place is {1089, 33, 1}, so node
    // 1100 has the digits 1, 0 and 11 and the input words 2048, 0 and 22528.
    for (int i = inputs - 1; i >= 0; --i) {
        place[i] = total;
        total *= uint32_t(n);
    }
    if (int32_t(total) < 1 || (inputs > 0 && n < 1))
        return true;
    if (size_t(total) * size_t(outputs) > grid.size() && !(f & SampleInspectOnly) && outputs > 0)
        return true; // no grid to write into

    uint16_t in[MaxChannels] = {}, out[MaxChannels] = {};
    for (uint32_t k = 0; k < total; ++k) {
        for (int i = 0; i < inputs; ++i) {
            const uint32_t digit = (k / place[i]) % uint32_t(n);
            in[i] = n > 1 ? uint16_t(int32_t(float(digit) * 65535.0f / float(n - 1) + 0.5f)) : 0;
            // Grid positions lie behind curves1; the inverse gives the pipeline input that lands
            // on this node.
            if (f & SampleInverseCurves1)
                in[i] = ReverseLinearInterp16(curves1Params, in[i], curves1[i].table.data());
        }
        uint16_t* node = grid.empty() ? nullptr : grid.data() + size_t(k) * size_t(outputs);
        for (int j = 0; j < outputs; ++j) {
            out[j] = node ? node[j] : 0;
            if (f & SampleThroughCurves2)
                out[j] = LinearInterp16(curves2Params, out[j], curves2[j].table.data());
        }
        // Stopping leaves this node as it was, while the nodes before it keep their new values.
        if (!sampler(in, out, cargo))
            return false;
        if (!(f & SampleInspectOnly) && node) {
            for (int j = 0; j < outputs; ++j) {
                uint16_t v = out[j];
                // The sampler saw values as they leave curves2, so its results are taken back
                // through the curves before they are stored.
                if (f & SampleThroughCurves2)
                    v = ReverseLinearInterp16(curves2Params, v, curves2[j].table.data());
                node[j] = v;
            }
        }
    }
    return true;
}

// Newton's method on three inputs; a fourth one is held at target[3]. Returns the Lab distance of
// the best inputs found. An invalid table gives 0 and leaves result untouched.
float cLUT::EvalReverse(const uint16_t target[4], uint16_t result[4], const uint16_t hint[4]) const
{
    if (!evaluator || inputCount == 0 || outputCount == 0) {
        LogCritical("cLUT::EvalReverse, LUT is not valid");
        return 0;
    }
    sCIELab goal;
    DecodeLab16(target, goal);
    const uint16_t K = inputCount == 4 ? target[3] : 0;

    float x[3];
    // hint[3] is a switch, not a channel: nonzero means that the first three words are the
    // starting point.
    if (hint[3] != 0)
        for (int i = 0; i < 3; ++i)
            x[i] = float(hint[i]) * (1.0f / 65535.0f);
    else
        x[0] = x[1] = x[2] = 0.3f;

    // Hands back the rounded words it evaluated, so the stored best inputs are exactly those whose
    // error was measured.
    auto evalAt = [&](const float* p, uint16_t w[3], sCIELab& lab) {
        uint16_t in[MaxChannels] = {}, out[MaxChannels] = {};
        for (int i = 0; i < 3; ++i) {
            float v = p[i] * 65535.0f;
            v = v < 0 ? v - 0.5f : v + 0.5f;
            w[i] = v <= 0 ? 0 : (v >= 65535.0f ? 0xFFFF : uint16_t(v));
            in[i] = w[i];
        }
        in[3] = K;
        Eval(in, out);
        DecodeLab16(out, lab);
    };

    float lastError = 1e20f;
    uint16_t best[3] = {0, 0, 0};
    for (int iteration = 0; iteration < 30; ++iteration) {
        uint16_t w[3];
        sCIELab F;
        evalAt(x, w, F);
        const float err = DeltaE(F, goal);
        // The search ends at the first pass that brings no gain, and best still holds the pass
        // before it.
        if (err >= lastError)
            break;
        lastError = err;
        best[0] = w[0], best[1] = w[1], best[2] = w[2];

        sMat3 J;
        for (int j = 0; j < 3; ++j) {
            float xp[3] = {x[0], x[1], x[2]};
            xp[j] = xp[j] < 0.999f ? xp[j] + 0.001f : xp[j] - 0.001f;
            uint16_t wj[3];
            sCIELab Fj;
            evalAt(xp, wj, Fj);
            J[0][j] = (Fj.L - F.L) / 0.001f;
            J[1][j] = (Fj.a - F.a) / 0.001f;
            J[2][j] = (Fj.b - F.b) / 0.001f;
        }
        sMat3 Ji;
        // A singular matrix gives no direction to move in, for instance where the table is flat;
        // the best inputs so far stand.
        if (!InvertMatrix(J, Ji))
            break;
        const sCIEXYZ d = Ji * sCIEXYZ{F.L - goal.L, F.a - goal.a, F.b - goal.b};
        const float step[3] = {d.X, d.Y, d.Z};
        for (int i = 0; i < 3; ++i) {
            float v = x[i] - step[i];
            // Written as a negated test so that a NaN step also becomes 0.
            if (!(v >= 0))
                v = 0;
            if (v > 1)
                v = 1;
            x[i] = v;
        }
    }
    result[0] = best[0];
    result[1] = best[1];
    result[2] = best[2];
    result[3] = K;
    return lastError;
}

} // namespace Pelor::CMM
