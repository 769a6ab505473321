#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsMoveFilesManager;
class AbstractDownloadsScheduleRecordsKeeper;
class AbstractDownloadsTracker;
class QtStoragesMonitor;

// Free bytes for the user on the storage of a path, which need not exist yet.
// Lives in the disk tasks' thread; asyncBytesAvailable accepts any thread.
class AbstractDownloadsStoragesAvailableSpaceManager : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadsStoragesAvailableSpaceManager(QSharedPointer<QtStoragesMonitor> storages,
                                                   QSharedPointer<AbstractDownloadsTracker> downloadsTracker,
                                                   QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                                   QSharedPointer<AbstractDownloadsMoveFilesManager> moveFilesManager,
                                                   QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> scheduleRecords,
                                                   QObject* parent = nullptr);

    // -1 when no storage holds the path (an empty or relative path included).
    // Virtual so that tests can give sizes of their own.
    virtual qint64 bytesAvailable(const QString& path) const;

signals:
    // path as it was asked.
    void bytesAvailableResult(QString path, qint64 available);

public slots:
    void asyncBytesAvailable(const QString& path);

private:
    QSharedPointer<QtStoragesMonitor> m_storages;
    QSharedPointer<AbstractDownloadsTracker> m_downloadsTracker;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsMoveFilesManager> m_moveFilesManager;
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> m_scheduleRecords;
};
