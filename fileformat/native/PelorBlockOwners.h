#pragma once

// Which blocks each owner of the native format holds, and what a reader
// does with the others its directory lists.
//
// An id means something only within its owner: 39 is a saved path in a
// document block and the path of a text-on-path record. Every owner holds
// a fixed set of ids (those it reads, and the few it passes over by rule:
// the paths of an older document block, the layer effects of an
// adjustment record). A directory entry of another id is one of two
// things:
//  - an id that no owner of this reader's format holds: a block of a later
//    version (DECISIONS R13: new blocks take ids this reader has never
//    seen). It is passed over with a note naming the id; the read stays
//    whole;
//  - an id some other owner holds (the colour table of a document block
//    under a layer plane's id, a shapes record's stroke side in a raster
//    record): a block listed under an id that is not its own. It is damage
//    that names the block and what the id is, and it is passed over.
// Of the blocks an owner holds, its readers read one of each kind (but
// the children of a group, the alpha channels and saved paths of a
// document, the documents and tile pools of the top level), the first form
// of one listed in several (the current id before the earlier ones), and
// some only beside another (the vector mask's initial fills beside the
// vector mask): a second block of a kind, another form beside the one read
// and a block without the one it goes with are damage, passed over. The
// readers of the held ids tell a block whose size or layout does not fit
// the id.

#include "fileformat/native/PelorContainer.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace Pelor::Document::FileFormat {

// Whether an owner (a block id: a document block, a layer record, or
// kNoBlockId for the top level) holds blocks of the id.
bool OwnerHolds(uint32_t owner, uint32_t id);

// What blocks of the id are and where they lie ("the layer plane of raster,
// shapes and smart-object records"); empty for an id no owner holds.
QString KnownBlockKind(uint32_t id);

// The owner's directory told as the header says: damage lines for ids
// other owners hold and for held blocks its readers pass over, notes for
// ids of no owner (prefixed by `what`, "the layer \"Fill\": ..."; the
// owner's block is `described`, "block 0x80000b at byte 400").
void TellDirectory(const BlockDirectory& directory, uint32_t owner, const QString& what, const QString& described,
                   QStringList& damage, QStringList& notes);

} // namespace Pelor::Document::FileFormat
