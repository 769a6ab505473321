#pragma once

#include <QSet>
#include <QSharedPointer>
#include <atomic>

#include "app/qt/abstracterror.h"
#include "sectionsprovider.h"
#include "vlt5batchchild.h"
#include "vlt6downloadscollection.h"

class DownloadInfo;
class Vlt5Data;
struct BatchDownloadInfo;

// Turns the previous version's downloads, information requests and batches
// into new download records. Reads only; a failure sets the import error and
// leaves its item out.
class Vlt5DownloadsCollector
{
public:
    Vlt5DownloadsCollector(const Vlt5Data& source, QSharedPointer<std::atomic<qint64>> nextDownloadId,
                           const QSet<QString>& existingTorrentGuids, AbstractError& error);

    Vlt6DownloadsCollection collect();

    // Old sections of an unfinished file of `fileSize` bytes (-1: unknown).
    static QList<AbstractDownloadFileSection> sections(const QList<HttpSection>& old, qint64 fileSize);
    // The folder and the name of an old path, split at its last "/".
    static QString folderPart(const QString& path);
    static QString fileNamePart(const QString& path);

private:
    Vlt6DownloadsCollection importOne(const Vlt5BatchChild& child);
    AbstractDownloadPersistentInfo common(qint64 newId, const DownloadInfo& old, bool infoRequest) const;
    Vlt6DownloadsCollection importWeb(qint64 oldId);
    Vlt6DownloadsCollection importTorrent(qint64 oldId);
    Vlt6DownloadsCollection importVideo(qint64 oldId);
    Vlt6DownloadsCollection importBatch(const BatchDownloadInfo& batch, const QList<Vlt5BatchChild>& children);
    void applyStreamFormat(AbstractDownloadFileInfo& file, const QString& videoFormat,
                           const QString& audioFormat) const;
    static void detectFileTypes(AbstractDownloadPersistentInfo& info);
    static void add(Vlt6DownloadsCollection& to, qint64 newId, const AbstractDownloadPersistentInfo& info,
                    const Vlt5BatchChild* old, const QList<qint32>& oldTags);
    qint64 takeId() { return m_nextDownloadId->fetch_add(1); }
    void fail(int line);

    const Vlt5Data& m_source;
    QSharedPointer<std::atomic<qint64>> m_nextDownloadId;
    const QSet<QString>& m_existingTorrentGuids;
    AbstractError& m_error;
};
