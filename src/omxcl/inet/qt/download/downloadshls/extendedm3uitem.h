/*
 * Plain value records for both kinds of HLS playlist. The two details records describe a playlist
 * as a whole, while ExtendedM3UItem stands for one entry, whose type says which embedded record to
 * read.
 */
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The records one entry of a parsed playlist is made of; every entry carries
// all of them and only the one its kind names is filled.

struct ExtendedM3UMediaPlaylistDetails
{
    enum PlaylistType : qint32 { None = 0, Vod = 1, Event = 2 };

    // In seconds; at 0 the reloader falls back to an interval of 5000 ms.
    quint32 targetDuration = 0;
    qint64 mediaSequence = 0;
    qint64 discontinuitySequence = 0;
    bool endList = false;
    qint32 playlistType = None;
    bool iFramesOnly = false;
};

struct ExtendedM3UMasterPlaylistDetails
{
};

struct ExtendedM3UMediaSegmentItem
{
    float duration = 0;
    QString title;
    QDateTime programDateTime;
};

struct ExtendedM3UMediaPlaylistItem
{
    qint32 bandwidth = 0;
    quint32 width = 0;
    quint32 height = 0;
    QStringList codecs;
    QString audioGroupId;
    QString videoGroupId;
    QString subtitlesGroupId;
};

struct ExtendedM3UMediaPlaylistConstituentItem
{
    enum Type : qint32 { None = 0, Audio = 1, Video = 2, Subtitles = 3, ClosedCaptions = 4 };

    qint32 type = None;
    QString groupId;
    QString language;
    QString name;
    // Settles which rendition the version selector keeps when several share a type and group.
    bool isDefault = false;
};

struct ExtendedM3UItem
{
    enum Type : qint32 {
        None = 0,
        MediaInitSegment = 1,
        MediaSegment = 2,
        MediaPlaylist = 3,
        MediaPlaylistConstituent = 4,
    };

    // A default-built item is None, so loops that pick entries by kind pass over it.
    qint32 type = None;
    ExtendedM3UMediaSegmentItem mediaSegment;
    ExtendedM3UMediaPlaylistItem mediaPlaylist;
    ExtendedM3UMediaPlaylistConstituentItem constituent;
    QString uri;
};
