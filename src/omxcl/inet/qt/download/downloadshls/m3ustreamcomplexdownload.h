#pragma once

#include "inet/qt/download/media/abstractmediadownload.h"

#include <QPointer>
#include <QSharedPointer>

class M3UMasterPlaylistDownloadResourceVersionSelector;

// A master playlist whose variants need a separate audio rendition: its own
// work is fetching and parsing the master; the media-download base offers the
// versions, runs their "downloadshlsstm" parts and merges them.
class M3UStreamComplexDownload : public AbstractMediaDownload
{
    Q_OBJECT
public:
    static inline const QString ModuleUid = QStringLiteral("downloadshlscstm");

    M3UStreamComplexDownload(qint64 id, const QWeakPointer<AbstractDownloadsSimpleFactory>& factory,
                             const QWeakPointer<QtFfmpegAvMerger>& avMerger, QObject* parent = nullptr);
    ~M3UStreamComplexDownload() override;

    static bool isPossiblySupportedSource(const AbstractDownloadPersistentInfo& info);

    QSharedPointer<AbstractDownloadResourceVersionSelector> resourceVersionSelector() override;
    bool setupBySourceDownload(QSharedPointer<AbstractDownload> source) override;
    CompareDownloadsResult compareDownloads(const AbstractDownloadPersistentInfo& other) const override;

protected:
    void startParse() override;
    void abortParse() override;

private slots:
    void onSourceDownloadRunning(bool isRunning);

private:
    AbstractError replaceSourceByMemoryDownload();
    AbstractError processSourceDownload();
    AbstractError takeDownloadedPlaylist(const AbstractDownload* download);

    QSharedPointer<M3UMasterPlaylistDownloadResourceVersionSelector> m_resourceVersionSelector;
    QWeakPointer<AbstractDownloadsSimpleFactory> m_factory;
    QSharedPointer<AbstractDownload> m_sourceDownload;
    // The download the build set this one up over: the next candidate's too.
    QPointer<AbstractDownload> m_buildSource;
};
