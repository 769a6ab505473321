/*
 * Holds one row of "Torrents" as TorrentsProvider::load reads it; the hash is the key of the
 * returned map, not a field.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QString>

class AbstractFileNameModifier;

// A previous version's torrent, found by its info hash.
struct TorrentRecord
{
    QString savePath;
    // Not set by load, like filePriorities and flag2.
    bool flag1 = false;
    bool seed = false;
    QList<qint32> filePriorities;
    QByteArray resumeData;
    bool flag2 = false;
    QSharedPointer<AbstractFileNameModifier> partialFileNameModifier;
    QByteArray torrent;
    QString magnetUri;
    bool hasMissingFiles = false;
};
