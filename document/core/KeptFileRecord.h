#pragma once

// A record of another file format kept with the layer it became, so that
// a save in that format writes the layer as that record again: the bytes
// the format made of the record when it read it, tagged by the format. The
// document model neither reads nor changes the bytes; the format that made
// them checks them before it writes them back, and other formats store
// them as they are.

#include <QByteArray>

#include <cstdint>

namespace Pelor::Document {

struct KeptFileRecord {
    // The format's tag (a four-character code, "8BPS" for PSD); 0 for none.
    uint32_t format = 0;
    QByteArray bytes;
    // Made by the format's own reader from a file of that format in this
    // run: what the record holds is what that file held. A record read back
    // from another format's file (the native one stores the bytes, not this)
    // holds what that file says it does, which the format takes only as far
    // as it can check it. Not part of the record's value.
    bool asRead = false;

    bool IsEmpty() const { return format == 0 || bytes.isEmpty(); }
    bool IsOf(uint32_t tag) const { return format == tag && !bytes.isEmpty(); }

    friend bool operator==(const KeptFileRecord& a, const KeptFileRecord& b)
    {
        return a.format == b.format && a.bytes == b.bytes;
    }
    friend bool operator!=(const KeptFileRecord& a, const KeptFileRecord& b) { return !(a == b); }
};

} // namespace Pelor::Document
