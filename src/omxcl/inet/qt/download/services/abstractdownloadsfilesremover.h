#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QHash>
#include <QObject>
#include <QSharedPointer>

class QtFileOpsThreadsManager;

// Removes the files that removed downloads created, on the storages' file
// threads. This form is the interface the engine calls; the removal tasks
// come with the file services. Engine thread.
class AbstractDownloadsFilesRemover : public QObject
{
    Q_OBJECT
public:
    explicit AbstractDownloadsFilesRemover(QSharedPointer<QtFileOpsThreadsManager> fileOpsThreads,
                                           QObject* parent = nullptr);
    ~AbstractDownloadsFilesRemover() override;

    // The records as they were before the downloads were removed.
    virtual void removeFiles(QHash<qint64, AbstractDownloadPersistentInfo> infos, bool moveFilesToTrash);

signals:
    void running(bool isRunning);

protected:
    QSharedPointer<QtFileOpsThreadsManager> m_fileOpsThreads;
};
