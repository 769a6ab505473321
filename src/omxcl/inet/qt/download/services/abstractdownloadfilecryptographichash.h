#pragma once

#include "app/qt/abstracterror.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QSharedPointer>
#include <QString>

class AbstractDownloadsFullLocker;
class AbstractDownloadsFullLockerHelper;
class AbstractDownloadsInfosKeeper;
class QtFileCryptographicHash;
class QtFileOpsThreadsManager;

// The digest of one file of a download, read in its storage's file thread
// under a full lock that is released before the answer. One request per
// download at a time. Lives in the disk tasks' thread; the slots accept any thread.
class AbstractDownloadFileCryptographicHash : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadFileCryptographicHash(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                          QSharedPointer<AbstractDownloadsFullLocker> fullLocker,
                                          QSharedPointer<QtFileOpsThreadsManager> fileThreads,
                                          QObject* parent = nullptr);
    // Gives back the locks it holds.
    ~AbstractDownloadFileCryptographicHash() override;

    static const QString& taskName();

signals:
    void calculating(qint64 downloadId, int fileIndex);
    void progressChanged(qint64 downloadId, int fileIndex, qint64 current, qint64 total);
    // One per accepted request, after the lock is released; hash is the raw digest or empty.
    void finished(qint64 downloadId, int fileIndex, QByteArray hash, AbstractError error);

public slots:
    void calculate(qint64 downloadId, int fileIndex, QCryptographicHash::Algorithm alg);
    void abortCalculate(qint64 downloadId, int fileIndex);

private slots:
    void onDownloadLockFinished(qint64 id, qint64 lockId);
    void onDownloadUnlockFinished(qint64 id, qint64 lockId, bool result);
    void onHashProgressChanged(qint64 current, qint64 total);
    void onHashFinished(QString file, QByteArray hash, AbstractError error);

private:
    using Key = QPair<qint64, int>;
    struct Request
    {
        QCryptographicHash::Algorithm algorithm = QCryptographicHash::Md5;
        QString filePath;
        AbstractError error;
        QByteArray hash;
    };

    void startHashing(const Key& key);
    void endRequest(const Key& key);
    bool hasRequestForDownload(qint64 downloadId) const;

    AbstractDownloadsFullLockerHelper* m_locker;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<QtFileOpsThreadsManager> m_fileThreads;
    QHash<Key, Request> m_requests;
    QHash<qint64, qint64> m_heldLocks;
    QHash<qint64, qint64> m_l2d;
    QHash<Key, QSharedPointer<QtFileCryptographicHash>> m_hashers;
    QHash<QObject*, Key> m_hasherKeys;
    QHash<qint64, Key> m_waitingForLock;
    QHash<qint64, Key> m_waitingForUnlock;
    // Downloads whose lock was asked for and not answered yet; an answer
    // nobody waits for any more is released at once.
    QSet<qint64> m_lockRequested;
};
