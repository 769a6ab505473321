#pragma once

#include <QList>
#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsInfosChanger;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsScheduleRecordsKeeper;
class AbstractDownloadsTracker;
class QtFileOpsThreadsManager;

// Tidies up after downloads finish: normal priority again (children too), no
// schedule record, and, when the user wants it, the local service file named
// by the source URL goes to the trash. Engine thread.
class AbstractDownloadsOnFinishedLogics : public QObject
{
    Q_OBJECT
public:
    // Source URL names a local service file of the download.
    static constexpr quint64 FlagLocalServiceFile = 0x800000;
    static constexpr int NormalPriority = 10;

    AbstractDownloadsOnFinishedLogics(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                      QSharedPointer<AbstractDownloadsTracker> tracker,
                                      QSharedPointer<AbstractDownloadsInfosChanger> infosChanger,
                                      QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> scheduleRecords,
                                      QSharedPointer<QtFileOpsThreadsManager> fileThreads, QObject* parent = nullptr);
    ~AbstractDownloadsOnFinishedLogics() override;

    void setDeleteLocalServiceFiles(bool on) { m_deleteLocalServiceFiles = on; }
    bool deleteLocalServiceFiles() const { return m_deleteLocalServiceFiles; }

private slots:
    void onDownloadsFinished(QList<qint64> ids);

private:
    void resetPriorities(const QList<qint64>& ids);
    void dropSchedules(const QList<qint64>& ids);
    void trashLocalServiceFiles(const QList<qint64>& ids);

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsInfosChanger> m_infosChanger;
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> m_scheduleRecords;
    QSharedPointer<QtFileOpsThreadsManager> m_fileThreads;
    bool m_deleteLocalServiceFiles = false;
};
