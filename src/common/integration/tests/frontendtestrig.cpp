/*
 * Builds both ends of a frontend connection for tests, joined by a real local socket. A server
 * listens as soon as it is constructed, while a client stays unconnected until connectTo().
 * useRuntimeFolder() has to run before either, because it sets the environment in which the
 * socket's folder is found.
 */
#include "frontendtestrig.h"

#include <QFile>

#include "appremotefrontendclientlxipcprocessor.h"
#include "qtabstractsocketlxipc.h"
#include "qtsocketaddress.h"
#include "remoteincomingdownloadsprocessor.h"

AbstractNewDownloadsRequestJob RecordingIncomingDownloadsProcessor::createJob()
{
    // Ids start at 1000 here and at 1 in the test client, so a server id and a client id are easy
    // to tell apart.
    return makeNewDownloadsRequestJob(counter);
}

FrontendTestServer::FrontendTestServer(const QString& name)
    : processor(QSharedPointer<RecordingIncomingDownloadsProcessor>::create()),
      jsonRequests(QSharedPointer<RemoteJsonRequestsManager>::create(QSharedPointer<std::atomic<qint64>>::create(1))),
      local(QSharedPointer<QtLocalServer>::create())
{
    local->listen(QtSocketAddress(name));
    // The lambda holds a shared copy instead of this, so the processor lives as long as the server
    // can ask for it.
    auto p = processor;
    server = QSharedPointer<AppRemoteFrontendServerLxIpc>::create(
        local, HeaderMode, 1, Cbor, false, [p] { return p; }, [] { return nullptr; }, jsonRequests);
}

FrontendTestConnection::FrontendTestConnection(QSharedPointer<QtAbstractLxIpcPart> rootPart)
    : root(std::move(rootPart)), socket(QSharedPointer<QtLocalSocket>::create()),
      ipc(QSharedPointer<QtAbstractSocketLxIpc>::create(socket, root, FrontendTestServer::HeaderMode,
                                                        FrontendTestServer::Cbor))
{
}

void FrontendTestConnection::connectTo(const QString& name)
{
    socket->connectToServer(QtSocketAddress(name), QIODevice::ReadWrite);
}

// One counter feeds the processor and the JSON manager, so a job and a request of one client get
// different ids. The order of the members matters: ids is built before its users, and root before
// the connection that takes it.
FrontendTestClient::FrontendTestClient()
    : ids(QSharedPointer<std::atomic<qint64>>::create(1)),
      processor(QSharedPointer<RemoteIncomingDownloadsProcessor>::create(ids)),
      jsonRequests(QSharedPointer<RemoteJsonRequestsManager>::create(ids)),
      root(QSharedPointer<AppRemoteFrontendClientLxIpcProcessor>::create(nullptr, processor, jsonRequests, 1)),
      connection(root)
{
}

AbstractNewDownloadsRequestJob jobWithUrl(AbstractIncomingDownloadsProcessor& processor, const QString& url)
{
    AbstractNewDownloadsRequestJob job = processor.createJob();
    auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
    info->source.url = QUrl(url);
    job.request.downloads.append(info);
    // One bit per download, set to select it.
    job.request.selectedDownloads = QBitArray(1, true);
    return job;
}

void useRuntimeFolder(const QString& path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path));
}
