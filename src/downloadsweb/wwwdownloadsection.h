#pragma once

#include "qtcurlmulti.h"
#include "wwwrequest.h"
#include "wwwresponsehead.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <curl/curl.h>
#include <functional>
#include <memory>

struct WwwKeptAnswer;

// SO_RCVBUF for a transfer's socket where the system's largest is `systemMax`; 0: leave the
// kernel's autotuning.
qint64 wwwReceiveBufferFor(qint64 systemMax);

// One connection of a web download: one libcurl transfer of a byte range
// (or of the whole resource), driven by the thread's QtCurlMulti. Bodies of
// responses other than 2xx are never handed on.
class WwwDownloadSection : public QtCurlMulti::Client
{
public:
    enum Mode { Transfer, HeadOnly, NoBody };

    // Called from inside libcurl's callbacks: must not delete the section.
    std::function<bool(const WwwResponseHead&)> onHead;   // false aborts the transfer
    // false ends the transfer here (the section has what it wants).
    std::function<bool(const char*, qint64)> onData;
    std::function<void(const QStringList&)> onRequestHeaders;
    // Every response head, redirects and refusals included.
    std::function<void(const WwwResponseHead&)> onResponseHead;
    // Asked before body bytes are taken; false keeps them back (paused) until resume().
    std::function<bool()> mayReceive;
    // After the transfer left the multi; may delete the section.
    std::function<void(CURLcode, const QString&)> onDone;

    // `last` -1: to the end of the resource; `first` -1: no range at all.
    WwwDownloadSection(QtCurlMulti* multi, const WwwRequest& request, qint64 first, qint64 last, Mode mode);
    // A transfer of the whole resource answered from what a query kept: no request, and
    // the same callbacks from the event loop, held and paused as a transfer is.
    WwwDownloadSection(QtCurlMulti* multi, std::shared_ptr<const WwwKeptAnswer> answer);
    ~WwwDownloadSection() override;

    void start();
    // No onDone follows.
    void abort();
    bool isActive() const { return m_active; }
    bool isPaused() const { return m_paused; }
    // Reads in small steps, so that a limiter above sees no large bursts.
    void setLimited(bool limited) { m_limited = limited; }
    // Takes back data held by mayReceive or setHold.
    void resume();
    void setMaxSendSpeed(qint64 bytesPerSecond);
    // While held, libcurl keeps the data back and stops reading the socket.
    void setHold(bool hold);
    // A plain HTTP/1 body of known length is read once this many bytes wait on the socket
    // (fewer near its end), where the socket has a buffer of its own; 0: as they come.
    void setReadBatch(int bytes) { m_readBatch = bytes; }
    // Called a few times a second: a connection that received nothing since the last look
    // takes what waits at once, so no byte stays unread behind a slow or pausing server.
    void lookAtReadBatch();
    bool isHeld() const { return m_hold; }

    const WwwResponseHead& head() const { return m_head; }
    qint64 first() const { return m_first; }
    qint64 last() const { return m_last; }
    qint64 bodyBytes() const { return m_bodyBytes; }
    qint64 headerBytes() const { return m_headerBytes; }
    qint64 sentBytes() const;
    QString effectiveUrl() const;
    // The target of the last redirect, resolved; empty when none.
    QString lastLocation() const { return m_lastLocation; }
    int redirectCount() const;
    // The proxy's answer to CONNECT; 0 without a tunnel.
    int connectCode() const;
    QList<QNetworkCookie> cookies() const;
    // Of the server's leaf certificate, when its verification failed.
    QByteArray leafPublicKeyDer() const { return m_leafKey; }
    QByteArray leafCertificateDer() const { return m_leafCert; }
    bool abortedByHead() const { return m_abortedByHead; }
    bool stoppedByData() const { return m_stoppedByData; }
    QString errorText() const { return QString::fromUtf8(m_errorBuffer); }
    bool stoppedAfterHead() const { return m_stoppedAfterHead; }
    // HeadOnly: the first bytes of the body when they came with the head, else empty.
    QByteArray bodyHead() const { return m_bodyHead; }
    // HeadOnly: a whole uncompressed body of at most `bytes` is read to its end and kept.
    void keepWholeBodyUpTo(qint64 bytes) { m_keepBodyUpTo = bytes; }
    // The whole resource, once the transfer ended with all of it; else empty.
    QByteArray wholeBody() const;
    // HeadOnly: the head was whole and good, and the transfer went on only for a body to keep.
    bool waitingForKeptBody() const
    {
        return m_mode != Transfer && m_headOnlyEnded && m_keepingBody && m_body.size() < m_head.contentLength;
    }

private:
    static size_t headerCallback(char* data, size_t size, size_t count, void* userp);
    static size_t writeCallback(char* data, size_t size, size_t count, void* userp);
    static int socketOptionsCallback(void* userp, curl_socket_t socket, curlsocktype purpose);
    static int progressCallback(void* userp, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static CURLcode sslContextCallback(CURL* easy, void* sslCtx, void* userp);
    static int verifyCallback(int preverifyOk, void* storeCtx);
    void curlTransferDone(CURL* easy, CURLcode result) override;
    void updateReadBatch(bool paused);
    void setLowWater(int bytes);
    void acknowledgeAtOnce();
    void setupOptions();
    bool keepsWholeBody() const;
    // What libcurl learnt of an FTP or SFTP file, as the head of a whole or a ranged answer.
    void makeFileTransferHead();
    // One step of a kept answer: its head, then its body unless held.
    void replayStep();
    void postReplayStep();

    QtCurlMulti* m_multi;
    WwwRequest m_request;
    qint64 m_first;
    qint64 m_last;
    Mode m_mode;
    // FTP, FTPS, SFTP: no HTTP head comes.
    bool m_fileTransfer;
    CURL* m_easy = nullptr;
    curl_slist* m_headers = nullptr;
    WwwResponseHead m_head;
    bool m_headDone = false;
    bool m_active = false;
    bool m_hold = false;
    bool m_limited = false;
    bool m_paused = false;
    bool m_abortedByHead = false;
    bool m_stoppedAfterHead = false;
    bool m_headOnlyEnded = false;
    bool m_stoppedByData = false;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    qint64 m_bodyBytes = 0;
    int m_readBatch = 0;
    // The socket's receive low-water mark as last set; 1 is the kernel's default.
    int m_lowWater = 1;
    // -1: not known yet whether the body may be read in batches; 0 no; 1 yes.
    int m_batchable = -1;
    qint64 m_bodyBytesAtLook = 0;
    qint64 m_headerBytes = 0;
    QString m_lastLocation;
    QByteArray m_leafKey;
    QByteArray m_leafCert;
    QByteArray m_rangeText;
    QByteArray m_bodyHead;
    QByteArray m_postCopy;
    qint64 m_keepBodyUpTo = 0;
    bool m_keepingBody = false;
    QElapsedTimer m_headEnded;
    QByteArray m_body;
    std::shared_ptr<const WwwKeptAnswer> m_replay;
    // Gone with the section: a replay step posted before is then dropped.
    std::shared_ptr<char> m_replayAlive;
    bool m_replayHeadDone = false;
};
