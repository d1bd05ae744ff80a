#pragma once

// The two-ink decision of one pyramid level of the linocut style.
//
// The level's label map (one cluster label 0..u per pixel, every label
// carried by some pixel) is summarised as clusters: pixel counts n_k, mean
// colours m_k (0..255, from the level's colour image) and, for every pair of
// clusters whose pixels touch horizontally or vertically, the number b_ij of
// such pixel pairs (B their sum). Every cluster then gets a value a_k, 0 for
// paint and 1 for background: first from the seed mask of the coarser level
// (background when more than half of its pixels are), or on the coarsest
// level from its brightness (background when the rounded colour sum is 384
// or more); then a simulated annealing over sets of up to five neighbouring
// clusters lowers an energy of four weighted terms: colour fit to black
// (paint) or white (background), neighbours of similar colour that differ,
// neighbours of different colour that agree, and the distance of the paint
// share from its target.
//
// Pairs are keyed by 64-bit values (smaller label | larger label << 32), so
// a level may hold any number of clusters.
//
// Random numbers: the cluster sets are drawn from the caller's generator
// (one per filter call); the acceptance test uses the generator
// state = state x 214013 + 2531011 (mod 2^32), started afresh on every level
// from movesMax + 100.

#include "app/RandomGenerator.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Linotype {

struct Params;

// The cluster summary of a level's label map.
struct LevelClusters {
    struct Neighbour {
        int32_t cluster;
        uint32_t count;    // touching pixel pairs
        double pairWeight; // p(m_i, m_j) = (1 - exp(-|m_i - m_j| / 100))^0.2
    };

    int32_t largest = -1;                     // u; -1 without labels
    std::vector<int64_t> pixels;              // n_k
    std::vector<std::array<double, 3>> means; // m_k: red, green, blue, 0..255
    // The neighbours of cluster k in ascending label order:
    // neighbours[neighbourStart[k]] .. neighbours[neighbourStart[k + 1] - 1].
    std::vector<size_t> neighbourStart;
    std::vector<Neighbour> neighbours;
    uint64_t boundary = 0; // B

    int32_t count() const { return largest + 1; }
};

// Counts, means and adjacency of a width x height label map with its colour
// image (three floats per pixel). Labels below 0 leave the summary without
// clusters (largest -1).
LevelClusters clustersOf(const int32_t* labels, const float* colours, int width, int height);

// The values of the level's clusters (one byte each, 0 paint, 1 background),
// or none when the level has no labels (no pixels, or a label below 0) or
// the progress record was cancelled at the first check. seedMask (one byte
// 0 or 1 per pixel) may be null on the coarsest level. Progress: four steps
// for the preparation and one per move up to acceptedMax x 100 moves, the
// cancel flag read after each; a cancelled run returns what it has.
std::optional<std::vector<uint8_t>> labelLevel(const Params& params, const int32_t* labels, const float* colours,
                                               int width, int height, const uint8_t* seedMask, int acceptedMax,
                                               int movesMax, Pelor::RandomGenerator& clusterDraws,
                                               Pelor::DataStorage::ProgressData* progress);

} // namespace Linotype
