#pragma once

#include <QByteArray>

#include "appdbprovider.h"

// The previous version's saved torrent session ("TorrentsSessions").
class TorrentsSessionsProvider : public AppDbProviderBasicImpl<TorrentsSessionsProvider>
{
public:
    using AppDbProviderBasicImpl::AppDbProviderBasicImpl;
    static QString tableName() { return QStringLiteral("TorrentsSessions"); }
    static QList<AppDbProviderColumn> columns();

    // The first row's State; empty without rows.
    QByteArray loadState();
};
