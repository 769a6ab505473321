/*
 * Turns the flat file list of a download into a tree of shared nodes and keeps its totals current.
 * generate() builds folders and leaves, then sumFolders() fills the folders from the bottom up;
 * update() rewrites the leaves through their fileIndex and sums again. That index is the only link
 * back to the file list, so isSameTree() has to hold before update() is used with newer info.
 * filter() leaves the tree it is given unchanged and builds new folders only where something below
 * them drops out.
 */
#include "inet/qt/download/abstractdownloadfileinfotreegenerator.h"

#include "inet/qt/download/abstractdownloadfilenames.h"
#include "qt/misc/naturalcompare.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using Generator = AbstractDownloadFileInfoTreeGenerator;
using Item = Generator::TreeItem;

// A size of -1 is undetermined and makes every sum it enters -1.
void addSize(qint64& sum, qint64 size)
{
    if (size == -1)
        sum = -1;
    else if (sum != -1)
        sum += size;
}

QString normalizedPath(const QString& path)
{
    // For example, "a\b//c/" becomes "a/b/c".
    QString unified = path;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return unified.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

} // namespace

int AbstractDownloadFileInfoTreeGenerator::TreeItem::progress() const
{
    // A selected size of 0 or -1 has no meaningful share; it counts as 0 percent, which also
    // avoids a division by zero.
    if (selectedSize <= 0)
        return 0;
    // The small addend makes up for binary rounding before the cut: 29 of 100 bytes computes to
    // 28.999999999999996, which would otherwise show as 28.
    return int(std::trunc(double(selectedBytesDownloaded) / double(selectedSize) * 100.0 + 1e-8));
}

void AbstractDownloadFileInfoTreeGenerator::setFileValues(TreeItem& item, const AbstractDownloadFileInfo& file)
{
    // The selected figures are set even at priority 0; sumFolders() leaves such a leaf out of its
    // parent's selected sums.
    item.size = item.selectedSize = file.size;
    item.bytesDownloaded = item.selectedBytesDownloaded = file.doneBytes();
    item.priority = file.priority;
}

AbstractDownloadFileInfoTreeGenerator::TreePtr
AbstractDownloadFileInfoTreeGenerator::generate(const AbstractDownloadPersistentInfo& info)
{
    // Doubled, leading and trailing separators are dropped before sorting, so
    // that every path of one folder sorts next to the others and shares its node.
    QList<std::pair<QString, int>> paths;
    paths.reserve(info.files.size());
    for (qsizetype i = 0; i < info.files.size(); ++i)
        paths.append({normalizedPath(info.files[i].path), int(i)});
    // Equal paths fall back to the index, so duplicates stay in list order as separate leaves.
    std::sort(paths.begin(), paths.end());

    const TreePtr root = Tree::create();
    TreePtr current = root;
    QString prefix;
    for (const auto& [path, index] : paths) {
        // prefix is the path of the folder current, empty at the root. Climb until that folder
        // contains the path: after "a/b/x", the path "a/c" goes up one level to "a". The separator
        // test keeps "ab/x" out of "a".
        while (!prefix.isEmpty()
               && !(path.startsWith(prefix) && path.size() > prefix.size() && path[prefix.size()] == QLatin1Char('/'))) {
            current = current->parent();
            if (current == root)
                prefix.clear();
            else
                prefix.truncate(std::max<qsizetype>(prefix.lastIndexOf(QLatin1Char('/')), 0));
        }
        const QString rest = prefix.isEmpty() ? path : path.mid(prefix.size() + 1);
        const QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // Only folders extend prefix, so a file "a" is not taken for the parent of "a/x". A path
        // of separators alone has no parts and makes no node.
        for (qsizetype p = 0; p < parts.size(); ++p) {
            Item item;
            item.name = parts[p];
            if (p + 1 == parts.size()) {
                setFileValues(item, info.files[index]);
                item.fileIndex = index;
                current->addChild(std::move(item));
            } else {
                current = current->addChild(std::move(item));
                prefix = prefix.isEmpty() ? parts[p] : prefix + QLatin1Char('/') + parts[p];
            }
        }
    }
    sumFolders(*root);
    return root;
}

void AbstractDownloadFileInfoTreeGenerator::sumFolders(Tree& node)
{
    const auto& children = node.children();
    // Leaves keep the values of their file, and an empty root keeps its defaults.
    if (children.empty())
        return;
    Item& item = node.value();
    item.hasUnselected = false;
    bool first = true;
    for (const TreePtr& childNode : children) {
        sumFolders(*childNode);
        const Item& child = childNode->value();
        // A folder's priority is 0 only when all its children's are 0, so a mixed folder (-1)
        // still brings in its selected part. Files of 10 bytes at priority 10 and 5 bytes at
        // priority 0 give size 15, selectedSize 10 and priority -1.
        const bool selected = child.priority != 0;
        // The first child sets the totals instead of adding to them, since the default size of -1
        // would make every sum -1.
        if (first) {
            item.size = child.size;
            item.bytesDownloaded = child.bytesDownloaded;
            item.priority = child.priority;
            item.selectedSize = selected ? child.selectedSize : 0;
            item.selectedBytesDownloaded = selected ? child.selectedBytesDownloaded : 0;
            first = false;
        } else {
            addSize(item.size, child.size);
            item.bytesDownloaded += child.bytesDownloaded;
            if (selected) {
                addSize(item.selectedSize, child.selectedSize);
                item.selectedBytesDownloaded += child.selectedBytesDownloaded;
            }
            if (child.priority != item.priority)
                item.priority = -1;
        }
        if (!selected || child.hasUnselected)
            item.hasUnselected = true;
    }
}

void AbstractDownloadFileInfoTreeGenerator::sort(const TreePtr& tree, SortBy sortBy, Qt::SortOrder order)
{
    if (!tree)
        return;
    std::function<bool(const Item&, const Item&)> less;
    switch (sortBy) {
    case SortByName:
        less = [](const Item& a, const Item& b) { return naturalCompare(a.name, b.name, true) < 0; };
        break;
    case SortBySize:
        less = [](const Item& a, const Item& b) { return a.size < b.size; };
        break;
    case SortByProgress:
        less = [](const Item& a, const Item& b) { return a.progress() < b.progress(); };
        break;
    case SortByPriority:
        less = [](const Item& a, const Item& b) { return a.priority < b.priority; };
        break;
    default:
        return;
    }
    // Descending swaps the arguments rather than negating the result, because equal items must
    // compare false both ways.
    if (order == Qt::AscendingOrder)
        tree->sort(less);
    else
        tree->sort([&less](const Item& a, const Item& b) { return less(b, a); });
}

AbstractDownloadFileInfoTreeGenerator::TreePtr
AbstractDownloadFileInfoTreeGenerator::filter(const TreePtr& node, const QString& text, Copies& copies)
{
    // A match brings its whole subtree along, whether or not the names below match.
    if (!node || text.isEmpty() || node->value().name.contains(text, Qt::CaseInsensitive))
        return node;
    const auto& children = node->children();
    if (children.empty())
        return nullptr;
    QList<TreePtr> kept;
    bool allThemselves = true;
    for (const TreePtr& child : children) {
        const TreePtr result = filter(child, text, copies);
        if (result)
            kept.append(result);
        if (result != child)
            allThemselves = false;
    }
    // Every child came back as itself, so the folder needs no copy even though its own name does
    // not match.
    if (allThemselves)
        return node;
    if (kept.isEmpty())
        return nullptr;
    // The copy takes the folder's totals as they are, so they still cover the children left out.
    const TreePtr copy = Tree::create(node->value());
    copies.insert(copy, node);
    for (const TreePtr& result : std::as_const(kept)) {
        // A copy made below has no parent yet; a node of the original tree
        // stays there and is copied, since a node lives in one tree only.
        if (!result->parent())
            copy->appendChild(result);
        else
            copySubtree(result, *copy, copies);
    }
    return copy;
}

void AbstractDownloadFileInfoTreeGenerator::copySubtree(const TreePtr& original, Tree& parent, Copies& copies)
{
    const TreePtr copy = parent.addChild(original->value());
    copies.insert(copy, original);
    for (const TreePtr& child : original->children())
        copySubtree(child, *copy, copies);
}

bool AbstractDownloadFileInfoTreeGenerator::isSameTree(const AbstractDownloadPersistentInfo& a,
                                                       const AbstractDownloadPersistentInfo& b)
{
    if (a.files.size() != b.files.size())
        return false;
    // Mixed separators: the folder ends at the last separator of either kind.
    using Names = AbstractDownloadFileNames;
    // Only folders are compared, file by file and in order, because update() can rename a leaf but
    // not move it.
    for (qsizetype i = 0; i < a.files.size(); ++i) {
        const QString& pa = a.files[i].path;
        const QString& pb = b.files[i].path;
        if (pa != pb && Names::folderPart(pa) != Names::folderPart(pb))
            return false;
    }
    return true;
}

void AbstractDownloadFileInfoTreeGenerator::update(const TreePtr& tree, const AbstractDownloadPersistentInfo& info)
{
    if (!tree)
        return;
    // Siblings keep their places, so a tree sorted by a value that changes here needs sort()
    // again.
    tree->forEach([&info](Tree& node) {
        if (!node.children().empty())
            return;
        Item& item = node.value();
        // An empty root has fileIndex -1 and is passed over; an index past the end of the list
        // leaves its leaf unchanged.
        if (item.fileIndex < 0 || item.fileIndex >= info.files.size())
            return;
        const AbstractDownloadFileInfo& file = info.files[item.fileIndex];
        item.name = AbstractDownloadFileNames::fileNamePart(file.path);
        setFileValues(item, file);
    });
    sumFolders(*tree);
}

// Appends to indexes without clearing it, so several subtrees can be collected into one list.
void AbstractDownloadFileInfoTreeGenerator::fileIndexes(const TreePtr& node, bool unselectedOnly, QList<int>& indexes)
{
    if (!node)
        return;
    node->forEach([unselectedOnly, &indexes](const Tree& n) {
        if (!n.children().empty())
            return;
        const Item& item = n.value();
        if (item.fileIndex >= 0 && (!unselectedOnly || item.priority == 0))
            indexes.append(item.fileIndex);
    });
}
