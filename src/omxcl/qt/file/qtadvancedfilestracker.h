#pragma once

#include "qtabstractfilestracker.h"

#include <QPointer>
#include <QSharedPointer>
#include <QString>

class QtAppMiscDataKeeper;
class QtEasyFileSystemWatcher;
class QtFileOpsThreadsManager;
class QtFilesTracker;
class QtStoragesMonitor;

// The files of one suffix that come to or leave one folder, across restarts:
// the names last seen are kept in the misc data, so after a restart only the
// files that arrived meanwhile are reported. Files already there when the
// tracking of a folder begins are never reported. Lives in its owner's thread;
// the scanning runs on the file thread of the folder's storage.
class QtAdvancedFilesTracker : public QtAbstractFilesTracker
{
    Q_OBJECT
public:
    QtAdvancedFilesTracker(const QString& path, const QString& suffix, QSharedPointer<QtAppMiscDataKeeper> miscData,
                           const QString& stateKey, QSharedPointer<QtFileOpsThreadsManager> fileOps,
                           QSharedPointer<QtEasyFileSystemWatcher> watcher, QSharedPointer<QtStoragesMonitor> storages,
                           QObject* parent = nullptr);
    ~QtAdvancedFilesTracker() override;

    QString path() const { return m_path; }

public slots:
    // Any thread; a new folder starts from an empty snapshot.
    void changePath(QString path);

private slots:
    void onChanged(QString path, QSet<QString> newFiles, QSet<QString> removedFiles);
    void onStateChanged(QSet<QString> existingNames);
    void onPathChanged(QString path);
    void onStorageMounted(int id, bool mounted, QString rootPath);

private:
    void startTracking();
    void startWatching();
    void stopWatching();
    void refreshScanner();
    // The known names of the stored snapshot; false when it is none of ours.
    bool readSnapshot(QSet<QString>& names) const;
    bool isInsideTracked(const QString& folder) const;

    QString m_path;
    QString m_suffix;
    QSharedPointer<QtAppMiscDataKeeper> m_miscData;
    QString m_stateKey;
    QSharedPointer<QtFileOpsThreadsManager> m_fileOps;
    QSharedPointer<QtEasyFileSystemWatcher> m_watcher;
    QSharedPointer<QtStoragesMonitor> m_storages;
    QPointer<QtFilesTracker> m_scanner;
    int m_watchId = -1;
    QString m_watchedPath;
    bool m_firstScanPending = false;
};
