#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsMtOpsHelper;
class AbstractDownloadsRunTimeInfosKeeper;
class QTimer;
class QtEasyFileSystemWatcher;
class QtStoragesMonitor;
struct AbstractDownloadPersistentInfo;

// Notices when every created file of a final folder download is gone from
// disk, or back, and says so in two run-time bits; watches the downloads'
// folders meanwhile. Lives in the disk tasks' thread; checkId and checkIds
// accept any thread.
class AbstractDownloadsMissingFilesTracker : public QObject
{
    Q_OBJECT
public:
    static constexpr int CheckDelayMs = 1000;
    // A download that cannot be examined now (locked, busy with its files) is
    // tried again after this, or as soon as its run-time record shows it free.
    static constexpr int DefaultRetryIntervalMs = 500;

    AbstractDownloadsMissingFilesTracker(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                         QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
                                         QSharedPointer<QtEasyFileSystemWatcher> watcher,
                                         QSharedPointer<QtStoragesMonitor> storages,
                                         QSharedPointer<AbstractDownloadsMtOpsHelper> mtOpsHelper,
                                         QObject* parent = nullptr);
    ~AbstractDownloadsMissingFilesTracker() override;

    // The single shot that merges file-system events, and the retry; tests drive them.
    QTimer* checkTimer() const { return m_checkTimer; }
    QTimer* retryTimer() const { return m_retryTimer; }
    // Examinations made so far, decided or not.
    quint64 examinationsCount() const { return m_examinations; }
    QStringList pathsToCheck() const { return m_pathsToCheck; }
    // The folder watched for the download; empty when none is.
    QString watchedFolder(qint64 id) const { return m_watched.value(id).path; }
    // While held, a pass over every download (the first one, a keeper's
    // reset) waits, and one runs when released; downloads examined alone
    // are not held. A window's start shows its list before that pass's
    // look at every download's folder and change of every run-time record.
    void setWholePassHeld(bool held);

public slots:
    void checkAll();
    void checkIds(const QList<qint64>& ids);
    void checkId(qint64 id);
    void checkAllInsideOfPath(const QString& insideOfPath);

protected slots:
    void onFsChanged(const QString& path);
    void onStorageMounted(int id, bool mounted, const QString& rootPath);
    void checkAllInsideOfPaths();
    void scheduleCheckPath(const QString& path);
    void onInfosAdded(const QList<qint64>& ids);
    void onInfosChanged(const QList<qint64>& ids);
    void onInfos2Changed(const QList<qint64>& ids);
    void onInfosFilesPathsOnDiskChanged(const QList<qint64>& ids);
    void onInfosRemoved(const QList<qint64>& ids);

private slots:
    void retryUndecided();

private:
    struct Folder
    {
        bool finalInFolder = false;
        QString path;
    };

    struct WatchedFolder
    {
        int storageId = -1;
        QString path;
    };

    // Examinations between the two announce their flags together, a batch at
    // a time: one signal each, queued to every listener of the run-time
    // records (the window's list among them), made tens of thousands of
    // events after a start. Passes may nest.
    void beginPass();
    void endPass();
    void announceExamined();
    static Folder folderOf(const AbstractDownloadPersistentInfo& info);
    void examine(qint64 id, const Folder& folder);
    bool folderExists(const QString& path);
    void examineId(qint64 id);
    void examinePendingAgain(const QList<qint64>& ids);
    void updateWatched(qint64 id, const QString& path, bool watch);
    // The record and run-time changes the tracker acts on are those of the
    // downloads it waits for (pending or undecided); the keepers' announcements
    // of every other download, a dozen per download, were each queued to this
    // thread and woke it for nothing. Read in the announcing thread.
    struct Interest;
    using ChangeSlot = void (AbstractDownloadsMissingFilesTracker::*)(const QList<qint64>&);
    static void passOn(Interest& interest, const QList<qint64>& ids, ChangeSlot slot);
    void noteWaiting(qint64 id);
    void noteNotWaiting(qint64 id);

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfos;
    QSharedPointer<QtEasyFileSystemWatcher> m_watcher;
    QSharedPointer<QtStoragesMonitor> m_storages;
    QSharedPointer<AbstractDownloadsMtOpsHelper> m_mtOpsHelper;
    // Shared with the keepers' connections, which may run while this one is destroyed.
    QSharedPointer<Interest> m_interest;
    // The keepers' changes, passed on through m_interest.
    QMetaObject::Connection m_interestConnections[2];
    QHash<qint64, WatchedFolder> m_watched;
    // Not final yet, or not a folder download.
    QSet<qint64> m_pending;
    // Sorted, no entry a prefix of a later one.
    QStringList m_pathsToCheck;
    QTimer* m_checkTimer;
    QSet<qint64> m_undecided;
    QTimer* m_retryTimer;
    quint64 m_examinations = 0;
    int m_passDepth = 0;
    bool m_wholePassHeld = false;
    bool m_wholePassWanted = false;
    QList<qint64> m_unannouncedAdded;
    QList<qint64> m_unannouncedChanged;
    // Folders looked at in the current pass.
    QHash<QString, bool> m_folderExists;
};
