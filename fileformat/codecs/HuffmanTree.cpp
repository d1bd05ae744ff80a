// Canonical Huffman codes as a tree with an eight-bit first-step table.

#include "fileformat/codecs/HuffmanTree.h"

namespace Pelor::Document::FileFormat {

// Places the code by depth-first search, bit 0 first: each recursion asks for a code one bit
// shorter below child[0], and only when that side is full does the loop step to child[1]. Codes
// must arrive in order of nondecreasing length, since a shorter one placed late could land on an
// inner node.
HuffmanNode* InsertHuffmanCode(std::unique_ptr<HuffmanNode>& slot, int length, uint16_t value)
{
    std::unique_ptr<HuffmanNode>* at = &slot;
    int remaining = length - 1;
    for (;;) {
        if (!*at) {
            *at = std::make_unique<HuffmanNode>();
        } else if ((*at)->IsLeaf()) {
            return nullptr;
        }
        HuffmanNode* node = at->get();
        if (remaining == -1) {
            node->value = value;
            return node;
        }
        if (HuffmanNode* leaf = InsertHuffmanCode(node->child[0], remaining, value))
            return leaf;
        at = &node->child[1];
        --remaining;
    }
}

std::shared_ptr<HuffmanTreeData> MakeHuffmanTable(const uint8_t counts[16], const uint8_t* values)
{
    auto table = std::make_shared<HuffmanTreeData>();
    std::unique_ptr<HuffmanNode> root;
    int k = 0;
    bool any = false;
    for (int length = 1; length <= 16; ++length)
        for (int i = 0; i < counts[length - 1]; ++i) {
            // Three codes of length 1 fail at the third: both children are leaves. The fresh table
            // drops the entries and tree built so far.
            if (!InsertHuffmanCode(root, length, values[k]))
                return std::make_shared<HuffmanTreeData>();
            ++k;
            any = true;
        }
    if (!any)
        return table;
    table->root = std::move(root);
    for (int index = 0; index < 256; ++index) {
        const HuffmanNode* node = table->root.get();
        int d = 0;
        for (; d < 8; ++d) {
            const HuffmanNode* next = node->child[(index >> (7 - d)) & 1].get();
            if (!next)
                break;
            node = next;
        }
        HuffmanTreeData::Entry& entry = table->entries[size_t(index)];
        // Entries borrow nodes that table->root owns, so they are valid only while the table
        // lives.
        entry.node = node;
        // Codes of eight bits also get length 0, their leaf being the entry's node.
        if (d == 0 || d == 8) {
            entry.length = 0;
            entry.value = 0;
        } else {
            entry.length = uint8_t(d);
            entry.value = uint8_t(node->value);
        }
    }
    return table;
}

} // namespace Pelor::Document::FileFormat
