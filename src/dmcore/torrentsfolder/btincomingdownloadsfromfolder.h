#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <functional>

class AbstractIncomingDownloadsProcessor;
class QtAdvancedFilesTracker;
class QtAppMiscDataKeeper;
class QtEasyFileSystemWatcher;
class QtFileOpsThreadsManager;
class QtStoragesMonitor;

// Turns every ".torrent" file that arrives in the user's torrents folder into
// a new-downloads request, once the file has stopped changing. The file stays
// where it is. User interface thread.
class BtIncomingDownloadsFromFolder : public QObject
{
    Q_OBJECT
public:
    static constexpr int ProcessDelayMs = 1000;
    // A file unchanged this long is complete.
    static constexpr qint64 StableSeconds = 3;
    // An empty file is given up after this long.
    static constexpr qint64 EmptyFileGiveUpSeconds = 300;

    // Seconds since the epoch.
    using WallClock = std::function<qint64()>;
    // Runs `call` after `delayMs` unless `context` is gone by then.
    using DelayedCallStarter = std::function<void(int delayMs, QObject* context, std::function<void()> call)>;

    BtIncomingDownloadsFromFolder(const QString& folderPath, QSharedPointer<QtAppMiscDataKeeper> miscData,
                                  QSharedPointer<QtFileOpsThreadsManager> fileThreads,
                                  QSharedPointer<QtEasyFileSystemWatcher> watcher,
                                  QSharedPointer<QtStoragesMonitor> storages,
                                  QSharedPointer<AbstractIncomingDownloadsProcessor> processor,
                                  QObject* parent = nullptr);
    ~BtIncomingDownloadsFromFolder() override;

    // For requests made from now on.
    void setForceSilent(bool forceSilent);
    bool forceSilent() const { return m_forceSilent; }
    void setClock(WallClock clock);
    void setDelayedCallStarter(DelayedCallStarter starter);
    QtAdvancedFilesTracker* tracker() const { return m_tracker; }

public slots:
    void changePath(QString path);
    void onFilesChanged(QString path, QSet<QString> newFiles, QSet<QString> removedFiles);
    void processRecords();

private:
    struct FileState
    {
        bool exists = false;
        QDateTime lastModified;
        qint64 size = 0;
        qint64 lastChangeTime = 0;
    };

    // Looks at the file afresh; true when anything differs from the last look.
    bool updateFileState(const QString& fullPath, FileState& state) const;
    void scheduleProcessing();
    void requestDownload(const QString& fullPath);

    QSharedPointer<AbstractIncomingDownloadsProcessor> m_processor;
    QtAdvancedFilesTracker* m_tracker = nullptr;
    bool m_forceSilent = false;
    QHash<QString, FileState> m_records;
    WallClock m_clock;
    DelayedCallStarter m_delayedCallStarter;
};
