#pragma once

// The undo history of a workspace's document: an ordered line of steps, each
// holding the whole document as it was after one transaction (documents are
// shared copy-on-write, so a step costs only what changed), the checkpoints
// that came with the file, and the current index. The open transaction is
// held here too: the document and active state from before it and the name
// under which it will be recorded. Undo and redo move the current index; a
// change after an undo drops the ordinary steps after the current one but
// never the checkpoints.

#include "document/DocumentData.h"

#include <QString>

#include <vector>

namespace Pelor::Document {

class UndoRedo : public RefCounted<MultiThreadedLocks> {
public:
    using ptr_t = SharedPtr<UndoRedo>;

    // 0 an ordinary step; 1 the opening step; 2 a named checkpoint of the
    // file; 3 the auto-save checkpoint.
    enum eKind { Ordinary = 0, Opening = 1, Checkpoint = 2, AutoSave = 3 };

    struct sCheckpoint {
        DocumentData::ptr_t document;
        QString name;
        QString icon;
        int32_t kind = Ordinary;
    };

    int32_t id = 0;
    DocumentData::ptr_t base;
    std::vector<sCheckpoint> steps;
    int32_t current = -1;
};

class UndoRedoTree {
public:
    UndoRedoTree();

    void Reset();
    // n, or -1 (no limit) for 0 and below.
    void SetLimit(int n);
    int Limit() const { return m_limit; }
    void Swap(UndoRedoTree& other);

    // A file's checkpoints, then the opening step ("Open", or "Open As
    // Smart Object"); returns the entry that became current.
    NamedDocument OpenWithCheckpoints(const NamedDocumentList& list);
    // The current step; for index -1 a record holding the base document.
    UndoRedo::sCheckpoint CurrentStep() const;
    int CurrentLineId() const { return m_line->id; }

    void BeginStep(const UndoRedo::sCheckpoint& record, bool merge);
    // Closes the transaction, recording a step when the document changed;
    // nothing with no transaction open.
    void CommitStep(const DocumentData::ptr_t& document);
    // Closes the transaction and puts the document from before it back;
    // nothing with no transaction open (the holder keeps its document).
    void RollbackStep(DocumentData::ptr_t& holder);
    bool IsInTransaction() const { return m_inTransaction; }

    // Moves the current index; false (and a critical log line) for an index
    // outside -1 .. steps - 1, and for any move while a transaction is open.
    bool SetPosition(int lineId, int index);
    // The documents of the steps before the current one, oldest first.
    void CollectOlderDocuments(std::vector<DocumentData::ptr_t>& out) const;
    // The documents of every step after the first step holding doc.
    void CollectNewerDocuments(std::vector<DocumentData::ptr_t>& out, const DocumentData* doc) const;

    // Removes steps first..last except the checkpoint steps, which move to
    // just before the opening step.
    void TrimSteps(int first, int last);

    const UndoRedo& Line() const { return *m_line; }
    const UndoRedo::sCheckpoint& Pending() const { return m_pending; }
    // The pending snapshot's document, for the workspace's commit steps that
    // must amend it.
    DocumentData::ptr_t& PendingDocument() { return m_pending.document; }

private:
    void enforceLimit();

    int m_limit = -1;
    UndoRedo::ptr_t m_line;
    bool m_inTransaction = false;
    bool m_merge = false;
    UndoRedo::sCheckpoint m_pending;
    ActiveState m_savedActive;
};

} // namespace Pelor::Document
