#pragma once

#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsMoveFilesManager;
class AbstractDownloadsRunTimeInfosKeeper;
struct AbstractDownloadLockOperationInfo;

// Shows the moves of downloads' files as their locked operation: running,
// progress and last error; the keeper takes the values only while the
// download is locked for the move. Holds no state of its own.
class AbstractDownloadsMoveFilesRunTimeInfosUpdater : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadsMoveFilesRunTimeInfosUpdater(QSharedPointer<AbstractDownloadsMoveFilesManager> moveFilesManager,
                                                  QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
                                                  QObject* parent = nullptr);

private slots:
    void onRegistered(qint64 id, bool isRegistered);
    void onMoving(qint64 downloadId, bool isMoving);
    void onProgressChanged(qint64 downloadId, qint64 current, qint64 total);
    void onTaskChanged(qint64 downloadId);

private:
    AbstractDownloadLockOperationInfo stored(qint64 downloadId) const;
    void write(qint64 downloadId, const AbstractDownloadLockOperationInfo& state);

    QSharedPointer<AbstractDownloadsMoveFilesManager> m_moveFilesManager;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfos;
};
