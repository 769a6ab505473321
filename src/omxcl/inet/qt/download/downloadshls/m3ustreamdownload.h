#pragma once

#include "extendedm3u.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractnetworkconsumersettings.h"
#include "inet/qt/download/networkusagesettings.h"

#include <QPointer>
#include <QSharedPointer>
#include <QWeakPointer>

class AbstractDownloadsSimpleFactory;
class AbstractDownloadsSpeedMeter;
class IndependentSegmentsDownloader;
class M3UMasterPlaylistDownloadResourceVersionSelector;
class M3UMediaPlaylistReloader;
class QtFfmpegAvMerger;
class QTimer;

// One HLS media playlist (or a master's chosen variant) fetched segment by
// segment into one file. Everything a restart needs lives in the record's
// resume data; children exist only in memory.
class M3UStreamDownload : public AbstractDownload
{
    Q_OBJECT
public:
    static inline const QString ModuleUid = QStringLiteral("downloadshlsstm");
    enum StateFlag : quint32 {
        CsfRunning = 0x1,
        CsfStopping = 0x2,
        CsfDownloadingMasterPlaylist = 0x4,
        CsfDownloadingMediaPlaylist = 0x8,
        CsfRunningSourceDownload = 0x10,
        CsfFinalizeWhenStopped = 0x20,
        CsfFinalizing = 0x40,
    };
    static constexpr quint32 CsfAllAsyncOps = 0x5c;
    // The engine may remove a local source file of such a download when it finishes.
    static constexpr quint64 FlagServiceSourceFile = 0x800000;
    static constexpr qint64 MaxPlaylistSize = 10485760;

    M3UStreamDownload(qint64 id, QWeakPointer<AbstractDownloadsSimpleFactory> factory,
                      QWeakPointer<QtFfmpegAvMerger> avMerger, QObject* parent = nullptr);
    ~M3UStreamDownload() override;

    static bool isPossiblySupportedSource(const AbstractDownloadPersistentInfo& info);

    AbstractNetworkConsumerSettings networkSettings() const override { return m_networkSettings; }
    NetworkUsageSettings networkUsageSettings() const override { return m_networkUsageSettings; }
    const QtConnectionsMap& connectionsMap() const override;
    qint64 speed(NetworkTrafficDirection direction, bool payloadOnly) const override;
    AbstractError lastError() const override { return m_info.lastError; }
    QList<QSslError> lastSslErrors() const override;
    QtSslHost lastUnknownSslHost() const override { return {}; }
    QDateTime lastErrorTime() const override { return m_info.lastErrorTime; }
    bool isRunning() const override { return m_flags & CsfRunning; }
    const AbstractDownloadPersistentInfo& info() const override { return m_info; }
    bool setInfo(const AbstractDownloadPersistentInfo& info) override;
    bool updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields, BitFlagsUpdateMode mode) override;
    QSet<AbstractDownloadDestinationType> supportedDestinations() override { return {DdtFolder}; }
    bool setWritersThread(QThread* thread) override;
    QSharedPointer<AbstractDownloadResourceVersionSelector> resourceVersionSelector() override;
    void setSettings(const AbstractDownloadSettings& settings) override;
    const AbstractDownloadSettings& settings() const override { return m_settings; }
    bool setupBySourceDownload(QSharedPointer<AbstractDownload> source) override;
    quint64 currentTasks() const override;
    TasksProgress tasksProgress() override;
    CompareDownloadsResult compareDownloads(const AbstractDownloadPersistentInfo& other) const override;
    bool isQueryingInfo() const override { return isRunning() && (m_command == 0 || m_command == 1); }
    bool isStopping() const override { return m_flags & CsfStopping; }
    bool isFinalizing() const override;
    bool setInitData(const QVariant& data) override;

    // The item after media segment `last` (or the first, or the first after a written init item)
    // and its sequence number; -1 when the playlist has none or the number would pass 64 bits.
    static qint64 nextMediaSegmentIndex(const ExtendedM3U& playlist, bool hasLast, qint64 last, bool initWritten,
                                        qint64* sequence);
    // The next segment after the last one written: its sequence number and address.
    bool findNextMediaSegmentToDownload(qint64* sequence, QUrl* url) const;
    // A child's source: cookies and custom data go only to our host and its subdomains.
    AbstractDownloadSourceInfo downloadSourceFromUrl(const QUrl& url) const;
    // Items whose title begins with `titlePrefix` are skipped in front of the next segment on the site
    // `siteDomain` (and its subdomains); either one empty turns the skip off.
    void setAdSegmentsSkip(const QString& siteDomain, const QString& titlePrefix);
    // The live playlist's reloader while there is one; tests pace it.
    M3UMediaPlaylistReloader* playlistReloader() const { return m_playlistReloader; }

public slots:
    void setNetworkSettings(const AbstractNetworkConsumerSettings& settings) override;
    void setNetworkUsageSettings(const NetworkUsageSettings& settings) override;
    void clearLastError() override { clearLastError(true); }
    void doCommand(AbstractDownloadCommand cmd) override;
    void fileExistsAction(int fileIndex, AbstractDownloadFileExistsAction action) override;

private slots:
    void onSourceDownloadRunning(bool isRunning);
    void onPlaylistDownloadRunning(bool isRunning);
    void onSegmentDownloadRunning(bool isRunning);
    void onSegmentDownloadChanged(bool criticalChange);
    void onSegmentDownloadSegmentFinished();
    void onMediaPlaylistReloaderRunning(bool isRunning);
    void applySelectedResourceVersion();

private:
    void start(AbstractDownloadCommand command);
    void stop(const AbstractError& error, bool recordError = false);
    void continueToStart();
    void continueToStop();
    void setRunning(bool running);
    void adjustInfo();
    void clearLastError(bool notify);
    bool logs() const;
    void log(const QString& text) const;

    AbstractError setupInternalSourceDownload();
    AbstractError processSourceDownload();
    bool checkNeedDownloadPlaylist(const char* urlKey, const char* playlistKey, unsigned flag);
    AbstractError createPlaylistDownload(const QUrl& url);
    AbstractError takeDownloadedPlaylist(const AbstractDownload* download, bool expectMaster, bool expectMedia,
                                         bool notify);
    AbstractError takePlaylistBytes(const QByteArray& bytes, const QUrl& url, bool expectMaster, bool expectMedia,
                                    bool notify);
    AbstractError parsePlaylists();
    AbstractError chooseVariant(bool* waiting);
    bool resumeDataHasPlaylistUrl() const;
    AbstractError checkResumeData() const;
    AbstractDownloadPersistentInfo childRecord(const char* originatorSuffix) const;

    void continueToDownloadSegments();
    AbstractError createSegmentDownload();
    void takeSegmentsFilesAndResumeData();
    void takeFiles(const QList<AbstractDownloadFileInfo>& files);
    void nameOutputFile(const QUrl& mediaSegment);
    void updateInfoByM3U();
    void finalizeDownload();
    void reloadPlaylist();
    bool skipsAdSegments() const;
    bool isLive() const;
    bool firstFileHasData() const;
    bool initItemWritten() const;
    bool fileTailContinues() const;
    // Every change is told at once, and with it one that waits.
    void emitChanged(bool critical);
    // Told within a few tens of milliseconds, together with the others of that time.
    void emitChangedSoon(bool critical);
    void flushChanged();

    QWeakPointer<AbstractDownloadsSimpleFactory> m_downloadsFactory;
    QWeakPointer<QtFfmpegAvMerger> m_avMerger;
    AbstractDownloadPersistentInfo m_info;
    AbstractNetworkConsumerSettings m_networkSettings;
    AbstractDownloadSettings m_settings;
    NetworkUsageSettings m_networkUsageSettings;
    QSharedPointer<AbstractDownloadsSpeedMeter> m_speedMeter;
    IndependentSegmentsDownloader* m_segmentsDownload = nullptr;
    M3UMediaPlaylistReloader* m_playlistReloader = nullptr;
    // What connectionsMap() last put together.
    mutable QtConnectionsMap m_connectionsView;
    QString m_adSiteDomain;
    QString m_adTitlePrefix;
    QTimer* m_changeTimer = nullptr;
    bool m_changePending = false;
    bool m_changePendingCritical = false;
    qint64 m_nextSegmentSequence = -1;
    bool m_batchStartsWithInit = false;
    QThread* m_writersThread = nullptr;
    quint32 m_flags = 0;
    AbstractDownloadCommand m_command = AdcStart;
    QSharedPointer<AbstractDownload> m_sourceDownload;
    bool m_sourceDownloadIsInternal = false;
    // A master left by the build's other HLS candidate over the same source, and its URL.
    QByteArray m_handedMaster;
    QUrl m_handedMasterUrl;
    AbstractDownload* m_playlistDownload = nullptr;
    AbstractError m_lastError;
    QDateTime m_lastErrorTime;
    QSharedPointer<ExtendedM3U> m_masterPlaylist;
    QSharedPointer<ExtendedM3U> m_mediaPlaylist;
    QSharedPointer<M3UMasterPlaylistDownloadResourceVersionSelector> m_resourceVersionSelector;
};
