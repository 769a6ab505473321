#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/manager/abstractdownloadlockoperationinfo.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

class AbstractBatchDownloadsFullLockerHelper;
class AbstractDownloadsFullLocker;
class AbstractDownloadsRunTimeInfosKeeper;
class QtProcessLaunchManager;

// Runs outside programs on downloads' files as tasks: the task's downloads are
// fully locked, the caller names the processes once the locks are held, and
// their state is shown in each download's locked-operation record until the
// last one ends and the locks are released.
class AbstractDownloadProcessLaunchManager : public QObject
{
    Q_OBJECT
public:
    struct ProcessInfo
    {
        QString path;
        QStringList args;
        QString workingDir;
        bool mergeChannels = true;
        bool useQueue = true;
        int maxRunningProcessesInQueue = 1;
        // The share of the download's progress; negative: the download shows none.
        qint64 weight = 0;
        // A normal end with a non-zero exit code counts as an error (GenericError 1) in the record.
        bool nonZeroExitIsError = false;
        std::function<void()> onLaunching;
        std::function<void(int taskId, AbstractError error, int exitCode)> onFinished;
    };

    struct ProcessInfosForDownload
    {
        qint64 downloadId = -1;
        QList<ProcessInfo> processes;
        // Why nothing runs; shown only when processes is empty.
        AbstractError error;
    };

    using ProcessesReadyFn = std::function<void(QList<ProcessInfosForDownload>)>;
    // Called once the locks are held; must call its argument once, from any thread.
    using GetProcessesForDownloadsFn = std::function<void(ProcessesReadyFn)>;

    AbstractDownloadProcessLaunchManager(QSharedPointer<AbstractDownloadsFullLocker> fullLocker,
                                         QSharedPointer<QtProcessLaunchManager> processLauncher,
                                         QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
                                         QObject* parent = nullptr);
    ~AbstractDownloadProcessLaunchManager() override;

    // Any thread; the first is 1.
    int nextId();
    // Any thread: the disk tasks module asks from its own while it stops.
    bool isRunning() const { return m_isRunning.load(); }
    // Whether a task of that id was accepted and has not ended; in the manager's thread.
    bool hasTask(int id) const { return m_tasks.contains(id); }

signals:
    void running(bool isRunning);
    // Once per accepted task.
    void taskFinished(int id);

public slots:
    // Refused without a trace for empty input, a download already locked or
    // an id whose task has not ended.
    void launch(int id, QList<qint64> ids, QString reason,
                AbstractDownloadProcessLaunchManager::GetProcessesForDownloadsFn gpfn);
    void abortAll();
    void abortForDownloads(QList<qint64> ids);

private slots:
    void onLockFinished(QList<qint64> ids, QList<qint64> lockIds);
    void buildAndLaunchProcesses(int id, QList<AbstractDownloadProcessLaunchManager::ProcessInfosForDownload> processes);
    void onProcessProgress(int id, qlonglong current, qlonglong total);
    void onProcessFinished(int id, AbstractError error, int exitCode);

private:
    struct DownloadProgress
    {
        int remaining = 0;
        qint64 done = 0;
        qint64 total = 0;
        QHash<int, qint64> currentByLaunch;

        qint64 current() const;
    };

    struct Task
    {
        QList<qint64> ids;
        QList<qint64> lockIds;
        QString reason;
        GetProcessesForDownloadsFn gpfn;
        QHash<int, qint64> downloadByLaunch;
        QHash<int, qint64> weightByLaunch;
        QHash<int, std::function<void(int, AbstractError, int)>> onFinishedByLaunch;
        QSet<int> exitCodeCheckedLaunches;
        QHash<qint64, DownloadProgress> progressByDownload;
        bool aborted = false;
        bool locksAnswered = false;
        quint64 order = 0;
    };

    // The task of a launch; -1 when none.
    int taskOfLaunch(int launchId) const;
    // The task a lock answer is for: the one asking right now, else the
    // longest-waiting task over the same downloads; -1 when none.
    int taskOfLockAnswer(const QList<qint64>& ids) const;
    void endTask(int id, bool unlock);
    void updateLoi(qint64 downloadId, const QString& reason,
                   const std::function<void(AbstractDownloadLockOperationInfo&)>& change);

    AbstractBatchDownloadsFullLockerHelper* m_locker;
    QSharedPointer<QtProcessLaunchManager> m_processLauncher;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfos;
    std::atomic<bool> m_isRunning{false};
    std::atomic<int> m_nextId{1};
    QHash<int, Task> m_tasks;
    quint64 m_taskOrder = 0;
    int m_requestingTask = -1;
};

Q_DECLARE_METATYPE(AbstractDownloadProcessLaunchManager::GetProcessesForDownloadsFn)
Q_DECLARE_METATYPE(AbstractDownloadProcessLaunchManager::ProcessInfosForDownload)
