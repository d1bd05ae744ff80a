#pragma once

// One zip archive of pictures as a tree of folders and files for Qt's item
// views, and the object through which library pictures are read by name.
//
// Each member of the archive (with the folders the reader adds) is one node;
// a member hangs under the member named by its folder part, or at the root
// when its folder is not a member. Children keep the archive's order. A
// model index carries the member index as its internal id.
//
// Edge rules: invalid or out-of-range indexes give invalid indexes, invalid
// values and zero counts; nothing throws. IndexByName, data and NameByIndex
// may be called from worker threads while the archive is not being
// reopened: the reader serialises its archive reads.

#include "fileformat/zip/ZipData.h"

#include <QAbstractItemModel>

#include <vector>

namespace Pelor {

struct ZipTreeNode {
    int32_t parent = -1;
    int32_t firstChild = -1;
    int32_t nextSibling = -1;
    int32_t row = -1;
};

class ZipModelTree : public QAbstractItemModel {
public:
    explicit ZipModelTree(QObject* parent = nullptr);
    ~ZipModelTree() override;

    // Replaces the content with the archive at the path; a failed open
    // leaves the model empty. Views are not told: their owner refreshes
    // them after the call.
    bool OpenArchive(const QString& path);
    // The member of a stored name (one trailing "/" or "\" ignored,
    // case-sensitive); invalid when absent.
    QModelIndex IndexByName(const QString& name) const;
    // The stored name of the index's member (folders keep their "/"); empty
    // for an invalid index.
    QString NameByIndex(const QModelIndex& index) const;
    // The open archive's path, empty while none is open.
    const QString& archivePath() const { return zip_.archivePath(); }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void BuildTree();
    // The first child of the parent's node (of the root for an invalid or
    // out-of-range parent).
    int firstChildOf(const QModelIndex& parent) const;
    bool validId(const QModelIndex& index) const;

    mutable ZipData zip_;
    std::vector<ZipTreeNode> nodes_;
    int rootFirstChild_ = -1;
};

} // namespace Pelor
