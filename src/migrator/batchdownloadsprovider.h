/*
 * Pairs a plain batch record with the provider that loads it from its table.
 */
#pragma once

#include <QDateTime>
#include <QHash>

#include "appdbprovider.h"

struct BatchDownloadInfo
{
    QString name;
    QString folder;
    QString url;
    QString comment;
    QDateTime creationDate;
    qint32 maxRunningDownloads = 0;
};

// The previous version's batches ("BatchDownloads").
class BatchDownloadsProvider : public AppDbProviderBasicImpl<BatchDownloadsProvider>
{
public:
    using AppDbProviderBasicImpl::AppDbProviderBasicImpl;
    static QString tableName() { return QStringLiteral("BatchDownloads"); }
    // Static because the base class constructor calls it, at a time when the derived object does
    // not exist yet.
    static QList<AppDbProviderColumn> columns();

    QHash<qint32, BatchDownloadInfo> batchDownloads();
};
