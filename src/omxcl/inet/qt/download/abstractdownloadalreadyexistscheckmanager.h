#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QSharedPointer>

class AbstractDownload;
class AbstractDownloadAlreadyExistsChecker;
class AbstractDownloadsMergeManager;
class AbstractDownloadsMiscFlagsManager;

// Runs one already-exists check per new download: a duplicate goes to the
// merge manager, which asks the user; the outcome comes as checkFinished.
// Engine thread.
class AbstractDownloadAlreadyExistsCheckManager : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadAlreadyExistsCheckManager(QSharedPointer<AbstractDownloadAlreadyExistsChecker> checker,
                                              QSharedPointer<AbstractDownloadsMergeManager> mergeManager,
                                              QSharedPointer<AbstractDownloadsMiscFlagsManager> miscFlagsManager,
                                              QObject* parent = nullptr);
    ~AbstractDownloadAlreadyExistsCheckManager() override;

    // From the engine setting that removes downloads whose files are missing.
    void setIgnoreDownloadsWithMissingFiles(bool ignore) { m_ignoreDownloadsWithMissingFiles = ignore; }

public slots:
    void check(QSharedPointer<AbstractDownload> newDownload);

signals:
    // abortDownload: the new download is not to be added (merged, or dropped by the user).
    void checkFinished(QSharedPointer<AbstractDownload> newDownload, bool abortDownload);
    // Before checkFinished of the same check.
    void ignoredDownloadsWithMissingFiles(QSharedPointer<AbstractDownload> newDownload, QList<qint64> downloadsIds);

private slots:
    void onMergeFinished(qint64 existingDownloadId, QSharedPointer<AbstractDownload> newDownload, bool isMerged,
                         bool isMergeFailed, bool justAdd, bool isAborted);

private:
    QSharedPointer<AbstractDownloadAlreadyExistsChecker> m_checker;
    QSharedPointer<AbstractDownloadsMergeManager> m_mergeManager;
    QSharedPointer<AbstractDownloadsMiscFlagsManager> m_miscFlagsManager;
    QSet<QPair<qint64, qint64>> m_pendingMerges;
    QHash<qint64, qint64> m_newIdsToExisting;
    bool m_ignoreDownloadsWithMissingFiles = false;
};
