#pragma once

#include "inet/qt/download/abstractdownloadtypes.h"

#include "inet/qt/download/abstractdownload.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSharedPointer>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsRunTimeInfosKeeper;
class AbstractDownloadsSortedPersistentInfos;

// Finds the earlier download that a new download duplicates, walking the
// existing downloads in the order of their ids; a download with a duplicate
// key is compared only with the records of its key, filed as the keeper
// announces them. Engine thread.
class AbstractDownloadAlreadyExistsChecker : public QObject
{
    Q_OBJECT
public:
    struct CheckResult
    {
        qint64 existingId = -1;
        CompareDownloadsResult compareResult = CdrDifferent;
        // Duplicates passed over because their files are missing.
        QList<qint64> downloadsWithMissingFiles;
    };

    AbstractDownloadAlreadyExistsChecker(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                         QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfosKeeper,
                                         QObject* parent = nullptr);
    ~AbstractDownloadAlreadyExistsChecker() override;

    CheckResult check(const QSharedPointer<AbstractDownload>& newDownload, bool ignoreWithMissingFiles) const;

    // Records compared by the checks so far: a check of each new download
    // against every record makes a batch's count grow with its square.
    quint64 comparisonsCount() const { return m_comparisons; }

private:
    // Ids by key, for one key function.
    struct KeyIndex
    {
        bool built = false;
        QHash<QByteArray, QList<qint64>> ids;
        QHash<qint64, QByteArray> keys;
        // Announced since the last check; guarded by m_dirtyMutex.
        QSet<qint64> dirty;
        bool dirtyAll = false;
    };
    QList<qint64> candidatesOf(AbstractDownload::DuplicateKey key, const QByteArray& own) const;
    void markDirty(const QList<qint64>& ids, bool all);
    const AbstractDownloadsSortedPersistentInfos& recordsById() const;

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfosKeeper;
    mutable QSharedPointer<AbstractDownloadsSortedPersistentInfos> m_sorted;
    mutable QMutex m_dirtyMutex;
    mutable QHash<AbstractDownload::DuplicateKey, KeyIndex> m_indexes;
    mutable quint64 m_comparisons = 0;
};
