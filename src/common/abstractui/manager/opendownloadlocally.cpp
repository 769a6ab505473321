/*
 * Finds the local path of a download or of one of its files in the keeper's records and hands it
 * to the system. Paths are worked out under the keeper's lock and used after it is released.
 * Opening a file falls back to showing it in its folder when no opener takes it.
 */
#include "manager/opendownloadlocally.h"

#include "inet/qt/download/downloadpersistentinfopaths.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/misc/qtabstractfileopener.h"
#include "qt/misc/qtrevealfile.h"

#include <QUrl>

namespace {

struct PathToOpen
{
    QString path;
    int fileIndex = -1;
    bool isFile = false; // a file of the download rather than a folder or top-level item
};

PathToOpen choosePath(const AbstractDownloadPersistentInfo& info, int fileIndex)
{
    // The whole download narrows to one file where only one is meant: of five files with only
    // index 3 selected, -1 becomes 3. With two selected, the path of the whole is used.
    if (fileIndex == -1) {
        if (info.files.size() == 1)
            fileIndex = 0;
        else if (info.selectedFilesCount() == 1)
            fileIndex = info.firstSelectedFileIndex();
        else
            return {downloadPathToOpen(info, -1), -1, false};
    }
    if (fileIndex < 0 || fileIndex >= info.files.size())
        return {};
    // A file not yet created gives an empty path, which makes the caller do nothing.
    if (!info.files.at(fileIndex).isCreated())
        return {};
    return {info.filePath(fileIndex, true), fileIndex, true};
}

} // namespace

void openDownloadFileLocally(const QSharedPointer<AbstractDownloadsInfosKeeper>& infosKeeper, qint64 id,
                             int fileIndex)
{
    if (!infosKeeper)
        return;
    PathToOpen target;
    {
        const auto ref = infosKeeper->infoRef(id, true);
        if (ref.isNull())
            return;
        const auto lock = ref.readLocker();
        target = choosePath(*ref.info(), fileIndex);
    }
    if (target.path.isEmpty())
        return;
    if (!target.isFile) {
        openLocalPath(target.path);
        return;
    }
    // The index passed on is the resolved one, so the folder view selects the very file that
    // failed to open.
    if (!QtAbstractFileOpener::instance()->openUrl(QUrl::fromLocalFile(target.path)))
        openDownloadFolderLocally(infosKeeper, id, target.fileIndex);
}

void openDownloadFolderLocally(const QSharedPointer<AbstractDownloadsInfosKeeper>& infosKeeper, qint64 id,
                               int fileIndex)
{
    if (!infosKeeper)
        return;
    QString path;
    {
        // One lock covers the parent and its children, hence the lookups without a lock of their
        // own.
        const auto lock = infosKeeper->readLock();
        const auto ref = infosKeeper->infoRefNoLock(id);
        if (ref.isNull())
            return;
        const AbstractDownloadPersistentInfo& info = *ref.info();
        // With no complete file of its own, such a download is shown by its first child that has a
        // record. If that gives no path, the parent's own is used.
        if (fileIndex == -1 && (info.flags & AbstractDownloadPersistentInfo::FlagChildrenAreInternalParts) &&
            !info.hasCompleteFile()) {
            for (qint64 childId : info.rarelySet->childrenDownloadsIds) {
                const auto child = infosKeeper->infoRefNoLock(childId);
                if (!child.isNull()) {
                    path = downloadPathToOpen(*child.info(), -1);
                    break;
                }
            }
        }
        if (path.isEmpty())
            path = downloadPathToOpen(info, fileIndex);
    }
    if (!path.isEmpty())
        openFolderAndSelectFile(path, true);
}
