#pragma once

#include "inet/qt/download/abstractdownloadtypes.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>

class AbstractDownload;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsRunTimeInfosKeeper;
class AbstractDownloadsSortedPersistentInfos;

// Finds the earlier download that a new download duplicates, walking the
// existing downloads in the order of their ids. Engine thread.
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

private:
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfosKeeper;
    QSharedPointer<AbstractDownloadsSortedPersistentInfos> m_sorted;
};
