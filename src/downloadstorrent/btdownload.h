#pragma once

#include "inet/qt/download/abstractdownload.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWeakPointer>
#include <memory>

class AbstractDownloadsSimpleFactory;
class AbstractNetworkAccessChief;
class QtLtSession;
class QtLtTorrent;

// A BitTorrent download: a magnet link, a local or uploaded ".torrent" file,
// or a ".torrent" resource on the web. In the session only while it runs.
class ShortBlobUrlsManager;

class BtDownload : public AbstractDownload
{
    Q_OBJECT
public:
    static const QString ModuleUid;

    explicit BtDownload(qint64 id = 0, QObject* parent = nullptr);
    ~BtDownload() override;

    void setServices(QtLtSession* session, const QWeakPointer<AbstractDownloadsSimpleFactory>& factory,
                     const QSharedPointer<AbstractNetworkAccessChief>& nac);
    // The engine's store of uploaded bytes, where "blob:" sources live.
    void setShortBlobs(QSharedPointer<ShortBlobUrlsManager> store) { m_shortBlobs = std::move(store); }
    // How long an information query waits for a magnet's metadata.
    void setMetadataTimeout(int ms) { m_metadataTimer.setInterval(ms); }

    const AbstractDownloadPersistentInfo& info() const override { return m_info; }
    bool setInfo(const AbstractDownloadPersistentInfo& info) override;
    bool updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields,
                          BitFlagsUpdateMode mode) override;
    QSet<AbstractDownloadDestinationType> supportedDestinations() override { return {DdtFolder}; }
    bool setWritersThread(QThread* thread) override;
    void setSettings(const AbstractDownloadSettings& settings) override { m_settings = settings; }
    const AbstractDownloadSettings& settings() const override { return m_settings; }
    bool setupBySourceDownload(QSharedPointer<AbstractDownload> source) override;
    quint64 currentTasks() const override;
    TasksProgress tasksProgress() override;
    bool isQueryingInfo() const override { return m_running && m_kind != TransferRun; }
    bool isStopping() const override { return m_stopping; }
    QMap<QString, QVariant> details() const override;

    bool isRunning() const override { return m_running; }
    AbstractNetworkConsumerSettings networkSettings() const override { return m_networkSettings; }
    NetworkUsageSettings networkUsageSettings() const override { return m_usage; }
    const QtConnectionsMap& connectionsMap() const override { return m_connections; }
    qint64 speed(NetworkTrafficDirection direction, bool payloadOnly) const override;
    AbstractError lastError() const override { return m_info.lastError; }
    QList<QSslError> lastSslErrors() const override { return {}; }
    QtSslHost lastUnknownSslHost() const override { return {}; }
    QDateTime lastErrorTime() const override { return m_info.lastErrorTime; }

public slots:
    void doCommand(AbstractDownloadCommand cmd) override;
    void doCustomCommand(const QVariant& cmd, const QVariant& data) override;
    void setNetworkSettings(const AbstractNetworkConsumerSettings& settings) override;
    void setNetworkUsageSettings(const NetworkUsageSettings& settings) override;
    void clearLastError() override;

private:
    enum RunKind { NoRun, QueryRun, MinimalQueryRun, TransferRun };

    void startRun(RunKind kind);
    void obtainTorrent();
    void readLocalFile();
    void fetchFromWeb();
    void onWebFetchEnded();
    void queryMagnet();
    void onTorrentBytes(const QByteArray& bytes);
    void startTransfer();
    void connectTorrent();
    void onStatus();
    void onMetadata(const QByteArray& torrent);
    void onDownloadComplete();
    void onCacheFlushed();
    void onFinishDataFlushed(quint64 turn, const AbstractError& error);
    void onFileRenamed(int ltIndex, const QString& path);
    void flushFinishFolders();
    void onFinishFoldersFlushed(quint64 turn, const AbstractError& error);
    bool finishGoesOn(quint64 turn, int step) const;
    QStringList finishFiles() const;
    QStringList finishFolders() const;
    void finishComplete();
    void giveFilesTheUserMode() const;
    void applyFileTimes() const;
    void preparePlay();
    void checkPlayReady(const QBitArray& pieces);
    void onTorrentRemoved(const QByteArray& resume);
    void applyPriorities();
    bool seedingAllowed() const;
    void stopRun(const AbstractError& error);
    void endWhenFilesReleased(int triesLeft);
    void endRun(const AbstractError& error);
    void setConnections(const QtConnectionsMap& connections);
    bool logs() const { return !(m_info.flags & AbstractDownloadPersistentInfo::FlagNoLogLines); }

    AbstractDownloadPersistentInfo m_info;
    AbstractDownloadSettings m_settings;
    AbstractNetworkConsumerSettings m_networkSettings;
    NetworkUsageSettings m_usage;
    QPointer<QtLtSession> m_session;
    QWeakPointer<AbstractDownloadsSimpleFactory> m_factory;
    QSharedPointer<AbstractNetworkAccessChief> m_nac;
    QSharedPointer<ShortBlobUrlsManager> m_shortBlobs;
    QPointer<QThread> m_writersThread;
    std::unique_ptr<QtLtTorrent> m_torrent;
    std::unique_ptr<QTemporaryDir> m_queryFolder;
    std::unique_ptr<AbstractDownload> m_web;
    // Per record file, libtorrent's file index.
    QList<int> m_ltIndexes;
    RunKind m_kind = NoRun;
    bool m_running = false;
    bool m_stopping = false;
    bool m_recheck = false;
    bool m_completeHandled = false;
    // The web fetch was paused once to look at its first bytes.
    bool m_webProbing = false;
    bool m_webProbed = false;
    // The metadata came during a start: the torrent is added again with it.
    bool m_readdAfterRemove = false;
    int m_pendingRenames = 0;
    // A complete torrent reaches the record as finished only once it is on
    // the disk, in this order: libtorrent's cache, the files' data, their
    // final names, their folders.
    enum FinishStep { NoFinish, FinishCache, FinishData, FinishRenames, FinishFolders };
    FinishStep m_finishStep = NoFinish;
    // A later finish or run makes the answers of an earlier one stale.
    quint64 m_finishTurn = 0;
    // The media file played while it comes, and the pieces it waits for.
    int m_playFile = -1;
    QList<int> m_playPieces;
    qint64 m_tbu2cBase = 0;
    AbstractError m_endError;
    QtConnectionsMap m_connections;
    QTimer m_metadataTimer;
    QElapsedTimer m_lastResumeSave;
};
