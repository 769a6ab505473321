#pragma once

// Stand-ins for the engine and the web module: a download that fetches file:
// and http: URLs and writes where its record says, the factory that makes it
// for any module uid, and a child-downloads manager that runs children the way
// the engine's scheduler would. The real web module can replace the download
// without changing the tests that use the factory.

#include "inet/qt/download/abstractchilddownloadsmanager.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "inet/qt/download/manager/abstractdownloadinfochanger.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches its source and writes the body into file 0 at "writeOffset",
// continuing after the bytes its sections already hold; a few bytes per timer
// tick, so that a test can stop it half-way.
class TestTransferDownload : public AbstractDownload
{
    Q_OBJECT
public:
    static int chunkSize;
    static bool reportsResumeSupport;
    static bool writesAtOffset;

    explicit TestTransferDownload(qint64 id, QObject* parent = nullptr);
    ~TestTransferDownload() override;

    AbstractNetworkConsumerSettings networkSettings() const override { return {}; }
    NetworkUsageSettings networkUsageSettings() const override { return {}; }
    const QtConnectionsMap& connectionsMap() const override;
    qint64 speed(NetworkTrafficDirection, bool) const override { return 0; }
    AbstractError lastError() const override { return m_info.lastError; }
    QList<QSslError> lastSslErrors() const override { return {}; }
    QtSslHost lastUnknownSslHost() const override { return {}; }
    QDateTime lastErrorTime() const override { return m_info.lastErrorTime; }
    bool isRunning() const override { return m_running; }
    const AbstractDownloadPersistentInfo& info() const override { return m_info; }
    bool setInfo(const AbstractDownloadPersistentInfo& info) override;
    bool updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields, BitFlagsUpdateMode mode) override;
    QSet<AbstractDownloadDestinationType> supportedDestinations() override { return {DdtFolder, DdtMemory}; }
    bool supportsWriteOffset() const override { return writesAtOffset; }
    bool setWritersThread(QThread*) override { return true; }
    void setSettings(const AbstractDownloadSettings& settings) override { m_settings = settings; }
    const AbstractDownloadSettings& settings() const override { return m_settings; }
    quint64 currentTasks() const override { return m_running ? AdtTransfer : 0; }
    TasksProgress tasksProgress() override { return {}; }
    bool isQueryingInfo() const override { return m_running && m_query; }
    bool isStopping() const override { return false; }
    bool setInitData(const QVariant& data) override;

    QVariant initData;
    // Bytes fetched from the source, over all runs.
    qint64 bytesFetched = 0;

public slots:
    void setNetworkSettings(const AbstractNetworkConsumerSettings&) override {}
    void setNetworkUsageSettings(const NetworkUsageSettings&) override {}
    void clearLastError() override;
    void doCommand(AbstractDownloadCommand cmd) override;

private:
    void begin(bool query);
    void onReplyFinished();
    void writeNextChunk();
    void end(const AbstractError& error);

    AbstractDownloadPersistentInfo m_info;
    AbstractDownloadSettings m_settings;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer m_tick;
    QByteArray m_body;
    qint64 m_position = 0;
    bool m_running = false;
    bool m_query = false;
};

class TestDownloadsFactory : public AbstractDownloadsSimpleFactory
{
    Q_OBJECT
public:
    std::unique_ptr<AbstractDownload> createDownload(bool preferWebModule, const AbstractDownloadPersistentInfo& info,
                                                     AbstractError* error, const QString& moduleUid, qint64 id,
                                                     QObject* parent) override;
    bool isModuleAvailable(const QString&) override { return true; }

    // The records the downloads were made from, with the module chosen.
    QList<AbstractDownloadPersistentInfo> created;
    QList<QPointer<TestTransferDownload>> downloads;
    bool refuse = false;
    qint64 nextId = 100;
};

class TestInfoChanger : public AbstractDownloadInfoChanger
{
    Q_OBJECT
public:
    explicit TestInfoChanger(QSharedPointer<AbstractDownload> d) : m_download(std::move(d)) {}
    void changeFlags(quint64 flags, bool setFlags) override;
    void updateWith(AbstractDownloadPersistentInfo info, qint64 fields, BitFlagsUpdateMode fum) override;
    void setFilePath(int, QString, bool) override {}
    void setFilePriority(int, int, AbstractDownloadPriority) override {}

private:
    QSharedPointer<AbstractDownload> m_download;
};

// The engine side of one parent: live children in a pack, started when they
// come in and whenever the parent animates them, as the scheduler would.
class TestChildDownloadsManager : public AbstractChildDownloadsManager
{
    Q_OBJECT
public:
    explicit TestChildDownloadsManager(qint64 parentId);

    QSharedPointer<AbstractDownloadsPack> downloads() override { return m_pack; }
    void animateDownloads(QList<qint64> ids) override;
    bool addDownload(std::unique_ptr<AbstractDownload> download) override;
    void removeDownloads(QList<qint64> ids, bool removeFiles, QString reason) override;
    QSharedPointer<AbstractDownloadInfoChanger> downloadInfoChanger(qint64 id) override;
    void clearDownloadsErrors() override;
    qint64 downloadId(const QUuid& uuid) override;
    QUuid downloadUuid(qint64 id) override;

    struct Removal
    {
        QList<qint64> ids;
        bool removeFiles;
        QString reason;
    };
    QList<Removal> removals;
    bool startsChildren = true;

private:
    void scheduleStart(const QSharedPointer<AbstractDownload>& d);

    qint64 m_parentId;
    QSharedPointer<AbstractDownloadsPack> m_pack;
};

// Serves fixed bodies on a random loopback port; counts the requests per path.
class TestHttpServer : public QTcpServer
{
    Q_OBJECT
public:
    TestHttpServer();
    QUrl url(const QString& path) const;
    void setReply(const QString& path, int status, const QByteArray& body);
    QHash<QString, int> requests;

private:
    void onNewConnection();
    QHash<QString, std::pair<int, QByteArray>> m_replies;
};
