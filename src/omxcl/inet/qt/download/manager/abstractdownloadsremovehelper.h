#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>

class AbstractDownloadsFilesRemover;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsRunTimeInfosKeeper;

// Removes downloads' files only once the downloads are gone: copies their
// records when asked and hands each request to the files remover when the
// keeper has reported every one of its own records removed. Engine thread.
class AbstractDownloadsRemoveHelper : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadsRemoveHelper(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                  QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
                                  QSharedPointer<AbstractDownloadsFilesRemover> filesRemover,
                                  QObject* parent = nullptr);
    ~AbstractDownloadsRemoveHelper() override;

    int pendingTasksCount() const { return int(m_tasks.size()); }

public slots:
    // Any thread.
    void scheduleFilesRemove(QList<qint64> ids, bool moveFilesToTrash, bool ignoreDownloadsWithAllFilesMissing);

private slots:
    void onInfosRemoved(QList<qint64> ids);

private:
    struct Task
    {
        QHash<qint64, AbstractDownloadPersistentInfo> records;
        bool moveFilesToTrash = false;
        // The ids of this task whose records are still in the keeper.
        QSet<qint64> waitingIds;
    };

    void handOverReadyTasks();

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfos;
    QSharedPointer<AbstractDownloadsFilesRemover> m_filesRemover;
    QList<Task> m_tasks;
};
