#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "extendedm3uitem.h"
#include "m3u.h"

struct AbstractError;

// An HLS playlist (RFC 8216): a master playlist with variants and renditions,
// or a media playlist with segments. URIs stay as written.
struct ExtendedM3U
{
    enum Type : qint32 { Undefined = 0, MasterPlaylist = 1, MediaPlaylist = 2 };

    quint32 version = 0;
    ExtendedM3UMediaPlaylistDetails mediaPlaylistDetails;
    ExtendedM3UMasterPlaylistDetails masterPlaylistDetails;
    bool independentSegments = false;
    QList<ExtendedM3UItem> items;

    // masterPlaylist may be null; only its independentSegments is read. On
    // failure the result has all defaults and error, when given, says why.
    static ExtendedM3U parse(const M3U& m3u, ExtendedM3U* masterPlaylist, AbstractError* error);
    // Begins with "#EXTM3U", nothing in front.
    static bool isExtendedM3U(const QByteArray& data);
    static bool isExtendedM3U(const QString& text);

    bool isValid() const;
    bool isEmpty() const { return items.isEmpty(); }
    bool isVersionSpecified() const { return version != 0; }
    Type type() const;
    bool hasMediaInitSegment() const;
    // The index of the segment with that media sequence number; -1 when there is none.
    qint64 findItemIndexBySequence(qint64 sequence, bool skipMediaInitSegment) const;
};
