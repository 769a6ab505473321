#pragma once

#include "data/qt/omxtree.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>

// A download's flat file list as a tree of folders and files, with sizes,
// progress, priorities and selection summed up for every folder; sorted,
// filtered and refreshed in place for the files tree of the user interface.
class AbstractDownloadFileInfoTreeGenerator
{
public:
    struct TreeItem
    {
        QString name;
        qint64 size = -1;
        qint64 selectedSize = -1;
        qint64 bytesDownloaded = 0;
        qint64 selectedBytesDownloaded = 0;
        int priority = 10;          // a folder's is -1 when its children's differ
        bool hasUnselected = false; // some descendant has priority 0
        int fileIndex = -1;         // -1 for a folder

        bool operator==(const TreeItem&) const = default;
        // Of the selected part, whole percents.
        int progress() const;
    };

    using Tree = omx::tree<TreeItem>;
    using TreePtr = std::shared_ptr<Tree>;
    using Copies = QHash<TreePtr, TreePtr>;

    // The values of the files tree's SortBy.
    enum SortBy { SortByName = 0, SortBySize = 1, SortByProgress = 2, SortByPriority = 3 };

    // '/' and '\' both separate; empty path parts are dropped, and a file and
    // a folder of one name are two nodes.
    static TreePtr generate(const AbstractDownloadPersistentInfo& info);
    static void sort(const TreePtr& tree, SortBy sortBy, Qt::SortOrder order);
    // The part of the tree whose names contain the text (case-insensitive), null
    // when nothing does. A folder that does not match itself comes back as a
    // new node holding its matching descendants; `copies` maps it to the original.
    static TreePtr filter(const TreePtr& node, const QString& text, Copies& copies);
    // Whether a tree built from `a` can be refreshed from `b` by update().
    static bool isSameTree(const AbstractDownloadPersistentInfo& a, const AbstractDownloadPersistentInfo& b);
    // Makes no nodes: leaves take their file's values, folders are summed again.
    static void update(const TreePtr& tree, const AbstractDownloadPersistentInfo& info);
    static void fileIndexes(const TreePtr& node, bool unselectedOnly, QList<int>& indexes);

private:
    static void setFileValues(TreeItem& item, const AbstractDownloadFileInfo& file);
    static void sumFolders(Tree& node);
    static void copySubtree(const TreePtr& original, Tree& parent, Copies& copies);
};

// For the copies of filter(): nodes are keyed by identity.
inline size_t qHash(const AbstractDownloadFileInfoTreeGenerator::TreePtr& node, size_t seed = 0)
{
    return qHash(quintptr(node.get()), seed);
}
