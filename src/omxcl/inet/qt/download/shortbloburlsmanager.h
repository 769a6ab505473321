#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

// Bytes uploaded by a user interface in another process (a .torrent file),
// kept under a short "blob:" URL that can travel wherever a URL is expected.
// Shared by the engine's LxIpc part and the downloads modules, in any thread.
class ShortBlobUrlsManager
{
public:
    struct Entry
    {
        QByteArray data;
        QString mimeType;
    };

    // A peer's uploads would otherwise grow the engine's memory without end.
    static constexpr qint64 MaxEntryBytes = 10 * 1024 * 1024;
    static constexpr qint64 MaxTotalBytes = 64 * 1024 * 1024;

    // "blob:" + [percent-encoded name + "/"] + seconds since 1970 + "/" + a
    // number unique for the manager's life. Empty, with no entry, for bytes
    // over MaxEntryBytes or past MaxTotalBytes in all.
    QString makeBlobUrl(const QString& name, const QByteArray& data, const QString& mimeType);
    // Looked up by the exact URL text; false for an unknown URL.
    bool entry(const QString& url, Entry& result) const;
    // Whether it was there.
    bool removeEntry(const QString& url);

private:
    mutable QMutex m_mutex;
    int m_counter = 1;
    qint64 m_bytes = 0;
    QHash<QString, Entry> m_entries;
};
