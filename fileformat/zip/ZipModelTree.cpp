/*
 * Presents the flat member list of a zip archive as a tree for Qt views. Opening an archive builds
 * one node per member, linked by parent, first child and next sibling, and the model queries then
 * walk those links. A node's position in the list equals its member index, and that number is also
 * the internal id of each QModelIndex, so an index leads straight to both the node and the archive
 * data. Links use -1 for "none".
 */
#include "fileformat/zip/ZipModelTree.h"

#include <QtDebug>

namespace Pelor {

ZipModelTree::ZipModelTree(QObject* parent) : QAbstractItemModel(parent) {}

ZipModelTree::~ZipModelTree() = default;

bool ZipModelTree::OpenArchive(const QString& path)
{
    // The old nodes go before the new archive is tried, so a failed open leaves an empty tree
    // rather than nodes for members that are gone.
    zip_.close();
    nodes_.clear();
    rootFirstChild_ = -1;
    const bool opened = zip_.open(path);
    if (opened)
        BuildTree();
    return opened;
}

void ZipModelTree::BuildTree()
{
    const int count = zip_.count();
    // All nodes exist before linking starts, because a folder's entry may come after its files in
    // the archive.
    nodes_.assign(size_t(count), ZipTreeNode{});
    // The last member of each sibling chain (index count is the root's), so
    // that linking a member at a chain's end does not walk the chain.
    std::vector<int32_t> lastChild(size_t(count) + 1, -1);
    std::vector<int32_t> chainLength(size_t(count) + 1, 0);
    // Members "a/", "a/b.png", "c.png" give: 0 at the root in row 0, 1 as first child of 0, and 2
    // at the root in row 1 as next sibling of 0. A member whose folder is not found hangs at the
    // root too.
    for (int c = 0; c < count; ++c) {
        QString name = zip_.name(c);
        if (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')))
            name.chop(1);
        const int slash = name.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QStringLiteral(".") : name.left(slash);
        int p = zip_.indexOf(folder);
        // A member named "." would be its own folder: it hangs at the root.
        if (p == c)
            p = -1;
        ZipTreeNode& node = nodes_[size_t(c)];
        node.parent = p;
        const size_t chain = p < 0 ? size_t(count) : size_t(p);
        const int32_t last = lastChild[chain];
        if (last < 0) {
            if (p < 0)
                rootFirstChild_ = c;
            else
                nodes_[size_t(p)].firstChild = c;
        } else {
            nodes_[size_t(last)].nextSibling = c;
        }
        lastChild[chain] = c;
        // The stored row lets parent() and IndexByName() build an index without walking the
        // siblings.
        node.row = chainLength[chain]++;
    }
}

bool ZipModelTree::validId(const QModelIndex& index) const
{
    return index.isValid() && index.internalId() < quintptr(nodes_.size());
}

int ZipModelTree::firstChildOf(const QModelIndex& parent) const
{
    // An invalid index stands for the root, as Qt's models have it.
    if (validId(parent))
        return nodes_[size_t(parent.internalId())].firstChild;
    return rootFirstChild_;
}

QModelIndex ZipModelTree::IndexByName(const QString& name) const
{
    const int member = zip_.indexOf(name);
    if (member < 0 || size_t(member) >= nodes_.size())
        return {};
    return createIndex(nodes_[size_t(member)].row, 0, quintptr(member));
}

QString ZipModelTree::NameByIndex(const QModelIndex& index) const
{
    if (!validId(index))
        return {};
    return zip_.name(int(index.internalId()));
}

QModelIndex ZipModelTree::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    int member = firstChildOf(parent);
    // Follows the sibling chain, so the cost grows with the row; a row past the end runs into -1
    // and gives an invalid index.
    for (int r = 0; r < row && member >= 0; ++r)
        member = nodes_[size_t(member)].nextSibling;
    if (member < 0)
        return {};
    return createIndex(row, 0, quintptr(member));
}

QModelIndex ZipModelTree::parent(const QModelIndex& child) const
{
    if (!validId(child))
        return {};
    const int p = nodes_[size_t(child.internalId())].parent;
    if (p < 0)
        return {};
    return createIndex(nodes_[size_t(p)].row, 0, quintptr(p));
}

int ZipModelTree::rowCount(const QModelIndex& parent) const
{
    if (zip_.archivePath().isEmpty())
        return 0;
    int rows = 0;
    for (int member = firstChildOf(parent); member >= 0; member = nodes_[size_t(member)].nextSibling)
        ++rows;
    return rows;
}

int ZipModelTree::columnCount(const QModelIndex&) const { return 1; }

bool ZipModelTree::hasChildren(const QModelIndex& parent) const { return firstChildOf(parent) != -1; }

QVariant ZipModelTree::data(const QModelIndex& index, int role) const
{
    if (!validId(index))
        return {};
    const int member = int(index.internalId());
    if (role == Qt::DisplayRole) {
        QString name = zip_.name(member);
        // The trailing separator must go first, or a folder would show an empty name:
        // "photos/2020/" becomes "photos/2020", then "2020". Without a slash, lastIndexOf gives -1
        // and the whole name is kept.
        if (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')))
            name.chop(1);
        return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    }
    // Qt::DecorationRole has the same value as ZipRoleDecoration, so a view's request for an icon
    // reaches the thumbnail role unchanged.
    return zip_.data(member, role);
}

QVariant ZipModelTree::headerData(int section, Qt::Orientation orientation, int) const
{
    qDebug("TreeZipModel: headerData( %d,%d )", section, int(orientation));
    return QString(orientation == Qt::Horizontal ? QStringLiteral("Horz ") : QStringLiteral("Vert ")) +
           QString::number(section);
}

Qt::ItemFlags ZipModelTree::flags(const QModelIndex&) const { return Qt::ItemIsSelectable | Qt::ItemIsEnabled; }

} // namespace Pelor
