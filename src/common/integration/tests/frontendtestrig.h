#pragma once

#include <QList>
#include <QSharedPointer>
#include <atomic>

#include "appremotefrontendserverlxipc.h"
#include "inet/qt/download/abstractincomingdownloadsprocessor.h"
#include "qtlocalserver.h"
#include "qtlocalsocket.h"
#include "remotejsonrequestsmanager.h"

class AppRemoteFrontendClientLxIpcProcessor;
class RemoteIncomingDownloadsProcessor;

// The main program's processor as the server parts see it: keeps every job
// and answers when the test says.
class RecordingIncomingDownloadsProcessor : public AbstractIncomingDownloadsProcessor
{
    Q_OBJECT
public:
    AbstractNewDownloadsRequestJob createJob() override;
    void process(AbstractNewDownloadsRequestJob job) override { jobs.append(job); }
    void answer(qint64 id, bool added, bool aborted, int reason, const QString& error, bool silent)
    {
        emit finished(id, added, aborted, AbstractDownloadAbortReason(reason), error, silent);
    }
    void handOn(qint64 id) { emit handedOn(id); }

    std::atomic<qint64> counter{1000};
    QList<AbstractNewDownloadsRequestJob> jobs;
};

// The frontend server on a real local socket in the test's runtime folder.
struct FrontendTestServer
{
    static constexpr int HeaderMode = 0;
    static constexpr bool Cbor = true;

    explicit FrontendTestServer(const QString& name);

    QSharedPointer<RecordingIncomingDownloadsProcessor> processor;
    QSharedPointer<RemoteJsonRequestsManager> jsonRequests;
    QSharedPointer<QtLocalServer> local;
    QSharedPointer<AppRemoteFrontendServerLxIpc> server;
};

// A client connection (the browser host's or a second vlt's) with any root part.
struct FrontendTestConnection
{
    explicit FrontendTestConnection(QSharedPointer<QtAbstractLxIpcPart> root);
    void connectTo(const QString& name);

    QSharedPointer<QtAbstractLxIpcPart> root;
    QSharedPointer<QtLocalSocket> socket;
    QSharedPointer<QtAbstractSocketLxIpc> ipc;
};

// The client half as the client module builds it.
struct FrontendTestClient
{
    FrontendTestClient();

    QSharedPointer<std::atomic<qint64>> ids;
    QSharedPointer<RemoteIncomingDownloadsProcessor> processor;
    QSharedPointer<RemoteJsonRequestsManager> jsonRequests;
    QSharedPointer<AppRemoteFrontendClientLxIpcProcessor> root;
    FrontendTestConnection connection;
};

// A job with one download of the URL, created by nobody (0).
AbstractNewDownloadsRequestJob jobWithUrl(AbstractIncomingDownloadsProcessor& processor, const QString& url);
// User-only runtime folder for the test's sockets.
void useRuntimeFolder(const QString& path);
