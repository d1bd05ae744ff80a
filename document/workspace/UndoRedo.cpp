/*
 * Keeps one whole document per step and moves an index along them, so undo never has to reverse an
 * edit. BeginStep parks the record with the document from before the change; CommitStep or
 * RollbackStep then ends the transaction and clears the same pending fields. A commit that records
 * cuts the redo steps first, then makes room under the limit, then appends, because each of these
 * works on the indexes left by the one before. Whether a document changed or belongs to a step is
 * decided by its pointer, not by its content.
 */
#include "document/workspace/UndoRedo.h"

#include "document/core/Log.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>

namespace Pelor::Document {

UndoRedoTree::UndoRedoTree() : m_line(new UndoRedo) {}

// The limit goes back to none together with the steps, and an open transaction is dropped without
// a commit or a rollback, because Swap exchanges all the state.
void UndoRedoTree::Reset()
{
    UndoRedoTree fresh;
    Swap(fresh);
}

// Steps already over a new limit stay until the next commit that records a step runs enforceLimit.
void UndoRedoTree::SetLimit(int n)
{
    m_limit = n > 0 ? n : -1;
}

void UndoRedoTree::Swap(UndoRedoTree& other)
{
    std::swap(m_limit, other.m_limit);
    m_line.swap(other.m_line);
    std::swap(m_inTransaction, other.m_inTransaction);
    std::swap(m_merge, other.m_merge);
    std::swap(m_pending, other.m_pending);
    m_savedActive.Swap(other.m_savedActive);
}

NamedDocument UndoRedoTree::OpenWithCheckpoints(const NamedDocumentList& list)
{
    if (list.documents.empty())
        return NamedDocument();
    const QString opening = list.asSmartObject ? QCoreApplication::translate("UndoRedo", "Open As Smart Object")
                                               : QCoreApplication::translate("UndoRedo", "Open");
    const int count = int(list.documents.size());
    // A negative index means the last entry, and one past the end is clamped: with 3 entries, -1
    // and 7 both give 2.
    int c = list.current < 0 ? count - 1 : std::min(list.current, count - 1);
    UndoRedo& line = *m_line;
    for (int i = 0; i < count; ++i) {
        const NamedDocument& entry = list.documents[size_t(i)];
        // An unnamed last entry is the document to open, not a checkpoint, and it overrides the
        // list's own index. Entries A, B and an unnamed one give the steps A, B, Open, with Open
        // current at index 2.
        if (entry.name.isEmpty() && i == count - 1) {
            c = i;
            break;
        }
        UndoRedo::sCheckpoint step;
        step.document = entry.document;
        const bool autoSave = entry.name == QLatin1String("$AUTO_SAVE$");
        step.name = autoSave ? QCoreApplication::translate("UndoRedo", "Auto Save") : entry.name;
        step.kind = autoSave ? UndoRedo::AutoSave : UndoRedo::Checkpoint;
        step.icon = QStringLiteral("components/checkpoint");
        line.steps.push_back(step);
    }
    line.base = list.documents[size_t(c)].document;
    UndoRedo::sCheckpoint open;
    open.document = line.base;
    open.name = opening;
    open.kind = UndoRedo::Opening;
    line.steps.push_back(open);
    line.current = int(line.steps.size()) - 1;
    return list.documents[size_t(c)];
}

UndoRedo::sCheckpoint UndoRedoTree::CurrentStep() const
{
    const UndoRedo& line = *m_line;
    if (line.current < 0 || size_t(line.current) >= line.steps.size()) {
        UndoRedo::sCheckpoint base;
        base.document = line.base;
        return base;
    }
    return line.steps[size_t(line.current)];
}

void UndoRedoTree::BeginStep(const UndoRedo::sCheckpoint& record, bool merge)
{
    m_inTransaction = true;
    m_merge = merge;
    m_pending = record;
    // The active state can change inside the same document object, where the pointer alone could
    // not bring it back, so RollbackStep needs this copy.
    m_savedActive = DocumentData::ActiveStateOf(record.document.get());
}

void UndoRedoTree::CommitStep(const DocumentData::ptr_t& document)
{
    // With no transaction open there is no step to record.
    if (!m_inTransaction)
        return;
    // The same pointer means there is nothing to record: the transaction closes without a step and
    // the redo steps survive.
    if (document.get() != m_pending.document.get()) {
        m_pending.document = document;
        UndoRedo& line = *m_line;
        const int i = line.current;
        int p = i + 1;
        // A merge replaces the current step, so trimming starts at that step instead of after it.
        // With ordinary steps A, B, C after Open and A current, committing D trims from index 2
        // and leaves Open, A, D; a merge under A's name trims from index 1 and leaves Open and the
        // new A.
        if (m_merge && i >= 0 && size_t(i) < line.steps.size() && line.steps[size_t(i)].kind == m_pending.kind &&
            line.steps[size_t(i)].name == m_pending.name)
            p = i;
        if (p < int(line.steps.size()))
            TrimSteps(p, int(line.steps.size()) - 1);
        enforceLimit();
        line.steps.push_back(m_pending);
        line.current = int(line.steps.size()) - 1;
    }
    m_pending = UndoRedo::sCheckpoint();
    m_savedActive.Clear();
    m_inTransaction = false;
    m_merge = false;
}

void UndoRedoTree::RollbackStep(DocumentData::ptr_t& holder)
{
    // With no transaction open there is nothing to put back: the holder
    // keeps its document.
    if (!m_inTransaction)
        return;
    holder = m_pending.document;
    // The document from before the transaction gets back its active state
    // in place: the holder keeps the step's own object, so a rollback never
    // looks like a replaced document.
    if (holder && !(holder->Active() == m_savedActive))
        holder->ActiveRW() = m_savedActive;
    m_savedActive.Clear();
    m_pending = UndoRedo::sCheckpoint();
    m_inTransaction = false;
    m_merge = false;
}

void UndoRedoTree::TrimSteps(int first, int last)
{
    UndoRedo& line = *m_line;
    const int n = int(line.steps.size());
    if (first >= n)
        return;
    first = std::max(first, 0);
    while (first < n && line.steps[size_t(first)].kind != UndoRedo::Ordinary)
        ++first;
    last = std::min(last, n - 1);
    if (first >= n || first > last)
        return;
    // The step at first is ordinary by now, so the search starts one after it. The steps to keep
    // must be copied out before the erase destroys them.
    std::vector<UndoRedo::sCheckpoint> kept;
    for (int i = first + 1; i <= last; ++i)
        if (line.steps[size_t(i)].kind != UndoRedo::Ordinary)
            kept.push_back(line.steps[size_t(i)]);
    line.steps.erase(line.steps.begin() + first, line.steps.begin() + last + 1);
    int at = first;
    for (int i = first - 1; i >= 0; --i)
        if (line.steps[size_t(i)].kind == UndoRedo::Opening) {
            at = i;
            break;
        }
    line.steps.insert(line.steps.begin() + at, kept.begin(), kept.end());
    line.current = std::min(first, int(line.steps.size()) - 1);
}

void UndoRedoTree::enforceLimit()
{
    if (m_limit < 0)
        return;
    const UndoRedo& line = *m_line;
    const int n = int(line.steps.size());
    if (n < m_limit)
        return;
    // The extra one is room for the step about to be appended, and the steps ahead of the first
    // ordinary one do not count. With limit 5 and Open plus 5 ordinary steps, n is 6, excess is 2,
    // less 1 for Open: one ordinary step goes.
    int excess = n - m_limit + 1;
    int c = 0;
    while (c < n && line.steps[size_t(c)].kind != UndoRedo::Ordinary)
        ++c;
    if (c >= n)
        return;
    excess -= c;
    if (excess <= 0)
        return;
    int found = 0;
    for (int i = c; i < n && found < excess; ++i)
        if (line.steps[size_t(i)].kind != UndoRedo::Ordinary)
            ++found;
    // When later checkpoints alone account for the excess, no ordinary step is dropped.
    if (found < excess)
        TrimSteps(c, c + excess - 1);
}

bool UndoRedoTree::SetPosition(int lineId, int index)
{
    UndoRedo& line = *m_line;
    // Asking for the current index succeeds even during a transaction, since nothing moves.
    if (index == line.current)
        return true;
    // The open transaction's edits are in the workspace's document only:
    // a move would put another step's document in their place.
    if (m_inTransaction) {
        qCCritical(logCategory()) << "UndoRedoTree::SetPosition: a transaction is open (" << lineId << "[" << index
                                  << "] )\n";
        return false;
    }
    // The size is cast to int because, against an unsigned size, the valid index -1 would turn
    // into a huge number and be refused.
    if (index < -1 || index >= int(line.steps.size())) {
        qCCritical(logCategory()) << "UndoRedoTree::SetPosition: Invalid position(" << lineId << "[" << index
                                  << "] )\n";
        return false;
    }
    line.current = index;
    return true;
}

void UndoRedoTree::CollectOlderDocuments(std::vector<DocumentData::ptr_t>& out) const
{
    const UndoRedo& line = *m_line;
    if (line.current < 0)
        return;
    const DocumentData* current = CurrentStep().document.get();
    for (const UndoRedo::sCheckpoint& step : line.steps) {
        // Collecting stops at the first step that shares the current document, so that document
        // itself is never handed out here.
        if (step.document.get() == current)
            break;
        out.push_back(step.document);
    }
}

void UndoRedoTree::CollectNewerDocuments(std::vector<DocumentData::ptr_t>& out, const DocumentData* doc) const
{
    if (!doc)
        return;
    bool passed = false;
    for (const UndoRedo::sCheckpoint& step : m_line->steps) {
        if (passed)
            out.push_back(step.document);
        else if (step.document.get() == doc)
            passed = true;
    }
}

} // namespace Pelor::Document
