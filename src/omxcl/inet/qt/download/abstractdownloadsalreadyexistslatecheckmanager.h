#pragma once

#include "inet/qt/download/creatingdownloadaccompanyinginfo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>

class AbstractDownload;
class AbstractDownloadAlreadyExistsCheckManager;
class AbstractDownloadsManager;
class AbstractFinalDownloadBuilder;

// Checks once more a download whose build ended after it was added: holds
// its start meanwhile, then starts it, or removes it when it already exists.
// Engine thread.
class AbstractDownloadsAlreadyExistsLateCheckManager : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadsAlreadyExistsLateCheckManager(QSharedPointer<AbstractDownloadAlreadyExistsCheckManager> checkManager,
                                                   QSharedPointer<AbstractDownloadsManager> downloadsManager,
                                                   QSharedPointer<AbstractFinalDownloadBuilder> finalBuilder,
                                                   QObject* parent = nullptr);
    ~AbstractDownloadsAlreadyExistsLateCheckManager() override;

private slots:
    void onDownloadBuildFinished(QSharedPointer<AbstractDownload> d);
    void onCheckFinished(QSharedPointer<AbstractDownload> newDownload, bool abortDownload);
    void onIgnoredDownloadsWithMissingFiles(QSharedPointer<AbstractDownload> newDownload, QList<qint64> downloadsIds);

private:
    QSharedPointer<AbstractDownload> liveDownload(qint64 id) const;

    QSharedPointer<AbstractDownloadAlreadyExistsCheckManager> m_checkManager;
    QSharedPointer<AbstractDownloadsManager> m_downloadsManager;
    QSharedPointer<AbstractFinalDownloadBuilder> m_finalBuilder;
    // Per download under late check: duplicates passed over for missing files.
    QHash<qint64, QList<qint64>> m_checks;
};
