#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadfileinfo.h"
#include "inet/qt/download/qtconnectionsmap.h"
#include "wwwrequest.h"
#include "wwwresponsehead.h"

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <curl/curl.h>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class FileDataAsyncWriter;
class QThread;
class QtCurlMulti;
class WwwDownloadSection;
struct WwwKeptAnswer;

// Bytes a segmented transfer's hand-over block that reaches the file at `fileOffset` takes
// before it ends at one of the file's block boundaries.
qint64 wwwHandOverRoom(qint64 fileOffset);

// Points a request of the link at where its redirects led, for the rest of a
// start (a resume walks them again from the link): the cookies set on the way
// go along, the link's login only to the link's own host and port. False when
// there is nothing to change (no redirect, a POST, a target libcurl's HTTP
// does not fetch).
bool wwwAimAtResolvedUrl(WwwRequest& request, const QUrl& resolved, const QList<QNetworkCookie>& cookies);

// The module's runs that found every connection their limits allow taken,
// and the connections closed since the start, process-wide.
struct WwwRoomCounts
{
    quint64 waits = 0;
    quint64 closes = 0;
};
WwwRoomCounts wwwRoomCounts();

// One run of a web download: an information query, or the transfer of the
// resource over one or more connections into memory or into one file at an
// offset. Lives in the network thread; file data goes through one writer per
// connection in the writers thread, and a section counts as done only for
// bytes the writer has written. A segmented transfer hands part of its ranges
// to a second downloader (its share) in the receive thread, which writes them
// from there.
class WwwDownloader : public QObject
{
    Q_OBJECT
public:
    enum Kind { Query, MinimalQuery, Transfer };

    struct Config
    {
        Kind kind = Transfer;
        WwwRequest request;
        // Known size of the resource (or of the segment); -1 unknown.
        qint64 size = -1;
        // The size is a bound set by a parent: bytes past it belong to the parent's other parts.
        bool sizeIsBound = false;
        // The file record's sections; empty for a fresh transfer.
        QList<AbstractDownloadFileSection> sections;
        // Bytes already in memory (memory target); must match the done bytes.
        QByteArray memoryData;
        bool memoryTarget = true;
        // Position in the target file of the resource's byte 0.
        qint64 writeOffset = 0;
        QThread* writersThread = nullptr;
        // Connections the run may open; 1 keeps it to one.
        int maxConnections = 1;
        // Engine-wide limits over all web downloads; 0: none.
        int maxConnectionsPerServer = 0;
        int maxConnectionsTotal = 0;
        qint64 maxDownloadSpeed = 0;
        qint64 maxUploadSpeed = 0;
        // A second thread that receives part of a segmented transfer's connections; null: all here.
        QThread* receiveThread = nullptr;
        // Validators of the stored bytes: a changed resource must not be resumed.
        QByteArray storedEtag;
        QByteArray storedLastModified;
        // A query's whole answer, for a transfer of the whole resource without a request.
        std::shared_ptr<const WwwKeptAnswer> keptAnswer;

        // Values past 2^62 stand for no limit.
        bool downloadLimited() const { return maxDownloadSpeed > 0 && maxDownloadSpeed < (qint64(1) << 62); }
    };

    // Called once with the first successful head; returns the file to write
    // (empty for a memory target) or sets the error to stop the run. A file
    // target may also come back empty without an error: the body then waits
    // until setTarget or failTarget names the outcome.
    std::function<QString(const WwwResponseHead&, AbstractError&)> prepareTarget;
    // Whether anyone reads the header lines; unset: always. A stream's segments have no
    // reader, and their lines cost more than the rest of the request's set-up.
    std::function<bool()> headerLinesWanted;

    explicit WwwDownloader(QObject* parent = nullptr);
    ~WwwDownloader() override;

    void start(const Config& config);
    // Ends the run with the stop error; finished() follows at once.
    void stop();
    bool isRunning() const { return m_running; }
    void setMaxDownloadSpeed(qint64 bytesPerSecond);
    // The file that prepareTarget left open, once it is ready on disk.
    void setTarget(const QString& path);
    // The file could not be prepared: the run ends with the error.
    void failTarget(const AbstractError& error);
    bool isWaitingForTarget() const { return m_running && m_targetPending; }

    // What the run learned; valid after headReceived.
    const WwwResponseHead& head() const { return m_head; }
    // -1 when the server did not tell.
    qint64 resourceSize() const { return m_size; }
    // 0 unknown, 1 ranges honoured, 2 refused.
    int resumeSupport() const { return m_resumeSupport; }
    QString finalUrl() const { return m_finalUrl; }
    QString lastLocation() const { return m_lastLocation; }
    QList<QNetworkCookie> cookies() const { return m_cookies; }
    QByteArray leafPublicKeyDer() const { return m_leafKey; }
    QByteArray leafCertificateDer() const { return m_leafCert; }
    // A query's first body bytes, when they came with the head.
    QByteArray bodyHead() const { return m_bodyHead; }
    bool remoteChanged() const;
    // The file comes decoded from a content-coding: its size shows only at its end.
    bool decodesContent() const { return m_decodes; }
    // A resumed run's answer was a range of content-coded bytes, which no stored bytes continue.
    bool codedRangeRefused() const { return m_codedRangeRefused; }
    // A query's answer when it brought the whole resource (small and uncompressed); else null.
    std::shared_ptr<WwwKeptAnswer> takeKeptAnswer() { return std::move(m_keptAnswer); }

    // Those received in the other thread included.
    QList<AbstractDownloadFileSection> sections() const;
    qint64 doneBytes() const;
    QByteArray takeMemoryData() { return std::move(m_memory); }
    qint64 bodyBytesReceived() const;
    qint64 headerBytesReceived() const;
    qint64 bytesSent() const;
    const QtConnectionsMap& connectionsMap() const { return m_connections; }
    // Whether bytes came or were written since the last call: the owner looks
    // a few times a second, where a signal per block cost a twentieth of the
    // network thread's time.
    bool takeProgress();
    // This thread's and the other's.
    int receivingConnections() const;
    int receivingThreads() const;

signals:
    void headReceived();
    void connectionsChanged(QtConnectionsMap delta);
    void sendingRequestHeaders(qlonglong connectionId, QStringList lines);
    void gotResponseHeaders(qlonglong connectionId, QStringList lines);
    void finished(AbstractError error);
    // One part of a transfer put a range of its own on its way to the other, or had none to give.
    void partGivenBack();

private:
    struct Connection;
    struct ShareState;

    // Continues the run of `owner` in this thread: the head is known, the file is
    // ready, and this part fetches only `config.sections` over extra connections.
    void startShare(const Config& config, const WwwResponseHead& head, qint64 size, const QString& filePath,
                    std::shared_ptr<ShareState> publishTo);
    // Hands a part of what is left to a downloader in the receive thread.
    void shareOut();
    void onShareFinished(const AbstractError& error);
    // A part without work asks the other for a part of what that one has left.
    void askPeerForPart();
    ShareState* sharedState() const;
    void givePartBack();
    void takePartBack();
    // False when no running connection has enough left to be worth a second one.
    bool cutLargestRange(AbstractDownloadFileSection& cut);
    void appendSection(const AbstractDownloadFileSection& section);
    // Takes back the share's sections, once it ended.
    void absorbShare();
    // The share's figures and sections, for its owner to read.
    void publish();
    void startTimers();
    int activeConnections() const;
    qint64 ownDoneBytes() const;

    // Opens once the engine-wide limits leave room, looking again until then.
    void openFirstConnection(int sectionIndex, qint64 from, qint64 to);
    // The connection's place under the limits is already reserved.
    void openConnection(int sectionIndex, qint64 from, qint64 to, bool first);
    bool onConnectionHead(Connection* c, const WwwResponseHead& head);
    // False once bytes past the connection's range arrive.
    bool onConnectionData(Connection* c, const char* data, qint64 size);
    // `size` bytes of the file, from `received` bytes of the body.
    bool takeBody(Connection* c, const char* data, qint64 size, qint64 received);
    // False (with the error set) when the first answer's coding cannot be taken here.
    bool takeContentCoding(Connection* c, const WwwResponseHead& head);
    void onConnectionDone(Connection* c, CURLcode code);
    // The last hand-over closes the connection's writer.
    void handOver(Connection* c, bool last = false);
    // An empty hand-over buffer, one the writers are done with where there is one, else
    // one for `wanted` bytes (at most a block).
    QByteArray spareBuffer(qint64 wanted);
    void onWritten(int sectionIndex, qint64 size);
    void scheduleMoreConnections();
    bool goOnWithFewer(Connection* c);
    QtHostAndPort remoteHostPort() const;
    int pickWork(qint64& from, qint64& to);
    void applySpeedLimits();
    void refillTokens();
    bool limited() const;
    void emitFinished();
    void updateHold();
    void checkFinished();
    void finish(const AbstractError& error);
    void dropConnection(Connection* c);
    // From the first head on, the run's request goes to the resolved URL.
    void takeResolvedUrl(const WwwDownloadSection& first);
    AbstractError validateFirstHead(const WwwResponseHead& head, qint64 requestedFrom);
    // A file transfer's time differs from the one its stored bytes came with.
    bool fileTimeChanged(const WwwResponseHead& head) const;
    FileDataAsyncWriter* makeWriter(qint64 fileOffset, int sectionIndex, bool openNow);
    // The live writers, with every guarded pointer to them dropped.
    QList<FileDataAsyncWriter*> takeWriters();
    void attachTarget(Connection* c);

    Config m_config;
    QtCurlMulti* m_multi = nullptr;
    bool m_running = false;
    // FTP, FTPS, SFTP.
    bool m_fileTransfer = false;
    bool m_sftp = false;
    bool m_headSeen = false;
    // A look for room under the limits is on its way.
    bool m_remoteChanged = false;
    bool m_segmentsAllowed = false;
    bool m_decodes = false;
    bool m_codedRangeRefused = false;
    QByteArray m_decoded;
    WwwResponseHead m_head;
    qint64 m_size = -1;
    int m_resumeSupport = 0;
    QString m_finalUrl;
    QString m_lastLocation;
    QList<QNetworkCookie> m_cookies;
    QByteArray m_leafKey;
    QByteArray m_leafCert;
    QByteArray m_bodyHead;
    std::shared_ptr<WwwKeptAnswer> m_keptAnswer;
    QString m_filePath;
    bool m_targetPending = false;
    Connection* m_targetConnection = nullptr;
    QList<AbstractDownloadFileSection> m_sections;
    QList<int> m_sectionRetries;
    QList<bool> m_sectionBusy;
    // Resource offset up to which each section's bytes went to a writer.
    QList<qint64> m_sectionFetched;
    QByteArray m_memory;
    std::vector<std::unique_ptr<Connection>> m_connections_;
    QList<QPointer<FileDataAsyncWriter>> m_writers;
    // Blocks handed to the writers, kept for reuse once a writer lets go of one.
    QList<QByteArray> m_handedOver;
    QtConnectionsMap m_connections;
    qint64 m_inFlight = 0;
    bool m_progressed = false;
    qint64 m_bodyReceived = 0;
    qint64 m_headerReceived = 0;
    qint64 m_sentBefore = 0;
    AbstractError m_pendingError;
    bool m_writerFailed = false;
    // Written bytes still on their way are waited for, so the record counts them.
    bool m_draining = false;
    bool m_handingOverLast = false;
    AbstractError m_finalError;
    QTimer* m_drainTimeout = nullptr;
    QTimer* m_tokenTimer = nullptr;
    QTimer* m_flushTimer = nullptr;
    // Shared with the share: one budget for the whole download.
    std::shared_ptr<std::atomic<qint64>> m_tokens;
    // The part received in the receive thread; gone once it ended.
    WwwDownloader* m_share = nullptr;
    int m_shareConnections = 0;
    // Written by the share, read by its owner.
    std::shared_ptr<ShareState> m_shareState;
    // In the share: where it tells its owner how it goes.
    std::shared_ptr<ShareState> m_publishTo;
    bool m_isShare = false;
    bool m_shareTried = false;
    // In the share: the part that gave it its ranges, alive while the share is.
    WwwDownloader* m_owner = nullptr;
    bool m_askedPeer = false;
    // The other part had nothing left worth giving: asked no more.
    bool m_peerDry = false;
    // The run ended here and waits for the share's end.
    bool m_awaitingShare = false;
    // Sections given to the share: no longer this part's.
    QList<bool> m_sectionGiven;
    qint64 m_maxInFlight = 0;
    qint64 m_tokensAt = -1;
    QElapsedTimer m_tokenClock;
};
