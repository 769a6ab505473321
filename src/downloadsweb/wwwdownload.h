#pragma once

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadfileops.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QBasicTimer>
#include <QWeakPointer>

class AbstractDownloadFilesOpsCompanion;
class AbstractNetworkAccessChief;
class QtAppSystemDefaultUserAgentManager;
class WwwDownloader;
struct WwwRequest;

// A download of one resource over HTTP(S), FTP and the other libcurl
// schemes, into memory or into one file (also at an offset of a parent's file).
class WwwDownload : public AbstractDownload
{
    Q_OBJECT
public:
    static const QString ModuleUid;

    explicit WwwDownload(qint64 id = 0, QObject* parent = nullptr);
    ~WwwDownload() override;

    void setServices(const QSharedPointer<AbstractNetworkAccessChief>& nac,
                     const QWeakPointer<QtAppSystemDefaultUserAgentManager>& userAgent);

    const AbstractDownloadPersistentInfo& info() const override { return m_info; }
    bool setInfo(const AbstractDownloadPersistentInfo& info) override;
    bool updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields,
                          BitFlagsUpdateMode mode) override;
    QSet<AbstractDownloadDestinationType> supportedDestinations() override { return {DdtMemory, DdtFolder}; }
    bool supportsWriteOffset() const override { return true; }
    bool setWritersThread(QThread* thread) override;
    void setSettings(const AbstractDownloadSettings& settings) override { m_settings = settings; }
    const AbstractDownloadSettings& settings() const override { return m_settings; }
    quint64 currentTasks() const override;
    TasksProgress tasksProgress() override;
    CompareDownloadsResult compareDownloads(const AbstractDownloadPersistentInfo& other) const override;
    DuplicateKey duplicateKey() const override;
    bool isQueryingInfo() const override { return m_running && m_querying; }
    bool isStopping() const override { return m_stopping; }
    QMap<QString, QVariant> details() const override;
    AbstractDownloadErrorReportData errorReportData() const override;

    bool isRunning() const override { return m_running; }
    AbstractNetworkConsumerSettings networkSettings() const override { return m_networkSettings; }
    NetworkUsageSettings networkUsageSettings() const override { return m_usage; }
    const QtConnectionsMap& connectionsMap() const override { return m_connections; }
    qint64 speed(NetworkTrafficDirection direction, bool payloadOnly) const override;
    AbstractError lastError() const override { return m_info.lastError; }
    QList<QSslError> lastSslErrors() const override { return m_lastSslErrors; }
    QtSslHost lastUnknownSslHost() const override { return m_lastUnknownSslHost; }
    QDateTime lastErrorTime() const override { return m_info.lastErrorTime; }

    // Milliseconds between progress records; tests make it short.
    void setProgressInterval(int ms) { m_progressIntervalMs = ms; }

public slots:
    void doCommand(AbstractDownloadCommand cmd) override;
    void fileExistsAction(int fileIndex, AbstractDownloadFileExistsAction action) override;
    void setNetworkSettings(const AbstractNetworkConsumerSettings& settings) override;
    void setNetworkUsageSettings(const NetworkUsageSettings& settings) override;
    void clearLastError() override;

private:
    enum RunKind { NoRun, QueryRun, MinimalQueryRun, CheckRun, TransferRun };
    // The file work around a transfer into a folder.
    enum FilesStep { NoFilesStep, FilesBeforeTransfer, FilesAfterTransfer };

    void startRun(RunKind kind);
    void launch();
    // True when the file is already whole at its final place.
    bool adoptFileLeftByKill();
    void reservePartialName(const AbstractDownloadFileOps::FileInitializeOperation& op);
    WwwRequest buildRequest() const;
    QString prepareFile(const struct WwwResponseHead& head, AbstractError& error);
    void fillFromHead();
    void onFinished(const AbstractError& error);
    bool askCredentials();
    bool askProxyCredentials();
    bool askHostKey();
    // A changed or unresumable FTP file starts over, once per run; true when it does.
    bool restartFileOnce(const AbstractError& error);
    void completeTransfer();
    void startFilesStep(FilesStep step);
    void onFilesStepFinished(const AbstractError& error);
    void finishTransfer();
    bool isSegmentChild() const;
    void setResult(const AbstractError& error);
    void setFinished();
    void endRun(const AbstractError& error);
    void syncSections();
    void onProgressTick();
    void sampleSpeed();
    int connectionsLimit() const;
    QString userAgent() const;
    AbstractDownloadFilesOpsCompanion* companion();
    void timerEvent(QTimerEvent* event) override;
    bool logs() const { return !(m_info.flags & AbstractDownloadPersistentInfo::FlagNoLogLines); }

    AbstractDownloadPersistentInfo m_info;
    // The address compareDownloads last keyed, and its key.
    mutable QUrl m_keyUrl;
    mutable QByteArray m_key;
    AbstractDownloadSettings m_settings;
    AbstractNetworkConsumerSettings m_networkSettings;
    NetworkUsageSettings m_usage;
    QSharedPointer<AbstractNetworkAccessChief> m_nac;
    QWeakPointer<QtAppSystemDefaultUserAgentManager> m_userAgentManager;
    QPointer<QThread> m_writersThread;
    WwwDownloader* m_downloader = nullptr;
    // The last query's whole answer in this thread's store, for the next start; 0: none.
    quint64 m_keptAnswer = 0;
    // The user's restart asks the server, not another download's query.
    bool m_fromServer = false;
    // Where this start's query was redirected to, with the cookies set on the
    // way: the transfer after it asks there. Never stored.
    QUrl m_queryResolvedUrl;
    QList<QNetworkCookie> m_queryCookies;
    AbstractDownloadFilesOpsCompanion* m_companion = nullptr;
    FilesStep m_filesStep = NoFilesStep;
    // The plan of the running step already gives the file its server time.
    bool m_fileTimeByStep = false;
    // The run ended while a file step was going on: it ends after the step.
    bool m_endAfterFilesStep = false;
    AbstractError m_endError;
    int m_askedFile = -1;
    RunKind m_kind = NoRun;
    bool m_running = false;
    bool m_querying = false;
    bool m_stopping = false;
    QString m_user;
    QString m_password;
    bool m_credentialsAsked = false;
    bool m_restartedFile = false;
    QString m_proxyUser;
    QString m_proxyPassword;
    bool m_proxyAnswered = false;
    bool m_proxyCredentialsAsked = false;
    QByteArray m_pinnedKey;
    bool m_hostKeyAsked = false;
    QList<QSslError> m_lastSslErrors;
    QtSslHost m_lastUnknownSslHost;
    QtConnectionsMap m_connections;
    // Basic timers: a QTimer is an object of its own per download.
    static constexpr int SpeedIntervalMs = 1000;
    QBasicTimer m_progressTimer;
    int m_progressIntervalMs = 250;
    QBasicTimer m_speedTimer;
    QElapsedTimer m_speedClock;
    qint64 m_lastPayload = 0;
    qint64 m_lastTotal = 0;
    qint64 m_lastSent = 0;
    qint64 m_speedPayload = 0;
    qint64 m_speedTotal = 0;
    qint64 m_speedUp = 0;
    int m_httpStatus = 0;
    QString m_server;
};
