#pragma once

// The decoding table of one Huffman code of a JPEG stream, built from the
// 16 code counts (codes of 1 to 16 bits) and the values in code order.
//
// The codes are placed in a binary tree in canonical order: each code takes
// the leftmost free position at its depth (the bit-0 child before the bit-1
// child), so they are exactly the codes T.81 generates from the counts. The
// 256 entries, indexed by the next eight bits of the data (highest bit
// first), give a code of at most seven bits at once (its length and value)
// or the tree node from which decoding goes on bit by bit:
//  - a walk that stops after d bits (1 to 7) gives length d and the value of
//    the node reached (0 for an inner node: an invalid code);
//  - a walk that finds no child for the first bit gives the root, length 0;
//  - a walk of eight whole bits gives the node at depth 8, length 0.
// Counts that do not fit a binary code, and counts that are all zero, give a
// table of zero entries (no node, length 0, value 0): every lookup in it is
// an invalid code.

#include <array>
#include <cstdint>
#include <memory>

namespace Pelor::Document::FileFormat {

struct HuffmanNode {
    std::unique_ptr<HuffmanNode> child[2];
    uint16_t value = 0;

    bool IsLeaf() const { return !child[0]; }
};

struct HuffmanTreeData {
    struct Entry {
        const HuffmanNode* node = nullptr;
        uint8_t length = 0;
        uint8_t value = 0;
    };

    std::array<Entry, 256> entries{};
    std::unique_ptr<HuffmanNode> root;
};

// Places one code of `length` bits with the value below the slot's node;
// the new leaf, or null when no position is free.
HuffmanNode* InsertHuffmanCode(std::unique_ptr<HuffmanNode>& slot, int length, uint16_t value);

// The table of the counts and values (values holds the sum of the counts).
std::shared_ptr<HuffmanTreeData> MakeHuffmanTable(const uint8_t counts[16], const uint8_t* values);

} // namespace Pelor::Document::FileFormat
