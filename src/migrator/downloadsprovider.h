#pragma once

#include <QHash>
#include <memory>

#include "downloadinfo.h"

class DBProvider;
class VideoInfoRequestsProvider;

// A previous version's downloads table ("downloads" or "inforequests") with
// its companion video table; brings an older table's columns up to date.
class DownloadsProvider
{
public:
    DownloadsProvider(DBProvider* provider, const QString& tableName, const QString& videoTableName);
    virtual ~DownloadsProvider();

    QHash<qint64, DownloadInfo> downloads();

private:
    void addMissingColumns();

    DBProvider* m_provider;
    QString m_tableName;
    std::unique_ptr<VideoInfoRequestsProvider> m_videoRequests;
};
