/*
 * Declares the reader that completes the "Torrents" table on construction and loads it on request.
 */
#pragma once

#include <QHash>
#include <QSharedPointer>

#include "appdbprovider.h"
#include "torrentrecord.h"

class AppPartialDownloadFileNameModifier;

// The previous version's torrents ("Torrents") by info hash.
class TorrentsProvider : public AppDbProvider
{
public:
    TorrentsProvider(DBProvider* provider, const QSharedPointer<AppPartialDownloadFileNameModifier>& modifiers);
    static QList<AppDbProviderColumn> columns();

    QHash<QString, TorrentRecord> load();

private:
    // May be null; load then sets no modifier in its records.
    QSharedPointer<AppPartialDownloadFileNameModifier> m_modifiers;
};
