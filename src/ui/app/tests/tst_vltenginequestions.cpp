// A running vlt's engine asks another program's user interface for the
// credentials of a download, or whether to trust a server's key, over its
// local socket, and uses the answer.
#include "appremotebackendclientlxipcprocessor.h"
#include "appremotebackendclientmodule.h"
#include "appremotebackendservermodule.h"
#include "applaunchmode.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/network/qttwowayignoresslcertificateerrorsrequestor.h"
#include "qt/network/qttwowaynetworkauthrequestor.h"
#include "qtlocalsocket.h"
#include "testslowdown.h"
#include "vltprocessfixture.h"
#include "wwwtestserver.h"

namespace {

// A vlt serving its engine over local sockets, whose services address is a
// loopback server of the test, and another program's user interface on it.
struct ServingVlt
{
    explicit ServingVlt(WwwTestServer& services)
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(user.path(QStringLiteral("run"))));
        QDir().mkpath(user.dataDir());
        {
            QSettings ini(user.dataDir() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("localSocketsServer"), true);
            // This process's server and peer wait while a second start runs:
            // the running vlt tells it "handed on" after half of this, and the
            // other half is the start's margin on a loaded machine.
            ini.setValue(QStringLiteral("handOverTimeoutMs"), testScaledMs(6000));
        }
        services.route("/vlt6/checkupdate/", [](const WwwTestServer::Request&) {
            WwwTestServer::Response response;
            response.body = "{}";
            return response;
        });
        user.setServicesBaseUrl(QString::fromLatin1(services.url("/")));
    }

    bool connect()
    {
        vlt = user.start({QStringLiteral("--hidden")});
        if (!user.waitForLogLine(ReadyLine, 1, 60000))
            return false;
        // Connect field 0: vlt runs already, nothing is launched.
        client = QSharedPointer<AppRemoteBackendClientModule>::create(
            QSharedPointer<AppLaunchMode>::create(), QSharedPointer<QtLocalSocket>::create(), 0, false, false, true,
            false, QtSocketAddress(AppRemoteBackendServerModule::localServerName()), QThread::currentThread());
        client->initialize(true);
        return QTest::qWaitFor([&] { return client->isReady(); }, 15000);
    }

    bool add(const QByteArray& url)
    {
        int exitCode = -2;
        return user.run({QStringLiteral("-s"), QString::fromLatin1(url)}, 40000, exitCode) && exitCode == 0;
    }

    // The bytes of the one download once it has finished.
    QByteArray finishedFile()
    {
        const auto& mirror = client->processor->downloadsInfos;
        if (!QTest::qWaitFor(
                [&] { return mirror->ids().size() == 1 && mirror->info(mirror->ids().first()).isFinished(); }, 20000))
            return {};
        QFile file(mirror->info(mirror->ids().first()).filePath(0, true));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool shutDown()
    {
        client->shutdownServer(true);
        client->initialize(false);
        return QTest::qWaitFor([&] { return vlt->state() == QProcess::NotRunning; }, 30000)
            && QTest::qWaitFor([&] { return !client->isInitializeRunning(); }, 10000);
    }

    VltUser user;
    std::unique_ptr<QProcess> vlt;
    QSharedPointer<AppRemoteBackendClientModule> client;
};

} // namespace

class TestVltEngineQuestions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qRegisterMetaType<QtNetworkAuthScope>("QtNetworkAuthScope");
        qRegisterMetaType<QtSslHost>("QtSslHost");
    }
    void credentialsQuestionReachesAnotherProgram();
    void hostKeyQuestionReachesAnotherProgram();
};

void TestVltEngineQuestions::credentialsQuestionReachesAnotherProgram()
{
    WwwTestServer www;
    ServingVlt serving(www);
    const QByteArray data(80000, 'v');
    www.route("/locked.bin", [data](const WwwTestServer::Request& request) {
        if (request.headers.value("authorization") == "Basic " + QByteArray("ann:pw-7").toBase64())
            return WwwTestServer::fileResponse(request, data, "\"v1\"");
        WwwTestServer::Response r;
        r.status = 401;
        r.headers = {{"WWW-Authenticate", "Basic realm=\"vault\""}};
        return r;
    });
    QVERIFY(serving.connect());
    const auto& requestor = serving.client->networkAuthRequestor;
    QSignalSpy asked(requestor.data(), &QtTwoWayNetworkAuthRequestor::authRequested);

    QVERIFY(serving.add(www.url("/locked.bin")));
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, 20000);
    requestor->setAuth(asked[0][0].value<QtNetworkAuthScope>(), {"ann", "pw-7"}, false);
    QCOMPARE(serving.finishedFile(), data);
    QVERIFY(serving.shutDown());
    QVERIFY(!serving.user.logLines().join('\n').contains("pw-7"));
}

void TestVltEngineQuestions::hostKeyQuestionReachesAnotherProgram()
{
    WwwTestServer services;
    ServingVlt serving(services);
    WwwTestServer www(true);
    const QByteArray data(60000, 's');
    www.serveFile("/secure.bin", data);
    QVERIFY(serving.connect());
    const auto& requestor = serving.client->sslErrorsRequestor;
    QSignalSpy asked(requestor.data(), &QtTwoWayIgnoreSslCertificateErrorsRequestor::addKnownHostRequested);

    QVERIFY(serving.add(www.url("/secure.bin")));
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, 20000);
    requestor->acceptAddKnownHost(asked[0][0].value<QtSslHost>(), true);
    QCOMPARE(serving.finishedFile(), data);
    QVERIFY(serving.shutDown());
}

QTEST_MAIN(TestVltEngineQuestions)
#include "tst_vltenginequestions.moc"
