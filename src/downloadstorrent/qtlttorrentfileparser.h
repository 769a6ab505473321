#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <memory>

namespace libtorrent {
class torrent_info;
}
namespace lt = libtorrent;

// A torrent file checked to be safe to put on disk.
struct QtLtParsedTorrent
{
    std::shared_ptr<const lt::torrent_info> info;
    // The bencoded torrent as given.
    QByteArray bytes;
    // Per record file (pad files left out): libtorrent's file index and the
    // sanitised path relative to the save folder.
    QList<int> fileIndexes;
    QStringList paths;
    QString name;
    QString comment;
    AbstractDownloadGuid guid;
};

// Parses torrent files with limits on size, decode depth, tokens and pieces,
// and refuses names that could leave the download folder.
class QtLtTorrentFileParser
{
public:
    static bool parse(const QByteArray& bytes, QtLtParsedTorrent& out, AbstractError* error);
    // A torrent file holding only `infoSection` (a bencoded info dictionary).
    static QByteArray torrentFromInfoSection(const QByteArray& infoSection);

    // Files, guid, title, web page, flags and "btTorrent" as the module keeps
    // them; priorities and disk names of a record with the same files stay.
    static void fillRecord(AbstractDownloadPersistentInfo& info, const QtLtParsedTorrent& torrent);

    // Up to 64 equal sections of a file, nothing done.
    static QList<AbstractDownloadFileSection> equalSections(qint64 size);
};
