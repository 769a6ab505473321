#include "abstractdownloadsfilesremover.h"

#include "qt/file/qtfileopsthreadsmanager.h"
#include "qtapplogstream.h"

AbstractDownloadsFilesRemover::AbstractDownloadsFilesRemover(QSharedPointer<QtFileOpsThreadsManager> fileOpsThreads,
                                                             QObject* parent)
    : QObject(parent), m_fileOpsThreads(std::move(fileOpsThreads))
{
}

AbstractDownloadsFilesRemover::~AbstractDownloadsFilesRemover() = default;

void AbstractDownloadsFilesRemover::removeFiles(QHash<qint64, AbstractDownloadPersistentInfo> infos,
                                                bool moveFilesToTrash)
{
    OMX_LOG_DEFAULT << "[AbstractDownloadsFilesRemover]: files of " << infos.size()
                    << " downloads left in place (no removal tasks yet), trash: " << moveFilesToTrash;
}
