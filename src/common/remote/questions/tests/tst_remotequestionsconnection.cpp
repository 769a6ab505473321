/*
 * Connects a complete client module to a complete server module over a real local socket and
 * fetches previews through it, then tries a client processor alone with questions that come too
 * early. The server side is built from a set of sources, a core and a socket server, which must be
 * started in that order and stopped in reverse. Connecting, answering and disconnecting are
 * asynchronous, so the checks poll with the QTRY macros while the event loop runs.
 */
#include <QSignalSpy>
#include <QTest>

#include "appremotebackendclientlxipcprocessor.h"
#include "appremotebackendclientmodule.h"
#include "appremotebackendlxipcprocessorsmanager.h"
#include "appremotebackendservercoremodule.h"
#include "appremotebackendservermodule.h"
#include "applaunchmode.h"
#include "inet/qt/download/uniteddownloadsmergeoptionschooser.h"
#include "lxipcitemspreviewsclient.h"
#include "qt/db/preview/itemspreviewskeeperinsqldb.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/network/qttwowayignoresslcertificateerrorsrequestor.h"
#include "qt/network/qttwowaynetworkauthrequestor.h"
#include "qtlocalserver.h"
#include "qt/misc/qtlocalserverpath.h"
#include "qtlocalsocket.h"
#include "remoteitemspreviewsprovider.h"
#include "testdatabase.h"

namespace {

// An engine serving a local socket with a previews keeper on a temp SQLite file.
struct PreviewsEngine
{
    explicit PreviewsEngine(const QString& name)
    {
        // The keeper has to be in the sources before the core is created from them.
        sources.itemsPreviews = keeper;
        core = QSharedPointer<AppRemoteBackendServerCoreModule>::create(sources);
        core->initialize(true);
        server = QSharedPointer<AppRemoteBackendServerModule>::create(
            core, 0, false, false, QSharedPointer<QtLocalServer>::create(), QtSocketAddress(name), true, false,
            nullptr);
        server->initialize(true);
    }
    ~PreviewsEngine()
    {
        // The server stops first and is given time to finish, with the event loop running, before
        // the core under it is shut down.
        server->initialize(false);
        QTRY_VERIFY(!server->isInitializeRunning());
        core->initialize(false);
    }

    // The order of these members matters: the keeper needs the database and the server needs the
    // core, and destruction runs the other way round.
    TestDatabase db;
    QSharedPointer<ItemsPreviewsKeeperInSqlDb> keeper = QSharedPointer<ItemsPreviewsKeeperInSqlDb>::create(db.db());
    AppRemoteBackendPartsSources sources;
    QSharedPointer<AppRemoteBackendServerCoreModule> core;
    QSharedPointer<AppRemoteBackendServerModule> server;
};

QSharedPointer<AppRemoteBackendClientModule> localClient(const QString& name)
{
    // The name must be the one the engine listens on, since it is the whole address of the socket.
    // The client is given the test's own thread.
    return QSharedPointer<AppRemoteBackendClientModule>::create(
        QSharedPointer<AppLaunchMode>::create(), QSharedPointer<QtLocalSocket>::create(), 0, false, false, true,
        false, QtSocketAddress(name), QThread::currentThread());
}

} // namespace

class TstRemoteQuestionsConnection : public QObject
{
    Q_OBJECT
private:
    // Lives as long as the test object, so the directory is still there while sockets are in use.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Read, write and enter for the owner alone, the mode the XDG specification requires of a
        // runtime directory.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Set before the tests work out a socket name or start a server, so both ends see the same
        // directory.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }

    void previewsCrossARealSocket()
    {
        const QString name = QtLocalServerPath::userScopedName("engine-previews");
        PreviewsEngine engine(name);
        // 17 bytes with zeros among them; the explicit length keeps the array from ending at the
        // first zero.
        const QByteArray bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff", 17);
        engine.keeper->setPreview(3, {bytes, "image/png", QSize(16, 9)});
        auto client = localClient(name);
        client->initialize(true);
        // The engine serves only this part here; the others never get ready.
        QTRY_VERIFY(client->processor && client->processor->itemsPreviewsClient->isReady());
        const auto provider = client->processor->itemsPreviewsClient->provider();
        QVERIFY(provider->hasPreview(3));

        QSignalSpy got(provider.data(), &AbstractItemsPreviewsAsyncProvider::preview);
        provider->getPreview(3);
        // Id 4 has no preview but still gets an answer. Requests are answered in order, so got[0]
        // belongs to id 3 and got[1] to id 4.
        provider->getPreview(4);
        QTRY_COMPARE(got.count(), 2);
        const auto stored = got[0][1].value<AbstractItemPreview>();
        QCOMPARE(stored.data, bytes);
        QCOMPARE(stored.mimeType, QString("image/png"));
        QCOMPARE(stored.size, QSize(16, 9));
        QCOMPARE(got[1][1].value<AbstractItemPreview>().size, QSize(-1, -1));

        // Every connection's merge chooser joins the engine's, and leaves with it.
        QCOMPARE(engine.core->processorsManager->processorsCount(), 1);
        client->initialize(false);
        // The engine notices the closed connection some time later, so the count is polled until
        // it drops from 1 to 0.
        QTRY_COMPARE(engine.core->processorsManager->processorsCount(), 0);
        // After the shutdown the processor may be gone or merely not ready; both are accepted.
        QVERIFY(!client->processor || !client->processor->itemsPreviewsClient->isReady());
    }

    // An engine that has not answered the handshake cannot ask the user anything.
    void questionsBeforeTheHandshakeReachNoRequestor()
    {
        auto auth = QSharedPointer<QtTwoWayNetworkAuthRequestor>::create();
        auto ssl = QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor>::create();
        // No socket is involved: the processor is told that it is connected and gets its messages
        // by hand, so no handshake takes place.
        AppRemoteBackendClientLxIpcProcessor processor(
            QThread::currentThread(), true, false, QSharedPointer<QtAppSettingsInMemoryManager>::create(),
            QSharedPointer<UnitedDownloadsMergeOptionsChooser>::create(), auth, ssl);
        QSignalSpy authAsked(auth.data(), &QtTwoWayNetworkAuthRequestor::authRequested);
        QSignalSpy hostAsked(ssl.data(), &QtTwoWayIgnoreSslCertificateErrorsRequestor::addKnownHostRequested);
        processor.onConnectChanged(true);
        // Both messages are complete and readable, so they are held back for their timing and not
        // for their content.
        processor.processLx({{"name", "networkAuthRequestor"},
                             {"reason", "authRequested"},
                             {"rootUrl", QUrl("http://127.0.0.1:1")},
                             {"realm", "r"}});
        processor.processLx({{"name", "ignoreSslCertsErrsRequestor"},
                             {"reason", "addKnownHostRequested"},
                             {"sslHost", toVariant(QtSslHost(QtHostAndPort("h", 1), QtSslHostPublicKey("k", 1)))}});
        // Gives queued work a chance to run; without it the zero counts could just mean that
        // nothing was delivered yet.
        QTest::qWait(50);
        QCOMPARE(authAsked.count(), 0);
        QCOMPARE(hostAsked.count(), 0);
        QVERIFY(!auth->hasPendingRequests());
    }
};

QTEST_GUILESS_MAIN(TstRemoteQuestionsConnection)
#include "tst_remotequestionsconnection.moc"
